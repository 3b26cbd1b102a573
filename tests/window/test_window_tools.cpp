#include "core/tipi.h"
#include "tests/support/scripted_dialogs.h"
#include "window/f_defs.h"
#include "window/f_defs_ui.h"
#include "window/tool_texts.h"
#include "window/window_tools.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

// The tools button and its menu: where it sits, what it says in both languages, when it can be used.
class TestWindowTools : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<Tdefs> m_window;

    Ui::Tdefs& ui() { return *m_window->ui(); }
    WindowTools& tools() { return *m_window->tools(); }

    QStringList menu_texts() {
        QStringList texts;
        for (QAction* action : tools().menu()->actions())
            if (!action->isSeparator())
                texts << action->text();
        return texts;
    }

private Q_SLOTS:
    void init() {
        reset_shared_state();
        m_dialogs = std::make_unique<ScriptedDialogs>();
        m_window = std::make_unique<Tdefs>();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup() {
        m_window.reset();
        m_dialogs.reset();
    }

    // The button takes free space right of the lamp; every control of the top bar keeps its place.
    void button_sits_right_of_the_lamp_in_free_space() {
        QCOMPARE(m_window->size(), QSize(1000, 694));
        QPushButton* button = ui().btn_tools;
        QCOMPARE(button->parentWidget(), ui().Panel4);
        const QRect place = button->geometry();
        QVERIFY(place.left() > ui().rett1->geometry().right());
        QVERIFY(ui().Panel4->contentsRect().contains(place));
        const struct {
            QWidget* control;
            QRect geometry;
        } top_bar[] = {
            {ui().lb_porta, {8, 6, 96, 34}},     {ui().combo_porta, {108, 6, 64, 34}},
            {ui().rl, {184, 2, 108, 80}},        {ui().Label5, {302, 6, 96, 34}},
            {ui().d9, {402, 6, 150, 34}},        {ui().rett1, {568, 7, 81, 33}},
            {ui().lb_stato, {298, 46, 697, 34}},
        };
        for (const auto& other : top_bar) {
            QCOMPARE(other.control->geometry(), other.geometry);
            QVERIFY2(!other.control->geometry().intersects(place), qPrintable(other.control->objectName()));
        }
        // Wide enough for the longer caption in the window's font.
        for (int language : {0, 1})
            QVERIFY(button->fontMetrics().horizontalAdvance(tool_text(ToolText::Button, language)) <
                    place.width());
    }

    void captions_in_both_languages() {
        const QStringList italian = {"Salva copia della centralina…", "Confronta con un file…",
                                     "Ripristina da un file…", "Registro del traffico…",
                                     "Curva e controllo della tabella…"};
        const QStringList english = {"Back up the device…", "Compare with a file…", "Restore from a file…",
                                     "Traffic log…", "Table curve and check…"};
        // One character for the ellipsis, never three dots.
        for (const QString& text : italian + english) {
            QVERIFY(text.endsWith(QChar(0x2026)));
            QVERIFY(!text.contains(QStringLiteral("...")));
        }
        QCOMPARE(ui().btn_tools->text(), QStringLiteral("Strumenti"));
        QCOMPARE(ui().btn_tools->accessibleName(), QStringLiteral("Strumenti"));
        QCOMPARE(menu_texts(), italian);
        m_window->click_language(1);
        QCOMPARE(ui().btn_tools->text(), QStringLiteral("Tools"));
        QCOMPARE(ui().btn_tools->accessibleName(), QStringLiteral("Tools"));
        QCOMPARE(menu_texts(), english);
        m_window->click_language(0);
        QCOMPARE(ui().btn_tools->text(), QStringLiteral("Strumenti"));
        QCOMPARE(menu_texts(), italian);
        QVERIFY(tools().log_action()->isCheckable());
        QCOMPARE(ui().btn_tools->menu(), tools().menu());
    }

    void disabled_with_the_top_bar() {
        QVERIFY(ui().btn_tools->isEnabled());
        m_window->set_panels_enabled(false);
        QVERIFY(!ui().btn_tools->isEnabled());
        m_window->set_panels_enabled(true);
        QVERIFY(ui().btn_tools->isEnabled());
    }

    void reached_by_the_keyboard_after_the_channel_chooser() {
        QApplication::setActiveWindow(m_window.get());
        ui().d9->setFocus(Qt::TabFocusReason);
        QVERIFY(QTest::qWaitFor([&] { return ui().d9->hasFocus(); }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(QTest::qWaitFor([&] { return ui().btn_tools->hasFocus(); }));
    }

    // Every text of the tools exists in both languages.
    void every_text_in_both_languages() {
        for (ToolText text : kAllToolTexts) {
            QVERIFY(!tool_text(text, 0).isEmpty());
            QVERIFY(!tool_text(text, 1).isEmpty());
        }
    }
};

QTEST_MAIN(TestWindowTools)
#include "test_window_tools.moc"
