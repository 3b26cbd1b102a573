/*
 * Draws a strapping table as a curve of level against volume and turns a table check's findings
 * into lines of text. CurvePlot::set_table turns rows and flagged rows into points and repaints;
 * paintEvent scales the points to their own range widened to include the tank height and capacity,
 * then marks flagged rows in red. describe_check makes one line per issue through describe_issue.
 * TableCurveWindow pairs a plot with a list of those lines, and update_from_grid refills both, and
 * the texts, from the grid model each time it is called.
 */
#include "window/table_curve.h"

#include "link/protocol.h"
#include "window/grid_model.h"
#include "window/tool_texts.h"
#include "window/tool_window.h"

#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// The left and bottom edges take the full margin; the top and right take a third, 16 pixels.
constexpr int kPlotMargin = 48; // room for the axis labels and their figures
constexpr int kMarkRadius = 4;
constexpr QSize kPlotSize(420, 300);
constexpr QSize kWindowSize(460, 520);

QString number_text(double value) {
    return whole_number_text(value);
}

// The axis range of some values: a flat range gets some width so the line stays inside the plot.
std::pair<double, double> range_of(double low, double high) {
    if (high <= low)
        return {low - 1, high + 1};
    return {low, high};
}

} // namespace

// Each issue gives one message with its row and, for the pairwise issues, the other row; an absent
// tank height or capacity shows as 0, and an unlisted issue gives an empty string.
QString describe_issue(int row, const RowIssue& issue, const TableCheckInput& input, int language) {
    switch (issue.issue) {
    case TableIssue::LevelNotRising:
        return tool_text(ToolText::CheckLevelNotRising, language).arg(row).arg(issue.other_row);
    case TableIssue::VolumeFalling:
        return tool_text(ToolText::CheckVolumeFalling, language).arg(row).arg(issue.other_row);
    case TableIssue::Repeated:
        return tool_text(ToolText::CheckRepeated, language).arg(row).arg(issue.other_row);
    case TableIssue::Empty:
        return tool_text(ToolText::CheckEmpty, language).arg(row);
    case TableIssue::EndLevel:
        return tool_text(ToolText::CheckEndLevel, language).arg(row);
    case TableIssue::AboveHeight:
        return tool_text(ToolText::CheckAboveHeight, language)
            .arg(row)
            .arg(number_text(input.tank_height.value_or(0)));
    case TableIssue::AboveCapacity:
        return tool_text(ToolText::CheckAboveCapacity, language)
            .arg(row)
            .arg(number_text(input.capacity.value_or(0)));
    case TableIssue::DecimalSeparator:
        return tool_text(ToolText::CheckDecimal, language).arg(row);
    }
    return QString();
}

// One line per issue, in the order of the flagged rows; with no issues it gives a single line, the
// "no rows" text when the input is empty and "nothing found" otherwise.
QStringList describe_check(const std::vector<FlaggedRow>& flagged, const TableCheckInput& input,
                           int language) {
    QStringList lines;
    for (const FlaggedRow& row : flagged)
        for (const RowIssue& issue : row.issues)
            lines << describe_issue(row.row, issue, input, language);
    if (lines.isEmpty())
        lines << tool_text(input.rows.empty() ? ToolText::CurveNoRows : ToolText::CheckNothing, language);
    return lines;
}

CurvePlot::CurvePlot(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("table_curve_plot"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
    setMinimumSize(kPlotSize / 2);
}

QSize CurvePlot::sizeHint() const {
    return kPlotSize;
}

QColor CurvePlot::flagged_mark() {
    return QColor(220, 0, 0);
}

void CurvePlot::set_table(const TableCheckInput& input, const std::vector<FlaggedRow>& flagged,
                          int language) {
    std::set<int> marked;
    for (const FlaggedRow& row : flagged)
        marked.insert(row.row);
    m_points.clear();
    for (int row = 1; row <= int(input.rows.size()); ++row) {
        const TStrapRow& cells = input.rows[size_t(row - 1)];
        if (cells.level == -1.0 && cells.volume == -1.0)
            continue;
        m_points.push_back({row, cells.volume, cells.level, marked.count(row) > 0});
    }
    m_tank_height = input.tank_height;
    m_capacity = input.capacity;
    m_language = language;
    update();
}

void CurvePlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The plotting area inside the margins; the axes run along its bottom and left edges.
    const QRect area = rect().adjusted(kPlotMargin, kPlotMargin / 3, -kPlotMargin / 3, -kPlotMargin);
    if (area.width() <= 0 || area.height() <= 0)
        return;

    painter.setPen(QPen(Qt::black, 1));
    painter.drawLine(area.bottomLeft(), area.bottomRight());
    painter.drawLine(area.bottomLeft(), area.topLeft());
    painter.drawText(QRect(area.left(), area.bottom() + kPlotMargin / 2, area.width(), kPlotMargin / 2),
                     Qt::AlignCenter, tool_text(ToolText::CurveVolumeAxis, m_language));
    painter.save();
    // Turns about a point in the left margin so the level axis title reads upward along the area's
    // height.
    painter.translate(kPlotMargin / 4, area.center().y());
    painter.rotate(-90);
    painter.drawText(QRect(-area.height() / 2, -kPlotMargin / 4, area.height(), kPlotMargin / 2),
                     Qt::AlignCenter, tool_text(ToolText::CurveLevelAxis, m_language));
    painter.restore();
    // With no points only the axes, their titles and the "no rows" text are drawn.
    if (m_points.empty()) {
        painter.drawText(area, Qt::AlignCenter, tool_text(ToolText::CurveNoRows, m_language));
        return;
    }

    double volume_low = m_points.front().volume, volume_high = volume_low;
    double level_low = m_points.front().level, level_high = level_low;
    for (const Point& point : m_points) {
        volume_low = std::min(volume_low, point.volume);
        volume_high = std::max(volume_high, point.volume);
        level_low = std::min(level_low, point.level);
        level_high = std::max(level_high, point.level);
    }
    // The tank's own limits belong in view: a table that overshoots them should be seen to.
    if (m_capacity)
        volume_high = std::max(volume_high, *m_capacity);
    if (m_tank_height)
        level_high = std::max(level_high, *m_tank_height);
    const auto [x_low, x_high] = range_of(volume_low, volume_high);
    const auto [y_low, y_high] = range_of(level_low, level_high);
    // Maps volume to x and level to y, with the level rising up the screen: a volume range of 0 to
    // 1000 over 300 pixels from x = 48 puts 250 at x = 123.
    auto at = [&, x_low = x_low, x_high = x_high, y_low = y_low, y_high = y_high](double volume,
                                                                                  double level) {
        return QPointF(area.left() + (volume - x_low) / (x_high - x_low) * area.width(),
                       area.bottom() - (level - y_low) / (y_high - y_low) * area.height());
    };

    const QFontMetrics metrics(font());
    // Only the ends of each range are labelled.
    painter.drawText(QRect(area.left(), area.bottom() + 2, area.width(), metrics.height()), Qt::AlignLeft,
                     number_text(x_low));
    painter.drawText(QRect(area.left(), area.bottom() + 2, area.width(), metrics.height()), Qt::AlignRight,
                     number_text(x_high));
    painter.drawText(QRect(0, area.bottom() - metrics.height(), area.left() - 2, metrics.height()),
                     Qt::AlignRight, number_text(y_low));
    painter.drawText(QRect(0, area.top(), area.left() - 2, metrics.height()), Qt::AlignRight,
                     number_text(y_high));

    painter.setPen(QPen(Qt::gray, 1, Qt::DashLine));
    // Dashed guides: the tank height as a horizontal line and the capacity as a vertical one, each
    // drawn only when known.
    if (m_tank_height)
        painter.drawLine(at(x_low, *m_tank_height), at(x_high, *m_tank_height));
    if (m_capacity)
        painter.drawLine(at(*m_capacity, y_low), at(*m_capacity, y_high));

    // Points are joined in row order, not sorted, so a volume that falls shows as the line turning
    // back.
    QPainterPath curve(at(m_points.front().volume, m_points.front().level));
    for (size_t i = 1; i < m_points.size(); ++i)
        curve.lineTo(at(m_points[i].volume, m_points[i].level));
    painter.setPen(QPen(QColor(0, 0, 128), 2));
    painter.drawPath(curve);

    // Only flagged rows get a dot; the others show only through the line.
    painter.setPen(Qt::NoPen);
    for (const Point& point : m_points) {
        if (!point.flagged)
            continue;
        painter.setBrush(flagged_mark());
        painter.drawEllipse(at(point.volume, point.level), kMarkRadius, kMarkRadius);
    }
}

TableCurveWindow::TableCurveWindow(StrapGridModel& model, QWidget* parent)
    : QWidget(parent, Qt::Window), m_model(model) {
    setObjectName(QStringLiteral("table_curve"));
    // A helper window: closing the main window ends the program even while it is open.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto* layout = new QVBoxLayout(this);
    m_plot = new CurvePlot(this);
    m_checks = new QListWidget(this);
    m_checks->setObjectName(QStringLiteral("table_checks"));
    // The plot takes three shares of the height and the check list one.
    layout->addWidget(m_plot, 3);
    layout->addWidget(m_checks, 1);
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("table_curve_close"));
    make_closable(this, m_close);
    layout->addWidget(m_close, 0, Qt::AlignRight);
    resize(kWindowSize);
}

// Title, button text, plot and list are all rebuilt each call, with the check input and flagged
// rows read from the grid model at that moment.
void TableCurveWindow::update_from_grid(int language) {
    setWindowTitle(tool_text(ToolText::CurveTitle, language));
    m_close->setText(tool_text(ToolText::Close, language));
    const TableCheckInput input = m_model.check_input();
    m_plot->set_table(input, m_model.flagged(), language);
    m_checks->clear();
    m_checks->addItems(describe_check(m_model.flagged(), input, language));
}
