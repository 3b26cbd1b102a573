// Takes the README's screenshots: the real window set against the simulator, captured from the screen
// of the display it runs on (a virtual one under xvfb-run). Usage: tankdef_screenshots OUTPUT_FOLDER
#include "core/dialogs.h"
#include "core/init_proc.h"
#include "core/tipi.h"
#include "core/widgets/form_avanzamento.h"
#include "link/com_form.h"
#include "tests/e2e/session.h"
#include "window/device_tools.h"
#include "window/f_defs_ui.h"
#include "window/grid_model.h"
#include "window/shape_window.h"
#include "window/table_curve.h"
#include "window/window_tools.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QSlider>
#include <QTest>

#include <cstdio>

namespace {

bool grab(const QString& path) {
    QApplication::processEvents();
    QTest::qWait(300); // lets the display server draw what was just shown
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    return shot.save(path);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tankdef_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    Session session;
    session.start_program();
    if (!session.wait_connected())
        return 1;
    session.window().move(0, 0);
    if (!grab(out + QStringLiteral("/screen-connected-it.png")))
        return 1;

    // The import's question as the window asks it in Italian: Qt's own buttons read "Sì" and "No".
    {
        QMessageBox box(QMessageBox::Question, program_title(),
                        translate_msg(QStringLiteral("Confermi importazione da file csv?"), 1),
                        QMessageBox::Yes | QMessageBox::No, &session.window());
        box.show();
        box.move(session.window().geometry().center() - box.rect().center());
        if (!grab(out + QStringLiteral("/screen-confirm-it.png")))
            return 1;
    }

    session.window().click_language(1);
    if (!session.wait_request_done() || !session.wait_connected() ||
        !grab(out + QStringLiteral("/screen-connected-en.png")))
        return 1;
    session.window().click_language(0);
    if (!session.wait_request_done() || !session.wait_connected())
        return 1;

    // A table read at the real line rate, so the progress window is on screen long enough to see.
    session.controller().set_line_rate(true);
    QTest::mouseClick(session.ui().butt9, Qt::LeftButton);
    if (!QTest::qWaitFor([] { return f_avanz->label().toInt() >= 10; }, 15000) ||
        !grab(out + QStringLiteral("/screen-table-read.png")))
        return 1;
    if (!QTest::qWaitFor([] { return cf->com_state == com_states::kFinal; }, 60000))
        return 1;
    session.controller().set_line_rate(false);

    // The tools menu, dropped down from its button.
    WindowTools& tools = *session.window().tools();
    QPushButton* button = session.ui().btn_tools;
    tools.menu()->popup(button->mapToGlobal(QPoint(0, button->height())));
    if (!grab(out + QStringLiteral("/screen-tools-menu.png")))
        return 1;
    tools.menu()->hide();

    // A comparison: the controller changed since its backup.
    const QString profile = session.folder() + QStringLiteral("/site.json");
    session.answers().save_answers = {profile};
    tools.backup_action()->trigger();
    sim::SimState changed = session.controller().state();
    changed.channels[0].numbers[sim::kAlarmHH] += 50;
    changed.channels[0].relays[1] = 3;
    changed.channels[1].capacity += 500;
    for (int row : {4, 9, 10, 17, 25, 31, 33})
        changed.channels[0].table[size_t(row - 1)].volume += 12;
    changed.sms.station = QStringLiteral("DEPOSITO VERDI");
    session.controller().set_state(changed);
    session.answers().open_answers = {profile};
    tools.compare_action()->trigger();
    if (!tools.differences() || !tools.differences()->isVisible())
        return 1;
    tools.differences()->move(120, 160);
    if (!grab(out + QStringLiteral("/screen-compare.png")))
        return 1;
    tools.differences()->hide();

    // The table's curve with a row that goes back down, read from the controller and then edited.
    QTest::mouseClick(session.ui().butt9, Qt::LeftButton);
    if (!QTest::qWaitFor([] { return cf->com_state == com_states::kFinal && tank_tables[1].row_count > 20; },
                         15000))
        return 1;
    StrapGridModel& model = *session.window().grid_model();
    model.setData(model.index(14, 0), QString::number(tank_tables[1].rows[14].level - 10), Qt::EditRole);
    session.ui().grid1->scrollTo(model.index(14, 0));
    tools.curve_action()->trigger();
    tools.table_curve()->move(300, 120);
    if (!grab(out + QStringLiteral("/screen-table-curve.png")))
        return 1;
    tools.table_curve()->hide();

    // A table from the tank's shape: a horizontal tank with ASME F&D heads, its rows put into the grid;
    // then the same window in English.
    tools.menu()->findChild<QAction*>(QStringLiteral("tool_shape"))->trigger();
    ShapeWindow* shape = tools.menu()->findChild<ShapeTool*>()->shape_window();
    shape->kind_box()->setCurrentIndex(int(ShapeKind::Horizontal));
    shape->head_box()->setCurrentIndex(5);
    shape->dimension(ShapeDimension::Diameter)->setValue(2500);
    shape->dimension(ShapeDimension::Length)->setValue(6000);
    shape->level_slider()->setValue(1700);
    shape->use_in_table();
    shape->move(80, 120);
    if (!grab(out + QStringLiteral("/screen-shape-it.png")))
        return 1;
    session.window().click_language(1);
    if (!session.wait_request_done() || !session.wait_connected())
        return 1;
    // The switch re-read the channel and emptied the grid: the rows go in again and are compared.
    shape->use_in_table();
    shape->compare_with_table();
    if (!grab(out + QStringLiteral("/screen-shape-en.png")))
        return 1;
    return 0;
}
