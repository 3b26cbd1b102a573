/*
 * Tracks which of three parts of the main window's work the controller has not confirmed: the
 * configuration fields, the SMS fields and the strapping table. It also builds the Italian or
 * English texts that name them. The constructor hooks the detail panel's edit lines and lists and
 * the grid model so that they mark parts. watch_link hooks the link's results so that they clear
 * parts. Each setter emits changed only on a real flip.
 */
#include "window/unsaved_work.h"

#include "core/dialogs.h"
#include "core/event_hold.h"
#include "core/tipi.h"
#include "link/com_form.h"
#include "link/requests.h"
#include "window/f_defs.h"
#include "window/f_defs_ui.h"
#include "window/grid_model.h"

#include <QComboBox>
#include <QLineEdit>
#include <QScopeGuard>

#include <utility>

namespace {

// Any language other than 1 reads Italian, so a value outside the range falls back to Italian.
QString pick(int language, const char* italian, const char* english) {
    return QString::fromUtf8(language == 1 ? english : italian);
}

} // namespace

// Names the flagged parts in a fixed order, separated by commas: fields and table in English give
// "channel fields, table". No flags give an empty string.
QString unsaved_parts_text(bool fields, bool sms, bool table, int language) {
    QStringList parts;
    if (fields)
        parts << pick(language, "campi del canale", "channel fields");
    if (sms)
        parts << pick(language, "numeri SMS", "SMS numbers");
    if (table)
        parts << pick(language, "tabella", "table");
    return parts.join(QStringLiteral(", "));
}

// The trigger picks the second sentence; %1 takes the parts list and %2 that sentence. An English
// import with only the table reads "Changes not yet written to the device: table. The import
// replaces the table. Go on?"
QString unsaved_question(UnsavedWork::Trigger trigger, const QString& parts, int language) {
    QString what;
    switch (trigger) {
    case UnsavedWork::Trigger::ChannelChange:
        what = pick(language, "Cambiando canale andranno perse.", "Changing the channel loses them.");
        break;
    case UnsavedWork::Trigger::LanguageSwitch:
        what = pick(language, "Cambiando lingua il canale viene riletto e andranno perse.",
                    "Switching the language reads the channel again and loses them.");
        break;
    case UnsavedWork::Trigger::Import:
        what = pick(language, "L'importazione sostituisce la tabella.", "The import replaces the table.");
        break;
    case UnsavedWork::Trigger::PortChange:
        what = pick(language, "Cambiando porta andranno perse.", "Changing the port loses them.");
        break;
    case UnsavedWork::Trigger::Close:
        what = pick(language, "Chiudendo la finestra andranno perse.", "Closing the window loses them.");
        break;
    }
    return pick(language, "Modifiche non ancora registrate sulla centralina: %1. %2 Continuare?",
                "Changes not yet written to the device: %1. %2 Go on?")
        .arg(parts, what);
}

QString empty_table_question(int channel, int language) {
    return pick(language,
                "La tabella è vuota: scaricarla cancella la tabella del canale %1 sulla centralina. "
                "Continuare?",
                "The table is empty: writing it erases the table of channel %1 on the device. Go on?")
        .arg(channel);
}

UnsavedWork::UnsavedWork(Tdefs& window) : QObject(&window), m_window(window) {
    setObjectName(QStringLiteral("unsaved_work"));
    watch_edits();
}

void UnsavedWork::set_fields(bool unsaved) {
    // std::exchange stores the new value and returns the old one, so setting a flag that is
    // already equal emits nothing.
    if (std::exchange(m_fields, unsaved) != unsaved)
        Q_EMIT changed();
}

void UnsavedWork::set_sms(bool unsaved) {
    if (std::exchange(m_sms, unsaved) != unsaved)
        Q_EMIT changed();
}

void UnsavedWork::set_table(bool unsaved) {
    if (std::exchange(m_table, unsaved) != unsaved)
        Q_EMIT changed();
}

void UnsavedWork::clear_all() {
    set_fields(false);
    set_sms(false);
    set_table(false);
}

void UnsavedWork::watch_edits() {
    Ui::Tdefs& ui = *m_window.ui();
    const QList<QLineEdit*> sms_fields = {ui.txt_t1, ui.txt_t2, ui.txt_t3, ui.txt_t4};
    // Typing into any field of the details (the drop-down lists' own edit lines included) and choosing a
    // list entry; the program's own setText and list changes emit neither.
    for (QLineEdit* field : ui.p_dett->findChildren<QLineEdit*>()) {
        // The four SMS edit lines mark the SMS part; every other edit line of the panel marks the
        // fields.
        if (sms_fields.contains(field))
            connect(field, &QLineEdit::textEdited, this, [this] { set_sms(true); });
        else
            connect(field, &QLineEdit::textEdited, this, [this] { set_fields(true); });
    }
    for (QComboBox* list : ui.p_dett->findChildren<QComboBox*>())
        connect(list, &QComboBox::activated, this, [this] { set_fields(true); });
    // A grid data change marks the table unless its roles are exactly the background role; a
    // change that lists no roles also counts as an edit.
    StrapGridModel* model = m_window.grid_model();
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                // The check's repaint of the flagged rows is no edit.
                if (roles != QList<int>{Qt::BackgroundRole})
                    set_table(true);
            });
    // A reset that leaves rows in the table keeps the table's flag as it was.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        // A channel change emptied the table: nothing of it is unsaved now.
        if (tank_tables[1].row_count == 0)
            set_table(false);
    });
}

void UnsavedWork::watch_link(Tcf& link) {
    connect(&link, &Tcf::finished, this, &UnsavedWork::request_finished, Qt::UniqueConnection);
}

// Results of requests that did not come from the window are ignored. Reads clear a part only when
// their result was shown, and writes only when the controller confirmed them; any other kind
// leaves every flag alone.
void UnsavedWork::request_finished(const RequestResult& result) {
    if (result.request.origin != RequestOrigin::Window)
        return;
    const bool confirmed = result.outcome == RequestOutcome::Confirmed;
    switch (result.request.kind) {
    case DeviceRequest::ReadTable:
        // The grid holds what the controller holds.
        if (result.shown)
            set_table(false);
        break;
    case DeviceRequest::ReadSms:
        if (result.shown)
            set_sms(false);
        break;
    case DeviceRequest::WriteConfig:
        if (confirmed)
            set_fields(false);
        break;
    case DeviceRequest::WriteTable:
        if (confirmed)
            set_table(false);
        break;
    case DeviceRequest::WriteSms:
        if (confirmed)
            set_sms(false);
        break;
    default:
        break;
    }
}

bool UnsavedWork::ask(const QString& question) {
    m_asking = true;
    // The guard resets m_asking on every way out of the call, including an exception from the
    // dialog.
    const auto done = qScopeGuard([this] { m_asking = false; });
    // No reply is decoded while the operator reads the question: it would overwrite what it asks about.
    const PostedWorkHold hold;
    return dialogs().confirm(question);
}

bool UnsavedWork::may_lose(Trigger trigger, int language) {
    // An import replaces only the table, so the fields and SMS flags are left out of both the
    // check and the question.
    const bool table_only = trigger == Trigger::Import;
    const bool fields = !table_only && m_fields;
    const bool sms = !table_only && m_sms;
    if (!fields && !sms && !m_table)
        return true;
    // A negative language, such as the default -1, takes the window's current one.
    if (language < 0)
        language = m_window.language();
    return ask(unsaved_question(trigger, unsaved_parts_text(fields, sms, m_table, language), language));
}

bool UnsavedWork::may_erase_table(int channel) {
    return ask(empty_table_question(channel, m_window.language()));
}

// Empty with no unsaved part; with only SMS in English the mark is " — not written: SMS numbers".
QString UnsavedWork::title_mark(int language) const {
    if (!any())
        return QString();
    return pick(language, " — non registrati: %1", " — not written: %1")
        .arg(unsaved_parts_text(m_fields, m_sms, m_table, language));
}
