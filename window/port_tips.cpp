#include "window/port_tips.h"

#include "link/port_catalogue.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>

#include <utility>

namespace {

// Watches the list's drop-down: it is shown exactly when the operator opens the list.
class DropDownWatch : public QObject {
public:
    DropDownWatch(QComboBox* combo, QObject* popup, std::function<int()> language)
        : QObject(combo), m_combo(combo), m_language(std::move(language)) {
        popup->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            refresh_port_tips(m_combo, m_language());
        return QObject::eventFilter(watched, event);
    }

private:
    QComboBox* m_combo;
    std::function<int()> m_language;
};

} // namespace

void refresh_port_tips(QComboBox* combo, int language) {
    const std::vector<ComAssignment> ports = current_ports();
    for (int index = 0; index < combo->count(); ++index) {
        bool ok = false;
        const int number = combo->itemText(index).toInt(&ok);
        const QString tip = ok ? port_tip(ports, number, language) : QString();
        combo->setItemData(index, tip, Qt::ToolTipRole);
        combo->setItemData(index, tip, Qt::AccessibleDescriptionRole);
    }
}

void keep_port_tips_fresh(QComboBox* combo, std::function<int()> language) {
    // The drop-down is the view's window, a popup the box creates once and keeps.
    new DropDownWatch(combo, combo->view()->window(), std::move(language));
}
