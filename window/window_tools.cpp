/*
 * Builds the tools menu on the top bar's button and runs its entries: backing up the controller to
 * a profile file, comparing or restoring a profile, the traffic log and the table curve window.
 * Each menu action goes through run_handler. Each device operation goes through run_operation,
 * which opens a DeviceSession on the window's link beside a progress window and turns a stop or an
 * error into one message. Restore takes two such operations: first a reading that builds the plan
 * shown in the difference window, then, after the operator's Yes, the write of that plan.
 * Unsaved-work flags belong to the window's UnsavedWork.
 */
#include "window/window_tools.h"

#include "core/dialogs.h"
#include "core/errors.h"
#include "core/event_hold.h"
#include "core/tipi.h"
#include "core/widgets/form_avanzamento.h"
#include "link/com_form.h"
#include "link/port_text.h"
#include "link/requests.h"
#include "profile/device_workflows.h"
#include "profile/profile_json.h"
#include "window/choice_lists.h"
#include "window/device_tools.h"
#include "window/f_defs.h"
#include "window/f_defs_ui.h"
#include "window/file_dialogs.h"
#include "window/grid_model.h"
#include "window/shape_window.h"
#include "window/table_curve.h"
#include "window/tool_texts.h"
#include "window/unsaved_work.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>

WindowTools::WindowTools(Tdefs& window, QPushButton* button)
    : QObject(&window), m_window(window), m_button(button) {
    setObjectName(QStringLiteral("tools"));
    // The menu's parent is the button, which deletes it. The menu owns its actions. They start
    // with empty captions, which apply_language(0) fills below.
    m_menu = new QMenu(button);
    m_menu->setObjectName(QStringLiteral("tools_menu"));
    m_backup = m_menu->addAction(QString());
    m_compare = m_menu->addAction(QString());
    m_restore = m_menu->addAction(QString());
    m_menu->addSeparator();
    m_log = m_menu->addAction(QString());
    m_log->setCheckable(true);
    m_curve = m_menu->addAction(QString());
    // The shape tool is a child of the menu; apply_language finds it there by type, so no pointer
    // to it is kept.
    new ShapeTool(m_window, m_menu); // "Table from tank shape"
    m_backup->setObjectName(QStringLiteral("tool_backup"));
    m_compare->setObjectName(QStringLiteral("tool_compare"));
    m_restore->setObjectName(QStringLiteral("tool_restore"));
    m_log->setObjectName(QStringLiteral("tool_log"));
    m_curve->setObjectName(QStringLiteral("tool_curve"));
    // The button lies in the top bar, so it is disabled with it while a frame is outstanding.
    m_button->setMenu(m_menu);
    // Captions start in Italian (0) until apply_language is called with another language.
    apply_language(0);
    connect(m_backup, &QAction::triggered, this, [this] { run_handler([this] { backup(); }); });
    connect(m_compare, &QAction::triggered, this, [this] { run_handler([this] { compare(); }); });
    connect(m_restore, &QAction::triggered, this, [this] { run_handler([this] { restore(); }); });

    // Only the operator's choice: the program's own setChecked emits no "triggered".
    connect(m_log, &QAction::triggered, this,
            [this](bool checked) { run_handler([this, checked] { log_chosen(checked); }); });
    connect(m_curve, &QAction::triggered, this, [this] { run_handler([this] { show_table_curve(); }); });
    // Each check of the grid refreshes the curve window in the window's current language; before
    // the first show_table_curve nothing happens.
    connect(m_window.grid_model(), &StrapGridModel::checked, this, [this] {
        if (m_curve_window)
            m_curve_window->update_from_grid(m_window.language());
    });
}

WindowTools::~WindowTools() {
    // The program ends, or the window goes: the log is closed with it.
    if (m_log_open) {
        set_log_failure_handler(nullptr);
        close_log_file();
    }
}

void WindowTools::apply_language(int language) {
    const QString caption = tool_text(ToolText::Button, language);
    m_button->setText(caption);
    m_button->setAccessibleName(caption);
    m_menu->setTitle(caption);
    m_backup->setText(tool_text(ToolText::Backup, language));
    m_compare->setText(tool_text(ToolText::Compare, language));
    m_restore->setText(tool_text(ToolText::Restore, language));
    m_log->setText(tool_text(ToolText::TrafficLog, language));
    m_curve->setText(tool_text(ToolText::TableCurve, language));
    if (auto* shape = m_menu->findChild<ShapeTool*>())
        shape->apply_language(language);
    // An existing curve window is redrawn so that its texts follow the new language.
    if (m_curve_window)
        m_curve_window->update_from_grid(language);
}

void WindowTools::show_table_curve() {
    // Made once, with the main window as parent, and kept; later calls only refresh it, show it
    // and raise it.
    if (!m_curve_window)
        m_curve_window = new TableCurveWindow(*m_window.grid_model(), &m_window);
    m_curve_window->update_from_grid(m_window.language());
    m_curve_window->show();
    m_curve_window->raise();
}

void WindowTools::log_chosen(bool checked) {
    // Unchecking clears m_log_open first, so the destructor does not close the log a second time.
    if (!checked) {
        m_log_open = false;
        set_log_failure_handler(nullptr);
        close_log_file();
        return;
    }
    const int language = m_window.language();
    const QString path = dialogs().save_file(
        tools_dialog_folder(), {tool_text(ToolText::LogFilter, language), QStringLiteral("All Files (*.*)")});
    // A cancelled file dialog unchecks the entry again, because the trigger has already checked
    // it.
    if (path.isEmpty()) {
        m_log->setChecked(false);
        return;
    }
    // The folder is remembered even when the file then fails to open.
    remember_tools_folder(path);
    try {
        set_log_file(path);
    } catch (const TankdefError& error) {
        m_log->setChecked(false);
        dialogs().error(tool_text(ToolText::LogNotOpened, language).arg(error.text()));
        return;
    }
    // From here the log is ours: unchecking the entry or the destructor closes it.
    m_log_open = true;
    set_log_failure_handler([this](const QString& reason) {
        // Called inside the exchange being logged: the log is already off; the entry follows at once,
        // and the operator is told from the event loop, so no dialog runs inside the exchange.
        m_log_open = false;
        m_log->setChecked(false);
        set_log_failure_handler(nullptr);
        post_work(this, [this, reason] {
            dialogs().error(tool_text(ToolText::LogNotWritten, m_window.language()).arg(reason));
        });
    });
}

// ---- Unsaved work ----

bool WindowTools::unsaved() const {
    // True when the window's UnsavedWork has any of the fields, SMS or table marked.
    return m_window.unsaved_work()->any();
}

void WindowTools::table_imported() {
    m_window.unsaved_work()->set_table(true);
}

void WindowTools::fields_saved() {
    m_window.unsaved_work()->set_fields(false);
}

void WindowTools::table_saved() {
    m_window.unsaved_work()->set_table(false);
}

// Unlike UnsavedWork::may_lose, this asks one fixed question through the dialogs directly; no
// PostedWorkHold is taken here.
bool WindowTools::may_replace_work() {
    if (!unsaved())
        return true;
    return dialogs().confirm(tool_text(ToolText::UnsavedQuestion, m_window.language()));
}

// ---- Backup, compare, restore ----

QString WindowTools::port_name() const {
    // A typed device path is named as it is; a number is the COM port it opens.
    return parse_port_text(m_window.ui()->combo_porta->currentText()).name();
}

// Returns nullopt both when the operator cancels the dialog and when the profile fails to load;
// only the second case shows an error.
std::optional<Profile> WindowTools::chosen_profile() {
    const int language = m_window.language();
    const QString path =
        dialogs().open_file(tools_dialog_folder(), {tool_text(ToolText::ProfileFilter, language),
                                                    QStringLiteral("All Files (*.*)")});
    if (path.isEmpty())
        return std::nullopt;
    remember_tools_folder(path);
    // A bad profile is refused here, with its path, before anything is sent.
    try {
        return load_profile(path);
    } catch (const TankdefError& error) {
        dialogs().error(tool_text(ToolText::ProfileRefused, language).arg(error.text()));
        return std::nullopt;
    }
}

bool WindowTools::run_operation(ToolText title, const std::function<int(const DeviceSession&)>& items,
                                const std::function<void(DeviceSession&)>& body) {
    // With no link attached, the operation fails at once, without showing progress or an error.
    Tcf* link = m_window.link();
    if (!link)
        return false;
    const int language = m_window.language();
    ToolProgress progress(&m_window, tool_text(title, language), language);
    // m_progress points at this stack object while the operation runs and is cleared after the
    // object is hidden.
    m_progress = &progress;
    bool done = false;
    QString failure;
    {
        // The session's requests are the link's requests of a caller: the window's fields stay as they are.
        DeviceSession session(*link);
        session.set_progress([&progress](const SessionProgress& step) { progress.report(step); });
        // The step count comes from items(session), so it is computed only once the session
        // exists.
        progress.follow(session, items(session), 1);
        // Declared after the session, so it runs before the session goes: nothing ticks on a gone session.
        const auto unfollow = qScopeGuard([&progress] { progress.unfollow(); });
        progress.show();
        // Only stop requests, device errors and TankdefError are caught, each turned into one
        // message text; done stays false for all three.
        try {
            body(session);
            done = true;
        } catch (const StopRequested&) {
            failure = tool_text(ToolText::Stopped, language);
        } catch (const DeviceError& error) {
            failure = tool_text(ToolText::DeviceFailed, language).arg(device_failure_text(error, language));
        } catch (const TankdefError& error) {
            failure = error.text();
        }
    }
    // The session has already gone here, so the error dialog opens after the progress window hides
    // and while no session is open.
    progress.hide();
    m_progress = nullptr;
    if (!failure.isEmpty())
        dialogs().error(failure);
    return done;
}

void WindowTools::backup() {
    const int language = m_window.language();
    // The question comes before anything is read, so a No leaves both the controller and the
    // window untouched.
    if (!may_replace_work())
        return;
    Profile profile;
    // Two steps for each channel plus one: with channel_count at 8 the progress expects 2*8+1 =
    // 17.
    const bool done = run_operation(
        ToolText::ProgressTitleBackup, [](const DeviceSession&) { return channel_count * 2 + 1; },
        [&](DeviceSession& session) {
            profile = backup_controller(session, std::nullopt, true, port_name());
        });
    if (!done)
        return;
    // Asked once the backup is in hand, so the proposed name carries the controller's station name.
    QString path = dialogs().save_file(
        QDir(tools_dialog_folder()).filePath(proposed_profile_name(profile.station, QDate::currentDate())),
        {tool_text(ToolText::ProfileFilter, language), QStringLiteral("All Files (*.*)")});
    if (path.isEmpty())
        return;
    remember_tools_folder(path);
    // The extension is applied after the folder is remembered, so the path saved and reported may
    // differ from the one chosen.
    path = with_profile_extension(path);
    try {
        save_profile(profile, path);
    } catch (const TankdefError& error) {
        dialogs().error(tool_text(ToolText::BackupNotSaved, language).arg(error.text()));
        return;
    }
    dialogs().message(tool_text(ToolText::BackupSaved, language).arg(path));
}

namespace {

// One step for the SMS record, then one for each channel of the file and one more where that
// channel has a table: three channels, two with tables, give 1 + 3 + 2 = 6.
int reading_items(const Profile& file) {
    int items = 1; // the SMS record
    for (const ProfileChannel& channel : file.channel_list)
        items += 1 + (channel.table ? 1 : 0);
    return items;
}

} // namespace

void WindowTools::compare() {
    const std::optional<Profile> file = chosen_profile();
    // The file is chosen before the unsaved-work question, so a cancelled or refused file asks
    // nothing.
    if (!file || !may_replace_work())
        return;
    std::vector<Difference> differences;
    const bool done = run_operation(
        ToolText::ProgressTitleCompare, [&](const DeviceSession&) { return reading_items(*file); },
        [&](DeviceSession& session) {
            const DeviceReading reading = read_for_comparison(session, *file, Selection{}, port_name());
            differences = compare_profiles(reading.device, *file, Selection{});
        });
    if (!done)
        return;
    // The difference window is made once, with the main window as parent, and compare and restore
    // share it.
    if (!m_differences)
        m_differences = new DifferenceWindow(&m_window);
    const int language = m_window.language();
    m_differences->show_differences(tool_text(ToolText::CompareTitle, language), differences, language);
}

void WindowTools::restore() {
    const std::optional<Profile> file = chosen_profile();
    if (!file || !may_replace_work())
        return;
    // First the plan: what the controller holds against the file, shown as the comparison is.
    DeviceReading reading;
    std::vector<Difference> differences;
    bool done = run_operation(
        ToolText::ProgressTitleRestore, [&](const DeviceSession&) { return reading_items(*file); },
        [&](DeviceSession& session) {
            reading = read_for_comparison(session, *file, Selection{}, port_name());
            differences = compare_profiles(reading.device, *file, Selection{});
        });
    if (!done)
        return;
    const int language = m_window.language();
    // items_to_write turns the differences into the items to send; an empty plan ends the restore
    // once it has been shown.
    const std::vector<ProfileItem> plan = items_to_write(differences);
    if (!m_differences)
        m_differences = new DifferenceWindow(&m_window);
    m_differences->show_differences(tool_text(ToolText::PlanTitle, language), differences, language);
    if (plan.empty()) {
        dialogs().message(tool_text(ToolText::PlanEmpty, language));
        return;
    }
    // The question carries the plan's size, so counted_tool_text can word it by count.
    if (!dialogs().confirm(counted_tool_text(ToolText::RestoreQuestion, qsizetype(plan.size()), language)))
        return;
    // The plan the operator approved is written as it stands, each item read back after its write.
    RestoreReport report;
    // Two steps for each planned item, the write and its read-back: a plan of 5 items expects 10.
    done = run_operation(
        ToolText::ProgressTitleRestore, [&](const DeviceSession&) { return 2 * int(plan.size()); },
        [&](DeviceSession& session) { report = write_plan(session, *file, reading, differences, true); });
    if (!done)
        return;
    // An interruption recorded in the report does not make done false; it is handled below from
    // report.interruption.
    reread_if_written(report);
    // The plan now shows what the controller holds after the restore.
    m_differences->show_differences(tool_text(ToolText::PlanTitle, language), values_after_restore(report),
                                    language, ToolText::ColumnDeviceAfter);
    QStringList verified;
    QStringList not_verified;
    QStringList not_written;
    // Each planned item goes into one list by its outcome: missing or not written, written and
    // verified, or written but not verified.
    for (const ProfileItem& item : report.plan) {
        const auto outcome = std::find_if(report.outcomes.begin(), report.outcomes.end(),
                                          [&](const ItemOutcome& o) { return o.item == item; });
        if (outcome == report.outcomes.end() || !outcome->written)
            not_written << tool_item_name(item, language);
        else if (outcome->verified)
            verified << tool_item_name(item, language);
        else
            not_verified << tool_item_name(item, language);
    }
    const QString none = QStringLiteral("-");
    // The reason is the stop text for a stop, otherwise the device error's text when one is
    // recorded, otherwise the report's own text. Empty lists show as "-".
    if (report.interruption != Interruption::None) {
        const QString reason = report.interruption == Interruption::Stop
                                   ? tool_text(ToolText::Stopped, language)
                               : report.device_error ? device_failure_text(*report.device_error, language)
                                                     : report.interruption_text;
        QString text = tool_text(ToolText::RestoreInterrupted, language)
                           .arg(reason, verified.isEmpty() ? none : verified.join(QStringLiteral(", ")),
                                not_written.isEmpty() ? none : not_written.join(QStringLiteral(", ")));
        if (!not_verified.isEmpty())
            text += u' ' + tool_text(ToolText::RestoreNotVerified, language)
                               .arg(not_verified.join(QStringLiteral(", ")));
        dialogs().error(text);
        return;
    }
    // Even without an interruption, any unverified item turns the result into an error.
    if (!not_verified.isEmpty()) {
        dialogs().error(
            tool_text(ToolText::RestoreNotVerified, language).arg(not_verified.join(QStringLiteral(", "))));
        return;
    }
    // Reached with no interruption and no unverified item; the count covers verified items only.
    dialogs().message(counted_tool_text(ToolText::RestoreDone, verified.size(), language));
}

void WindowTools::reread_if_written(const RestoreReport& report) {
    // The window shows one channel; when the restore wrote it, the window reads it again as a channel
    // choice does, so what it shows is what the controller now holds.
    const int shown = m_window.shown_channel();
    // Any written item other than SMS whose channel is the shown one counts.
    const bool wrote_shown =
        std::any_of(report.outcomes.begin(), report.outcomes.end(), [&](const ItemOutcome& o) {
            return o.written && o.item.kind != ItemKind::Sms && o.item.channel == shown;
        });
    // The re-read runs only while device_connected is non-zero.
    if (wrote_shown && device_connected != 0)
        m_window.d9Change();
}
