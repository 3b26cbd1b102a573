/*
 * Turns device work into window text and shows it: item names and failure messages are built from
 * the window's language texts, values_after_restore merges a restore's read-back into the plan's
 * differences, ToolProgress follows a DeviceSession by polling its request count on a timer, and
 * DifferenceWindow lays differences out as a read-only table. ToolProgress's figures move only
 * between follow and unfollow, and unfollow must come before the session is destroyed, since the
 * window keeps only a pointer to it.
 */
#include "window/device_tools.h"

#include "window/tool_texts.h"
#include "window/tool_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kTickMs = 200;    // how often the progress window counts the session's requests
constexpr int kBarSteps = 1000; // the bar's resolution
constexpr QSize kProgressSize(420, 150);
constexpr QSize kDifferenceSize(760, 420);

// A table difference with differing rows gets the counted text filled with the first rows joined
// by commas (rows 3 and 7 give "3, 7"); a table difference without differing rows is the name
// alone; any other field appends " · " and the field's name.
QString item_field(const Difference& difference, int language) {
    QString name = tool_item_name(difference.item, language);
    if (difference.field == QLatin1String("table") && difference.differing_rows > 0) {
        QStringList rows;
        for (int row : difference.first_rows)
            rows << QString::number(row);
        return name + QStringLiteral(": ") +
               counted_tool_text(ToolText::TableDiffering, difference.differing_rows, language)
                   .arg(rows.join(u", "));
    }
    if (difference.field == QLatin1String("table"))
        return name;
    return name + QStringLiteral(" · ") + difference.field;
}

} // namespace

// Works on a copy of the plan; each difference is matched to the first outcome for the same item
// and keeps its values when there is no outcome, the item was not written or the field is
// read-only.
std::vector<Difference> values_after_restore(const RestoreReport& report) {
    std::vector<Difference> after = report.differences;
    for (Difference& difference : after) {
        const auto outcome = std::find_if(report.outcomes.begin(), report.outcomes.end(),
                                          [&](const ItemOutcome& o) { return o.item == difference.item; });
        if (outcome == report.outcomes.end() || !outcome->written || !difference.writable)
            continue;
        const auto still = std::find_if(outcome->mismatches.begin(), outcome->mismatches.end(),
                                        [&](const Difference& m) { return m.field == difference.field; });
        // A mismatch for the same field means the read-back still found it differing, so its
        // device value and row figures replace the plan's; a written item neither verified nor
        // with any mismatch was never read back and keeps its values.
        if (still != outcome->mismatches.end()) {
            difference.device_value = still->device_value;
            difference.differing_rows = still->differing_rows;
            difference.first_rows = still->first_rows;
        } else if (outcome->verified || !outcome->mismatches.empty()) {
            // Read back, and this field was found as the file has it.
            difference.device_value = difference.file_value;
            difference.differing_rows = 0;
            difference.first_rows.clear();
        }
    }
    return after;
}

// Config and Table fill in the channel number and its letter; Sms takes no channel and falls
// through to the single SMS text.
QString tool_item_name(const ProfileItem& item, int language) {
    const QChar letter = channel_letter(item.channel);
    switch (item.kind) {
    case ItemKind::Config:
        return tool_text(ToolText::ItemConfig, language).arg(item.channel).arg(letter);
    case ItemKind::Table:
        return tool_text(ToolText::ItemTable, language).arg(item.channel).arg(letter);
    case ItemKind::Sms:
        break;
    }
    return tool_text(ToolText::ItemSms, language);
}

// The request's text names what was being asked, and the failure's text wraps it; a request of
// None, a failure of Other, or an error that is no DeviceError returns the error's own text
// unchanged.
QString device_failure_text(const TankdefError& any, int language) {
    const auto* device = dynamic_cast<const DeviceError*>(&any);
    if (!device)
        return any.text();
    const DeviceError& error = *device;
    ToolText request = ToolText::RequestIdentify;
    switch (error.request()) {
    case DeviceRequest::None:
        return error.text();
    case DeviceRequest::Identify:
        request = ToolText::RequestIdentify;
        break;
    case DeviceRequest::ReadConfig:
        request = ToolText::RequestReadConfig;
        break;
    case DeviceRequest::WriteConfig:
        request = ToolText::RequestWriteConfig;
        break;
    case DeviceRequest::ReadTable:
        request = ToolText::RequestReadTable;
        break;
    case DeviceRequest::WriteTable:
        request = ToolText::RequestWriteTable;
        break;
    case DeviceRequest::ReadSms:
        request = ToolText::RequestReadSms;
        break;
    case DeviceRequest::WriteSms:
        request = ToolText::RequestWriteSms;
        break;
    }
    ToolText failure = ToolText::FailureNoAnswer;
    switch (error.failure()) {
    case DeviceFailure::Other:
        return error.text();
    case DeviceFailure::NoAnswer:
        failure = ToolText::FailureNoAnswer;
        break;
    case DeviceFailure::Unreadable:
        failure = ToolText::FailureUnreadable;
        break;
    case DeviceFailure::Failed:
        failure = ToolText::FailureFailed;
        break;
    case DeviceFailure::DeviceLost:
        failure = ToolText::FailureDeviceLost;
        break;
    case DeviceFailure::NotIdentified:
        failure = ToolText::FailureNotIdentified;
        break;
    case DeviceFailure::NoConfig:
        failure = ToolText::FailureNoConfig;
        break;
    }
    QString name = tool_text(request, language);
    // A channel of 0 or below means the request concerns no channel, so no channel arguments are
    // filled in.
    if (error.channel() > 0)
        name = name.arg(error.channel()).arg(channel_letter(error.channel()));
    QString text = tool_text(failure, language);
    // A failure text holding %2 also takes the error's detail, such as what the port reported;
    // otherwise only the request name goes in.
    text = text.contains(QLatin1String("%2")) ? text.arg(name, error.detail()) : text.arg(name);
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

ToolProgress::ToolProgress(QWidget* parent, const QString& title, int language)
    : QDialog(parent), m_language(language) {
    setObjectName(QStringLiteral("tool_progress"));
    setWindowTitle(title);
    // The window stays painted but takes no other input while the operation runs.
    setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    m_item = new QLabel(this);
    m_detail = new QLabel(this);
    m_time = new QLabel(this);
    m_bar = new QProgressBar(this);
    // The bar counts in thousandths of the whole operation, not in items.
    m_bar->setRange(0, kBarSteps);
    m_bar->setValue(0);
    m_cancel = new QPushButton(tool_text(ToolText::Cancel, language), this);
    // Not auto-default, so Return in the dialog does not press Cancel.
    m_cancel->setAutoDefault(false);
    for (QWidget* widget : std::initializer_list<QWidget*>{m_item, m_detail, m_bar, m_time, m_cancel})
        layout->addWidget(widget);
    resize(kProgressSize);
    connect(m_cancel, &QPushButton::clicked, this, &ToolProgress::cancel);
    // Created stopped; only follow starts it.
    m_timer = new QTimer(this);
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, &ToolProgress::tick);
}

void ToolProgress::follow(DeviceSession& session, int items, int request_offset) {
    m_session = &session;
    m_items = items;
    // Items are counted from the session's requests past this point: with 5 requests already made
    // and an offset of 1, m_offset is 6 and the 7th request makes item 1.
    m_offset = request_offset + session.requests();
    m_fraction = 0;
    m_fraction_item = 0;
    m_clock.start();
    m_timer->start();
    // Paints the first figures at once rather than after the first 200 ms tick.
    tick();
}

void ToolProgress::unfollow() {
    m_timer->stop();
    // Cleared so neither tick nor cancel reaches a session that is gone; the labels keep their
    // last text.
    m_session = nullptr;
}

void ToolProgress::report(const SessionProgress& progress) {
    // A report with no total only repaints.
    if (progress.total > 0) {
        m_fraction = std::clamp(double(progress.done) / double(progress.total), 0.0, 1.0);
        // Ties the fraction to the item in progress when it arrived, so tick drops it as soon as
        // the request count moves on to the next item.
        m_fraction_item = m_session ? m_session->requests() - m_offset : 0;
        const ToolText unit =
            progress.unit == QLatin1String("rows") ? ToolText::ProgressRows : ToolText::ProgressBytes;
        m_detail->setText(tool_text(unit, m_language).arg(progress.done).arg(progress.total));
    }
    tick();
}

void ToolProgress::tick() {
    if (!m_session || m_items <= 0)
        return;
    // Counts before the first item or past the last are clamped, so the label never shows 0 or
    // more than the item count.
    const int item = std::clamp(m_session->requests() - m_offset, 1, m_items);
    if (item != m_fraction_item)
        m_fraction = 0;
    m_item->setText(tool_text(ToolText::ProgressItem, m_language).arg(item).arg(m_items));
    // Finished items plus the current fraction: 4 items, item 2, fraction 0.5 give (1 + 0.5) / 4 =
    // 0.375, bar value 375.
    const double done = (double(item - 1) + m_fraction) / double(m_items);
    m_bar->setValue(int(std::lround(done * kBarSteps)));
    // The time left is extrapolated only past 2 % done, and the label keeps its previous text
    // before that; 30 s elapsed at 0.375 gives 30 / 0.375 × 0.625 = 50 s.
    if (done > 0.02) {
        const double elapsed = double(m_clock.elapsed()) / 1000.0;
        m_time->setText(tool_text(ToolText::ProgressTimeLeft, m_language)
                            .arg(qint64(std::lround(elapsed / done * (1.0 - done)))));
    }
}

void ToolProgress::cancel() {
    if (m_session)
        m_session->request_stop();
    // Disabled so the stop is asked once; the detail label says stopping until the owner ends the
    // operation.
    m_cancel->setEnabled(false);
    m_detail->setText(tool_text(ToolText::ProgressStopping, m_language));
}

void ToolProgress::reject() {
    // Does not call QDialog::reject, so the dialog is not hidden; it stays up until its owner
    // closes it.
    cancel();
}

DifferenceWindow::DifferenceWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("tool_differences"));
    // Closing this window never counts as closing the application's last window.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto* layout = new QVBoxLayout(this);
    m_summary = new QLabel(this);
    m_summary->setWordWrap(true);
    m_table = new QTableWidget(0, 4, this);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    // Only the item column stretches; the value columns fit their contents after each fill.
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("tool_differences_close"));
    make_closable(this, m_close);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_close);
    layout->addWidget(m_summary);
    layout->addWidget(m_table);
    layout->addLayout(buttons);
    resize(kDifferenceSize);
}

void DifferenceWindow::show_differences(const QString& title, const std::vector<Difference>& differences,
                                        int language) {
    show_differences(title, differences, language, ToolText::ColumnDevice);
}

void DifferenceWindow::show_differences(const QString& title, const std::vector<Difference>& differences,
                                        int language, ToolText device_column) {
    setWindowTitle(title);
    m_close->setText(tool_text(ToolText::Close, language));
    m_table->setHorizontalHeaderLabels(
        {tool_text(ToolText::ColumnItem, language), tool_text(device_column, language),
         tool_text(ToolText::ColumnFile, language), tool_text(ToolText::ColumnWritable, language)});
    // Resizing to the new count drops the rows of an earlier call; each new item is owned by the
    // table.
    m_table->setRowCount(int(differences.size()));
    for (int row = 0; row < int(differences.size()); ++row) {
        const Difference& difference = differences[size_t(row)];
        const bool table = difference.field == QLatin1String("table");
        // Table differences show their row counts through the TableRows text in both value
        // columns; other fields show the raw values.
        const QString device = table ? tool_text(ToolText::TableRows, language).arg(difference.device_value)
                                     : difference.device_value;
        const QString file = table ? tool_text(ToolText::TableRows, language).arg(difference.file_value)
                                   : difference.file_value;
        const QString texts[] = {
            item_field(difference, language), device, file,
            tool_text(difference.writable ? ToolText::Writable : ToolText::ReadOnly, language)};
        for (int column = 0; column < 4; ++column)
            m_table->setItem(row, column, new QTableWidgetItem(texts[column]));
    }
    m_table->resizeColumnsToContents();
    m_summary->setText(differences.empty() ? tool_text(ToolText::NoDifferences, language) : QString());
    // The summary appears only for an empty list, where it says there is no difference.
    m_summary->setVisible(differences.empty());
    show();
    // Raising brings an already open window to the front when it is shown again.
    raise();
}

QStringList DifferenceWindow::row_texts(int row) const {
    QStringList texts;
    for (int column = 0; column < m_table->columnCount(); ++column)
        texts << (m_table->item(row, column) ? m_table->item(row, column)->text() : QString());
    return texts;
}
