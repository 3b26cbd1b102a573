#include "window/window_tools.h"

#include "core/errors.h"
#include "window/f_defs.h"
#include "window/grid_model.h"
#include "window/table_curve.h"
#include "window/tool_texts.h"

#include <QAction>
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

    connect(m_curve, &QAction::triggered, this, [this] { run_handler([this] { show_table_curve(); }); });
    connect(m_window.grid_model(), &StrapGridModel::checked, this, [this] {
        if (m_curve_window)
            m_curve_window->update_from_grid(m_window.language());
    });
}

WindowTools::~WindowTools() = default;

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
