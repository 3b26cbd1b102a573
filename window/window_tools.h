#pragma once

#include "profile/device_workflows.h"
#include "profile/profile.h"

#include <QObject>

#include <functional>
#include <optional>

class QAction;
class Tcf;
struct RequestResult;
class QMenu;
class QPushButton;
class Tdefs;
class TableCurveWindow;
class DifferenceWindow;
class DeviceSession;
class ToolProgress;
enum class ToolText;

// The tools button of the top bar and its menu: backup, compare and restore, the traffic log, the
// strapping table's curve and check. Owned by the main window; captions follow its language group.
class WindowTools : public QObject {
    Q_OBJECT
public:
    WindowTools(Tdefs& window, QPushButton* button);
    ~WindowTools() override;

    // Every caption of the button and the menu in this language (0 Italian, 1 English).
    void apply_language(int language);

    QMenu* menu() const { return m_menu; }
    QAction* backup_action() const { return m_backup; }
    QAction* compare_action() const { return m_compare; }
    QAction* restore_action() const { return m_restore; }
    QAction* log_action() const { return m_log; }
    QAction* curve_action() const { return m_curve; }

    // "Table curve and check": shows the window, made on first use; it then follows the grid.
    void show_table_curve();
    TableCurveWindow* table_curve() const { return m_curve_window; }

    // "Traffic log": checked, asks for the file and opens it; unchecked, closes it. A file that cannot be
    // opened or written turns the entry off again and says why.
    void log_chosen(bool checked);

    // Backup, compare and restore through the window's own link, one request after another.
    void backup();
    void compare();
    void restore();
    DifferenceWindow* differences() const { return m_differences; }
    ToolProgress* progress() const { return m_progress; } // while an operation runs

    // The operator's unsaved work (window/unsaved_work.h): a field edited, the grid edited or imported
    // since the last read or write.
    bool unsaved() const;
    // Called by the window and its tools: an import, a configuration read shown. Confirmed writes and
    // reads come from the link's results.
    void table_imported();
    void fields_saved();
    void table_saved();

private:
    // Asks first when there is unsaved work; true to go on.
    bool may_replace_work();
    // Runs `body` with a session on the window's link beside the operator's work (the window's fields,
    // lists, table and channel stay as they are) and the progress window. Returns false when it stopped
    // (cancelled or a device error, already told to the operator).
    bool run_operation(ToolText title, const std::function<int(const DeviceSession&)>& items,
                       const std::function<void(DeviceSession&)>& body);
    QString port_name() const;
    void reread_if_written(const RestoreReport& report);
    std::optional<Profile> chosen_profile();

    Tdefs& m_window;
    QPushButton* m_button;
    QMenu* m_menu = nullptr;
    QAction* m_backup = nullptr;
    QAction* m_compare = nullptr;
    QAction* m_restore = nullptr;
    QAction* m_log = nullptr;
    QAction* m_curve = nullptr;
    TableCurveWindow* m_curve_window = nullptr;
    bool m_log_open = false; // the log file is ours to close
    DifferenceWindow* m_differences = nullptr;
    ToolProgress* m_progress = nullptr;
};
