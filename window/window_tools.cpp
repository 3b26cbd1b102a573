#include "window/window_tools.h"

#include "core/dialogs.h"
#include "core/errors.h"
#include "core/tipi.h"
#include "window/f_defs.h"
#include "window/grid_model.h"
#include "window/table_curve.h"
#include "window/tool_texts.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>

WindowTools::WindowTools(Tdefs& window, QPushButton* button)
    : QObject(&window), m_window(window), m_button(button) {
    setObjectName(QStringLiteral("tools"));
    m_menu = new QMenu(button);
    m_menu->setObjectName(QStringLiteral("tools_menu"));
    m_backup = m_menu->addAction(QString());
    m_compare = m_menu->addAction(QString());
    m_restore = m_menu->addAction(QString());
    m_menu->addSeparator();
    m_log = m_menu->addAction(QString());
    m_log->setCheckable(true);
    m_curve = m_menu->addAction(QString());
    m_backup->setObjectName(QStringLiteral("tool_backup"));
    m_compare->setObjectName(QStringLiteral("tool_compare"));
    m_restore->setObjectName(QStringLiteral("tool_restore"));
    m_log->setObjectName(QStringLiteral("tool_log"));
    m_curve->setObjectName(QStringLiteral("tool_curve"));
    // The button lies in the top bar, so it is disabled with it while a frame is outstanding.
    m_button->setMenu(m_menu);
    apply_language(0);
    // Until the device operations are in place their entries are shown but cannot be chosen.
    for (QAction* action : {m_backup, m_compare, m_restore})
        action->setEnabled(false);

    // Only the operator's choice: the program's own setChecked emits no "triggered".
    connect(m_log, &QAction::triggered, this,
            [this](bool checked) { run_handler([this, checked] { log_chosen(checked); }); });
    connect(m_curve, &QAction::triggered, this, [this] { run_handler([this] { show_table_curve(); }); });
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
    if (m_curve_window)
        m_curve_window->update_from_grid(language);
}

void WindowTools::show_table_curve() {
    if (!m_curve_window)
        m_curve_window = new TableCurveWindow(*m_window.grid_model(), &m_window);
    m_curve_window->update_from_grid(m_window.language());
    m_curve_window->show();
    m_curve_window->raise();
}

void WindowTools::log_chosen(bool checked) {
    if (!checked) {
        m_log_open = false;
        set_log_failure_handler(nullptr);
        close_log_file();
        return;
    }
    const int language = m_window.language();
    const QString path =
        dialogs().save_file(QCoreApplication::applicationDirPath(),
                            {tool_text(ToolText::LogFilter, language), QStringLiteral("All Files (*.*)")});
    if (path.isEmpty()) {
        m_log->setChecked(false);
        return;
    }
    try {
        set_log_file(path);
    } catch (const TankdefError& error) {
        m_log->setChecked(false);
        dialogs().error(tool_text(ToolText::LogNotOpened, language).arg(error.text()));
        return;
    }
    m_log_open = true;
    set_log_failure_handler([this](const QString& reason) {
        // Called inside the exchange being logged: the log is already off; the entry follows at once,
        // and the operator is told from the event loop, so no dialog runs inside the exchange.
        m_log_open = false;
        m_log->setChecked(false);
        set_log_failure_handler(nullptr);
        QMetaObject::invokeMethod(
            this,
            [this, reason] {
                dialogs().error(tool_text(ToolText::LogNotWritten, m_window.language()).arg(reason));
            },
            Qt::QueuedConnection);
    });
}
