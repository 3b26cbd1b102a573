#pragma once

#include <QObject>

class QAction;
class QMenu;
class QPushButton;
class Tdefs;
class TableCurveWindow;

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

private:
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
};
