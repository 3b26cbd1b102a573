/*
 * Closes a tool window on its button or on a plain Esc pressed anywhere inside it. The filter
 * watches the whole application, so it gets the key before the focused widget and consumes it; its
 * parent is the window, so it is deleted with the window.
 */
#include "window/tool_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

namespace {

// Sees every key press of the application before the widget it is for, and closes the window on Esc.
class EscapeCloses : public QObject {
public:
    explicit EscapeCloses(QWidget* window) : QObject(window), m_window(window) {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only key presses aimed at widgets are considered; other events pass on untouched.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
            return false;
        // Esc in any other top-level window, including a dialog opened from this one, is left to
        // that window.
        if (static_cast<QWidget*>(watched)->window() != m_window)
            return false;
        m_window->close();
        return true;
    }

private:
    QWidget* m_window;
};

} // namespace

void make_closable(QWidget* window, QPushButton* close_button) {
    new EscapeCloses(window);
    QObject::connect(close_button, &QPushButton::clicked, window, &QWidget::close);
}
