/*
 * Builds a tank from the chosen kind, head and dimensions, checks it, and derives its volume curve
 * and a generated strapping table in the main window's unit. Every control change calls recompute,
 * which sets which controls show, reads the unit, rebuilds shape, curve and table, rewrites the
 * summary and plot, and then calls show_level to redraw the side view at the slider's level.
 * ShapeDrawing scales the millimetre outline from outline_of into its widget. use_in_table writes
 * the generated rows into tank_tables[1] and refreshes the main grid, and compare_with_table
 * checks the rows found there against the same shape. ShapeTool builds the window the first time
 * its menu action runs and passes language changes on to it.
 */
#include "window/shape_window.h"

#include "core/errors.h"
#include "core/tipi.h"
#include "window/f_defs.h"
#include "window/f_defs_ui.h"
#include "window/grid_model.h"
#include "window/table_curve.h"
#include "window/tool_texts.h"
#include "window/tool_window.h"
#include "window/window_tools.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int kProfileSteps = 64;           // points of a head's outline in the drawing
constexpr int kDrawingMargin = 12;          // pixels around the drawn tank
constexpr int kCircleSteps = 96;            // points of a sphere's outline
constexpr double kLargestDimension = 99999; // mm a dimension box takes
// Upper bound of the row-step box, in the same unit as kDefaultStep; its lower bound is 1.
constexpr int kLargestStep = 64999;
constexpr int kDefaultStep = 10; // mm
// Upper bound of the tolerance box, whose lower bound is 0.01.
constexpr double kLargestTolerance = 65000;
constexpr QSize kDrawingSize(260, 260);
constexpr QSize kWindowSize(1000, 640);

// The positions of the head list.
enum HeadChoice {
    kFlat,
    kConical,
    kEllipsoidal,
    kHemispherical,
    kTorispherical,
    // kAsme, kDin28011 and kDin28013 must stay last and consecutive: shape_from_controls picks the
    // standard at head - kAsme, so kDin28013 (7) reads entry 2.
    kAsme,
    kDin28011,
    kDin28013
};
// One text per HeadChoice, in the same order: fill_lists names item i from entry i, and the
// current index is read back as a HeadChoice.
constexpr ToolText kHeadTexts[] = {ToolText::HeadFlat,          ToolText::HeadConical,
                                   ToolText::HeadEllipsoidal,   ToolText::HeadHemispherical,
                                   ToolText::HeadTorispherical, ToolText::HeadAsme,
                                   ToolText::HeadDin28011,      ToolText::HeadDin28013};
// The kind combo's index is cast straight to ShapeKind, so this order must follow ShapeKind's
// enumerators.
constexpr ToolText kKindTexts[] = {ToolText::ShapeVertical, ToolText::ShapeHorizontal, ToolText::ShapeSphere,
                                   ToolText::ShapeRectangular};

struct DimensionDefault {
    ShapeDimension which;
    double millimetres;
};
// Every ShapeDimension needs an entry here: the constructor builds one spin box per entry, in this
// order, and later lookups use std::map::at, which throws for a missing key.
constexpr DimensionDefault kDefaults[] = {
    {ShapeDimension::Diameter, 2000},     {ShapeDimension::Height, 3000},
    {ShapeDimension::Length, 6000},       {ShapeDimension::Width, 1500},
    {ShapeDimension::HeadDepth, 500},     {ShapeDimension::DishRadius, 2000},
    {ShapeDimension::KnuckleRadius, 200},
};

// 1 gives English; any other value, 0 included, gives Italian.
QLocale locale_of(int language) {
    return language == 1 ? QLocale(QLocale::English) : QLocale(QLocale::Italian);
}

// Fixed-point text with the locale's decimal separator, e.g. 2.5 gives "2.50" in English and
// "2,50" in Italian.
QString figure(double value, int language, int decimals = 2) {
    return locale_of(language).toString(value, 'f', decimals);
}

QString signed_figure(double value, int language) {
    return (value >= 0 ? QStringLiteral("+") : QString()) + figure(value, language);
}

// The tank's side outline in millimetres, y up from the bottom.
QPainterPath outline_of(const TankShape& shape) {
    QPainterPath path;
    // Half the diameter; the rectangular case does not use it.
    const double r = shape.diameter / 2;
    switch (shape.kind) {
    case ShapeKind::Vertical: {
        // Up the right side through the head's points, across the top at shape_top, then down the
        // mirrored left side; head.front() is read unchecked, so head_profile must return at least
        // one point.
        const std::vector<ProfilePoint> head = head_profile(shape, kProfileSteps);
        const double top = shape_top(shape);
        path.moveTo(head.front().radius, head.front().height);
        for (const ProfilePoint& point : head)
            path.lineTo(point.radius, point.height);
        path.lineTo(r, top);
        path.lineTo(-r, top);
        for (auto point = head.rbegin(); point != head.rend(); ++point)
            path.lineTo(-point->radius, point->height);
        break;
    }
    case ShapeKind::Horizontal: {
        const std::vector<ProfilePoint> head = head_profile(shape, kProfileSteps);
        // The profile's heights run along x and its radii sit above and below the centre line y =
        // r. With a depth of 500 and a length of 6000, right is 6500 and the right head reaches x
        // = 7000 at height 0. The top edge is traced left to right and the bottom edge back.
        const double depth = head_depth(shape);
        const double right = depth + shape.length;
        // The apexes lie outermost, the heads meeting the shell at depth and right.
        path.moveTo(head.front().height, r + head.front().radius);
        for (const ProfilePoint& point : head)
            path.lineTo(point.height, r + point.radius);
        for (auto point = head.rbegin(); point != head.rend(); ++point)
            path.lineTo(right + depth - point->height, r + point->radius);
        for (const ProfilePoint& point : head)
            path.lineTo(right + depth - point.height, r - point.radius);
        for (auto point = head.rbegin(); point != head.rend(); ++point)
            path.lineTo(point->height, r - point->radius);
        break;
    }
    case ShapeKind::Sphere:
        // A circle of radius r centred at (0, r), so it rests on y = 0 like the other shapes; i =
        // kCircleSteps repeats angle 0 and closes the loop.
        for (int i = 0; i <= kCircleSteps; ++i) {
            const double angle = 2 * std::numbers::pi * i / kCircleSteps;
            const QPointF point(r * std::cos(angle), r + r * std::sin(angle));
            if (i == 0)
                path.moveTo(point);
            else
                path.lineTo(point);
        }
        break;
    case ShapeKind::Rectangular:
        // Only length and height show in the side view; the width is left out.
        path.addRect(QRectF(0, 0, shape.length, shape.height));
        break;
    }
    // Closes the last subpath so that intersected() in paintEvent works on a filled region.
    path.closeSubpath();
    return path;
}

} // namespace

// ---- The drawing ----

ShapeDrawing::ShapeDrawing(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("shape_drawing"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
    // At least half the preferred size, 130 by 130 pixels.
    setMinimumSize(kDrawingSize / 2);
}

QSize ShapeDrawing::sizeHint() const {
    return kDrawingSize;
}

QColor ShapeDrawing::liquid() {
    return QColor(80, 150, 230);
}

// level is in the outline's millimetres, measured up from y = 0; update() schedules a repaint.
void ShapeDrawing::set_shape(const std::optional<TankShape>& shape, double level) {
    m_shape = shape;
    m_level = level;
    update();
}

void ShapeDrawing::paintEvent(QPaintEvent*) {
    // With no shape, only the white background fill shows.
    if (!m_shape)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath outline = outline_of(*m_shape);
    const QRectF box = outline.boundingRect();
    const QRectF area =
        QRectF(rect()).adjusted(kDrawingMargin, kDrawingMargin, -kDrawingMargin, -kDrawingMargin);
    // Guards the division below: an outline with no width or height, or a widget smaller than its
    // margins, would give a zero or negative scale.
    if (box.width() <= 0 || box.height() <= 0 || area.width() <= 0 || area.height() <= 0)
        return;
    // One scale for both axes keeps the tank's proportions: a 2000 by 3500 mm outline in a 236 by
    // 236 pixel area takes min(0.118, 0.0674), so height decides.
    const double scale = std::min(area.width() / box.width(), area.height() / box.height());
    // Millimetres to pixels, the level rising up the screen, the tank in the middle.
    QTransform transform;
    // QTransform applies the last call first: a point is moved so the outline's centre is at the
    // origin, scaled with y flipped, then moved to the area's centre.
    transform.translate(area.center().x(), area.center().y());
    transform.scale(scale, -scale);
    transform.translate(-box.center().x(), -box.center().y());

    QPainterPath below;
    // Runs from 1 mm under the outline's lowest point up to the level and overhangs 1 mm on each
    // side, so cutting it with the outline keeps the walls and bottom whole; e.g. level 1200 over
    // a bottom at 0 spans y from -1 to 1200.
    below.addRect(QRectF(box.left() - 1, box.top() - 1, box.width() + 2, m_level - box.top() + 1));
    painter.setPen(Qt::NoPen);
    painter.setBrush(liquid());
    painter.drawPath(transform.map(outline.intersected(below)));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 2));
    // The outline is stroked after the fill so the black edge covers the fill's border.
    painter.drawPath(transform.map(outline));
    painter.setPen(QPen(QColor(200, 0, 0), 1, Qt::DashLine));
    // Only the mapped y is used; the dashed line spans the widget's width, less half a margin at
    // each end.
    const QPointF left = transform.map(QPointF(box.left(), m_level));
    const QPointF right = transform.map(QPointF(box.right(), m_level));
    painter.drawLine(QPointF(kDrawingMargin / 2.0, left.y()),
                     QPointF(width() - kDrawingMargin / 2.0, right.y()));
}

// ---- The window ----

ShapeWindow::ShapeWindow(Tdefs& window) : QWidget(&window, Qt::Window), m_window(window) {
    setObjectName(QStringLiteral("shape_window"));
    // A helper window: closing the main window ends the program even while it is open.
    setAttribute(Qt::WA_QuitOnClose, false);

    // Column 0 holds labels and column 1 their controls; line counts the rows as they are added.
    auto* form = new QGridLayout;
    int line = 0;
    m_kind_label = new QLabel(this);
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("shape_kind"));
    // Empty items, one per text, so that fill_lists can name them in any language without changing
    // the item count or the current index.
    m_kind->addItems(QStringList(std::size(kKindTexts), QString()));
    m_kind_label->setBuddy(m_kind);
    form->addWidget(m_kind_label, line, 0);
    form->addWidget(m_kind, line++, 1);
    m_head_label = new QLabel(this);
    m_head = new QComboBox(this);
    m_head->setObjectName(QStringLiteral("shape_head"));
    m_head->addItems(QStringList(std::size(kHeadTexts), QString()));
    // Wide enough for the longest head's name in either language.
    m_kind->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_head->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_head_label->setBuddy(m_head);
    form->addWidget(m_head_label, line, 0);
    form->addWidget(m_head, line++, 1);
    // Each box is connected only after setValue, so setting the default does not call recompute
    // while later members such as m_by_step are still null.
    for (const DimensionDefault& entry : kDefaults) {
        auto* label = new QLabel(this);
        auto* box = new QDoubleSpinBox(this);
        // The name carries the enum's integer value, e.g. Width gives "shape_dimension_3".
        box->setObjectName(QStringLiteral("shape_dimension_%1").arg(int(entry.which)));
        box->setRange(0, kLargestDimension);
        box->setDecimals(1);
        box->setValue(entry.millimetres);
        label->setBuddy(box);
        form->addWidget(label, line, 0);
        form->addWidget(box, line++, 1);
        m_dimensions[entry.which] = box;
        m_dimension_labels[entry.which] = label;
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] { recompute(); });
    }
    m_by_tolerance = new QRadioButton(this);
    m_by_tolerance->setObjectName(QStringLiteral("shape_by_tolerance"));
    m_by_tolerance->setChecked(true);
    m_tolerance = new QDoubleSpinBox(this);
    m_tolerance->setObjectName(QStringLiteral("shape_tolerance"));
    m_tolerance->setRange(0.01, kLargestTolerance);
    m_tolerance->setValue(kDefaultTolerance);
    m_by_step = new QRadioButton(this);
    m_by_step->setObjectName(QStringLiteral("shape_by_step"));
    m_step = new QSpinBox(this);
    m_step->setObjectName(QStringLiteral("shape_step"));
    m_step->setRange(1, kLargestStep);
    m_step->setValue(kDefaultStep);
    // The group makes the two modes exclusive, and tolerance starts checked.
    auto* modes = new QButtonGroup(this);
    modes->addButton(m_by_tolerance);
    modes->addButton(m_by_step);
    form->addWidget(m_by_tolerance, line, 0);
    form->addWidget(m_tolerance, line++, 1);
    form->addWidget(m_by_step, line, 0);
    form->addWidget(m_step, line++, 1);
    // The empty row below the form takes the extra height and keeps the controls at the top.
    form->setRowStretch(line, 1);

    m_drawing = new ShapeDrawing(this);
    m_level = new QSlider(Qt::Vertical, this);
    m_level->setObjectName(QStringLiteral("shape_level"));
    m_level_text = new QLabel(this);
    m_level_text->setObjectName(QStringLiteral("shape_level_text"));
    auto* drawing = new QGridLayout;
    drawing->addWidget(m_drawing, 0, 0);
    drawing->addWidget(m_level, 0, 1);
    drawing->addWidget(m_level_text, 1, 0, 1, 2);

    m_curve = new CurvePlot(this);
    m_curve->setObjectName(QStringLiteral("shape_curve_plot"));

    auto* top = new QHBoxLayout;
    top->addLayout(form);
    // The form keeps its natural width; the drawing and the curve share the rest equally.
    top->addLayout(drawing, 1);
    top->addWidget(m_curve, 1);

    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("shape_summary"));
    m_summary->setWordWrap(true);
    m_use = new QPushButton(this);
    m_use->setObjectName(QStringLiteral("shape_use"));
    m_compare = new QPushButton(this);
    m_compare->setObjectName(QStringLiteral("shape_compare"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_use);
    buttons->addWidget(m_compare);
    buttons->addStretch(1);
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("shape_close"));
    make_closable(this, m_close);
    buttons->addWidget(m_close);
    m_deviations = new QListWidget(this);
    m_deviations->setObjectName(QStringLiteral("shape_deviations"));

    auto* layout = new QVBoxLayout(this);
    // The upper part takes three shares of the height and the deviation list one.
    layout->addLayout(top, 3);
    layout->addWidget(m_summary);
    layout->addLayout(buttons);
    layout->addWidget(m_deviations, 1);
    resize(kWindowSize);

    connect(m_kind, &QComboBox::currentIndexChanged, this, [this] { recompute(); });
    connect(m_head, &QComboBox::currentIndexChanged, this, [this] { recompute(); });
    connect(m_tolerance, &QDoubleSpinBox::valueChanged, this, [this] { recompute(); });
    connect(m_step, &QSpinBox::valueChanged, this, [this] { recompute(); });
    // Connected only to m_by_step: in the exclusive group, its toggled signal fires when it is
    // checked and again when it is unchecked, so both mode changes recompute.
    connect(m_by_step, &QRadioButton::toggled, this, [this] { recompute(); });
    // Moving the slider only redraws the level and its text; the table is not rebuilt.
    connect(m_level, &QSlider::valueChanged, this, [this] { show_level(); });
    connect(m_use, &QPushButton::clicked, this, [this] { run_handler([this] { use_in_table(); }); });
    connect(m_compare, &QPushButton::clicked, this,
            [this] { run_handler([this] { compare_with_table(); }); });
    // The channel's unit: a configuration read or the operator's choice changes the table.
    connect(m_window.ui()->combo_u, &QComboBox::currentIndexChanged, this, [this] { recompute(); });
    // apply_language ends in recompute, so the window shows a computed shape from the start.
    apply_language(m_window.language());
}

void ShapeWindow::apply_language(int language) {
    m_language = language;
    setWindowTitle(tool_text(ToolText::ShapeTitle, language));
    m_kind_label->setText(tool_text(ToolText::ShapeKind, language));
    // setItemText leaves the current index alone, so renaming the items does not trigger the
    // currentIndexChanged connections.
    fill_lists();
    m_by_tolerance->setText(tool_text(ToolText::RowsByTolerance, language));
    m_by_step->setText(tool_text(ToolText::RowsByStep, language));
    m_use->setText(tool_text(ToolText::UseInTable, language));
    m_compare->setText(tool_text(ToolText::CompareWithTable, language));
    m_close->setText(tool_text(ToolText::Close, language));
    // A comparison in the other language would stand alone; the switch also empties the grid's table.
    m_deviations->clear();
    recompute();
}

void ShapeWindow::fill_lists() {
    for (int i = 0; i < int(std::size(kKindTexts)); ++i)
        m_kind->setItemText(i, tool_text(kKindTexts[i], m_language));
    for (int i = 0; i < int(std::size(kHeadTexts)); ++i)
        m_head->setItemText(i, tool_text(kHeadTexts[i], m_language));
}

// Decalitres gives the decalitre text, and anything else the litre text.
QString ShapeWindow::unit_text() const {
    return tool_text(m_unit == VolumeUnit::Decalitres ? ToolText::UnitDecalitres : ToolText::UnitLitres,
                     m_language);
}

// Reads only the boxes that the kind and head use; every other TankShape field keeps its default.
// The combo index is cast straight to ShapeKind.
TankShape ShapeWindow::shape_from_controls() const {
    TankShape shape;
    shape.kind = ShapeKind(m_kind->currentIndex());
    const auto value = [this](ShapeDimension which) { return m_dimensions.at(which)->value(); };
    switch (shape.kind) {
    case ShapeKind::Vertical:
    case ShapeKind::Horizontal: {
        shape.diameter = value(ShapeDimension::Diameter);
        if (shape.kind == ShapeKind::Vertical)
            shape.height = value(ShapeDimension::Height);
        else
            shape.length = value(ShapeDimension::Length);
        const int head = m_head->currentIndex();
        HeadShape& made = shape.head;
        switch (head) {
        case kConical:
        case kEllipsoidal:
            made.kind = head == kConical ? HeadKind::Conical : HeadKind::Ellipsoidal;
            made.depth = value(ShapeDimension::HeadDepth);
            break;
        case kHemispherical:
            made.kind = HeadKind::Hemispherical;
            break;
        case kTorispherical:
            made.kind = HeadKind::Torispherical;
            made.dish_radius = value(ShapeDimension::DishRadius);
            made.knuckle_radius = value(ShapeDimension::KnuckleRadius);
            break;
        case kAsme:
        case kDin28011:
        case kDin28013: {
            // Named standards give the dish and knuckle as factors of the diameter, so a factor of
            // 0.8 on a 2000 mm diameter gives 1600 mm; the braces fill kind, a depth of 0, dish
            // and knuckle in HeadShape's member order.
            const TorisphericalStandard& named = kTorisphericalStandards[head - kAsme];
            made = {HeadKind::Torispherical, 0, named.dish * shape.diameter, named.knuckle * shape.diameter};
            break;
        }
        default:
            // kFlat and any index not listed above.
            made.kind = HeadKind::Flat;
        }
        break;
    }
    case ShapeKind::Sphere:
        shape.diameter = value(ShapeDimension::Diameter);
        break;
    case ShapeKind::Rectangular:
        shape.width = value(ShapeDimension::Width);
        shape.length = value(ShapeDimension::Length);
        shape.height = value(ShapeDimension::Height);
        break;
    }
    return shape;
}

void ShapeWindow::show_relevant_controls() {
    const auto kind = ShapeKind(m_kind->currentIndex());
    const int head = m_head->currentIndex();
    const bool cylinder = kind == ShapeKind::Vertical || kind == ShapeKind::Horizontal;
    // Dimensions are shown per kind; head dimensions show only for heads that take them, since the
    // named standards derive theirs from the diameter.
    const std::map<ShapeDimension, bool> shown{
        {ShapeDimension::Diameter, kind != ShapeKind::Rectangular},
        {ShapeDimension::Height, kind == ShapeKind::Vertical || kind == ShapeKind::Rectangular},
        {ShapeDimension::Length, kind == ShapeKind::Horizontal || kind == ShapeKind::Rectangular},
        {ShapeDimension::Width, kind == ShapeKind::Rectangular},
        {ShapeDimension::HeadDepth, cylinder && (head == kConical || head == kEllipsoidal)},
        {ShapeDimension::DishRadius, cylinder && head == kTorispherical},
        {ShapeDimension::KnuckleRadius, cylinder && head == kTorispherical},
    };
    for (const auto& [which, visible] : shown) {
        m_dimensions.at(which)->setVisible(visible);
        m_dimension_labels.at(which)->setVisible(visible);
    }
    m_head->setVisible(cylinder);
    m_head_label->setVisible(cylinder);
    m_head_label->setText(
        tool_text(kind == ShapeKind::Horizontal ? ToolText::ShapeHeads : ToolText::ShapeBottom, m_language));
    const std::pair<ShapeDimension, ToolText> labels[] = {
        {ShapeDimension::Diameter, ToolText::DimensionDiameter},
        {ShapeDimension::Height,
         kind == ShapeKind::Vertical ? ToolText::DimensionWall : ToolText::DimensionHeight},
        {ShapeDimension::Length, ToolText::DimensionLength},
        {ShapeDimension::Width, ToolText::DimensionWidth},
        {ShapeDimension::HeadDepth, ToolText::DimensionHeadDepth},
        {ShapeDimension::DishRadius, ToolText::DimensionDish},
        {ShapeDimension::KnuckleRadius, ToolText::DimensionKnuckle},
    };
    for (const auto& [which, text] : labels)
        m_dimension_labels.at(which)->setText(tool_text(text, m_language));
    // Only the box of the checked mode can be edited.
    m_tolerance->setEnabled(!m_by_step->isChecked());
    m_step->setEnabled(m_by_step->isChecked());
}

void ShapeWindow::recompute() {
    // Runs first because the fault text below can quote a label's text, which must already be set
    // for the current kind and language.
    show_relevant_controls();
    // The unit follows the main window's unit combo: Decalitres when its index equals that
    // enumerator's value, otherwise Litres.
    m_unit = m_window.ui()->combo_u->currentIndex() == int(VolumeUnit::Decalitres) ? VolumeUnit::Decalitres
                                                                                   : VolumeUnit::Litres;
    const TankShape shape = shape_from_controls();
    const ShapeFault fault = check_shape(shape);
    // Cleared before the check, so after a fault table() and the curve are empty.
    m_table = {};
    m_curve_values = {};
    if (fault != ShapeFault::None) {
        m_shape.reset();
        QString text;
        switch (fault) {
        case ShapeFault::DishRadius:
            // The message quotes half the diameter with one decimal, e.g. 1000.0 for a 2000 mm
            // diameter.
            text = tool_text(ToolText::ShapeFaultDish, m_language)
                       .arg(figure(shape.diameter / 2, m_language, 1));
            break;
        case ShapeFault::KnuckleRadius:
            text = tool_text(ToolText::ShapeFaultKnuckle, m_language);
            break;
        case ShapeFault::TooShort:
            text = tool_text(ToolText::ShapeFaultTooShort, m_language);
            break;
        case ShapeFault::TooTall:
            text = tool_text(ToolText::ShapeFaultTooTall, m_language)
                       .arg(figure(shape_top(shape), m_language, 1));
            break;
        // Any other fault names the dimension by its label as currently shown; a fault missing
        // from the map fills in an empty name.
        default: {
            const std::map<ShapeFault, ShapeDimension> named{
                {ShapeFault::Diameter, ShapeDimension::Diameter},
                {ShapeFault::Height, ShapeDimension::Height},
                {ShapeFault::Length, ShapeDimension::Length},
                {ShapeFault::Width, ShapeDimension::Width},
                {ShapeFault::HeadDepth, ShapeDimension::HeadDepth}};
            const auto found = named.find(fault);
            text = tool_text(ToolText::ShapeFaultDimension, m_language)
                       .arg(found == named.end() ? QString() : m_dimension_labels.at(found->second)->text());
        }
        }
        m_summary->setText(text);
        m_use->setEnabled(false);
        m_compare->setEnabled(false);
        // On a fault the plot, drawing and level text are emptied and both buttons disabled; the
        // return skips the slider.
        m_curve->set_table({}, {}, m_language);
        m_drawing->set_shape(std::nullopt, 0);
        m_level_text->clear();
        return;
    }
    m_shape = shape;
    m_curve_values = volume_curve(shape, m_unit);
    // Exactly one of step and tolerance is set, according to the checked mode; the other keeps
    // RowPlacement's default.
    RowPlacement placement;
    if (m_by_step->isChecked())
        placement.step = m_step->value();
    else
        placement.tolerance = m_tolerance->value();
    m_table = generate_table(m_curve_values, placement);
    const QString unit = unit_text();
    switch (m_table.outcome) {
    case TableOutcome::Done:
        // Fills in the row count, the signed worst error with its unit, the level where it occurs,
        // and the full volume with one decimal.
        m_summary->setText(tool_text(ToolText::ShapeSummary, m_language)
                               .arg(m_table.rows.size())
                               .arg(signed_figure(m_table.worst.error, m_language), unit)
                               .arg(m_table.worst.level)
                               .arg(figure(m_table.full, m_language, 1)));
        break;
    case TableOutcome::TooLarge:
        m_summary->setText(
            tool_text(m_table.fitting_unit ? ToolText::ShapeTooLarge : ToolText::ShapeTooLargeAny, m_language)
                .arg(figure(m_table.full, m_language, 1), unit));
        break;
    case TableOutcome::StepTooSmall:
        m_summary->setText(tool_text(ToolText::ShapeStepTooSmall, m_language)
                               .arg(placement.step)
                               .arg(m_table.smallest_step));
        break;
    case TableOutcome::ToleranceUnmet:
        m_summary->setText(
            tool_text(m_table.row_limit ? ToolText::ShapeRowLimit : ToolText::ShapeRounding, m_language)
                .arg(figure(m_table.reachable_tolerance, m_language, 3), unit,
                     figure(placement.tolerance, m_language)));
        break;
    }
    m_use->setEnabled(m_table.outcome == TableOutcome::Done);
    // Comparing needs only a valid shape and its curve, so it stays enabled whatever the table's
    // outcome; using the rows needs Done.
    m_compare->setEnabled(true);
    // The plot gets only the generated rows, with no tank height, capacity or flagged rows.
    TableCheckInput rows;
    rows.rows = m_table.rows;
    m_curve->set_table(rows, {}, m_language);
    const int top = m_curve_values.top();
    // The slider jumps to half height only when the curve's top changes, e.g. from 2500 to 3000 it
    // moves to 1500; edits that keep the top keep the operator's level.
    const bool fresh = m_level->maximum() != top;
    m_level->setMaximum(top);
    if (fresh)
        m_level->setValue(top / 2);
    show_level();
}

void ShapeWindow::show_level() {
    if (!m_shape)
        return;
    // The clamped level is an index into volumes, so the curve must hold top + 1 entries; e.g.
    // level 1500 shows volumes[1500].
    const int level = std::clamp(m_level->value(), 0, m_curve_values.top());
    m_drawing->set_shape(m_shape, level);
    m_level_text->setText(
        tool_text(ToolText::ShapeLevel, m_language)
            .arg(level)
            .arg(figure(m_curve_values.volumes[size_t(level)], m_language, 1), unit_text()));
}

void ShapeWindow::use_in_table() {
    if (m_table.outcome != TableOutcome::Done || m_table.rows.empty())
        return;
    // Rows go in from index 1 after the old rows are cleared, and row_count ends as the number
    // written.
    TTankTableRec& table = tank_tables[1];
    clear_table_rows(table);
    int row = 0;
    for (const TStrapRow& cells : m_table.rows)
        table.rows[++row] = cells;
    table.row_count = row;
    // No file's marks belong to these rows.
    m_window.grid_model()->set_import_marks({}, {});
    m_window.refresh_grid();
    m_window.tools()->table_imported();
    m_deviations->clear();
    // The list then holds only the count of rows placed in the grid.
    m_deviations->addItem(counted_tool_text(ToolText::ShapeUsed, row, m_language));
}

void ShapeWindow::compare_with_table() {
    m_deviations->clear();
    // With no valid shape the list is left empty.
    if (!m_shape)
        return;
    const TTankTableRec& table = tank_tables[1];
    std::vector<TStrapRow> rows;
    // Reads the grid's rows 1 to row_count from the same table that use_in_table fills.
    for (int row = 1; row <= table.row_count; ++row)
        rows.push_back(table.rows[row]);
    if (rows.empty()) {
        m_deviations->addItem(tool_text(ToolText::CompareEmpty, m_language));
        return;
    }
    // The tolerance box is read even in step mode, where it is disabled but keeps its value.
    const double tolerance = m_tolerance->value();
    const TableComparison result = compare_table(*m_shape, m_curve_values, rows, tolerance);
    const QString unit = unit_text();
    m_deviations->addItem(tool_text(ToolText::CompareSummary, m_language)
                              .arg(signed_figure(result.worst_deviation, m_language), unit)
                              .arg(result.worst_row)
                              .arg(signed_figure(result.interpolation.error, m_language))
                              .arg(result.interpolation.level)
                              .arg(figure(tolerance, m_language))
                              .arg(result.rows_over)
                              .arg(result.rows.size()));
    for (const RowDeviation& row : result.rows) {
        auto* item = new QListWidgetItem(
            tool_text(ToolText::CompareRow, m_language)
                .arg(row.row)
                .arg(figure(row.cells.level, m_language, 0), figure(row.cells.volume, m_language, 0),
                     figure(row.expected, m_language), signed_figure(row.deviation, m_language)),
            m_deviations);
        // Only deviations beyond the tolerance take the flagged colour; one equal to it does not.
        if (std::abs(row.deviation) > tolerance)
            item->setForeground(CurvePlot::flagged_mark());
    }
}

// ---- The menu entry ----

ShapeTool::ShapeTool(Tdefs& window, QMenu* menu) : QObject(menu), m_window(window) {
    setObjectName(QStringLiteral("shape_tool"));
    m_action = menu->addAction(QString());
    m_action->setObjectName(QStringLiteral("tool_shape"));
    connect(m_action, &QAction::triggered, this, [this] { run_handler([this] { show_window(); }); });
    apply_language(0); // the window starts in Italian
}

// Passes the language on only once the window exists.
void ShapeTool::apply_language(int language) {
    m_action->setText(tool_text(ToolText::ShapeTool, language));
    if (m_shape_window)
        m_shape_window->apply_language(language);
}

void ShapeTool::show_window() {
    // Built on first use and reused afterwards.
    if (!m_shape_window)
        m_shape_window = new ShapeWindow(m_window);
    // Applied on every show to the main window's current language, which also clears the deviation
    // list and recomputes.
    m_shape_window->apply_language(m_window.language());
    m_shape_window->show();
    m_shape_window->raise();
}
