/*
 * Tests the shape window by driving its controls through the Tdefs window that owns it, and checks
 * the results against the library called directly. init resets the shared state, creates the
 * scripted answerer before the window, and waits until the window is shown; cleanup destroys them
 * in the reverse order. Each test opens the shape window through the tools menu entry, sets kind,
 * heads and dimensions, and compares the window's shape and table with a hand-built TankShape and
 * the table generate_table makes from its volume curve. What reached the grid is read back from
 * tank_tables[1] and from the grid model.
 */
#include "core/tipi.h"
#include "table/shape_table.h"
#include "tests/support/scripted_dialogs.h"
#include "window/f_defs.h"
#include "window/f_defs_ui.h"
#include "window/grid_model.h"
#include "window/shape_window.h"
#include "window/table_curve.h"
#include "window/tool_texts.h"
#include "window/window_tools.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

// The tools menu's "Table from tank shape" window: its entry and texts in both languages, the table it
// computes from the controls, the rows it puts into the grid, and the grid compared with the shape.
class TestShapeWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<Tdefs> m_window;

    Ui::Tdefs& ui() { return *m_window->ui(); }
    // The entry is looked up by its object name, so this is null when no action in the tools menu
    // carries that name; the language test checks for that before using it.
    QAction* entry() { return m_window->tools()->menu()->findChild<QAction*>(QStringLiteral("tool_shape")); }
    // Returns null when the menu has no ShapeTool child, instead of failing here.
    ShapeWindow* shape_window() {
        auto* tool = m_window->tools()->menu()->findChild<ShapeTool*>();
        return tool ? tool->shape_window() : nullptr;
    }
    // The result is dereferenced without a check, so every caller relies on triggering the entry
    // leaving a window for the tool to return.
    ShapeWindow& open() {
        entry()->trigger();
        return *shape_window();
    }
    // A horizontal tank of 2000 x 6000 with ellipsoidal heads 500 deep.
    void choose_lying_tank(ShapeWindow& window) {
        // These controls must describe the same tank as lying_tank, because rows_reach_the_grid
        // compares window.shape() with it field by field.
        window.kind_box()->setCurrentIndex(int(ShapeKind::Horizontal));
        window.head_box()->setCurrentIndex(2);
        window.dimension(ShapeDimension::Diameter)->setValue(2000);
        window.dimension(ShapeDimension::Length)->setValue(6000);
        window.dimension(ShapeDimension::HeadDepth)->setValue(500);
    }
    // Built by hand rather than read from the window, so that a wrong mapping from the controls to
    // the shape shows up as a mismatch.
    static TankShape lying_tank() {
        TankShape shape;
        shape.kind = ShapeKind::Horizontal;
        shape.diameter = 2000;
        shape.length = 6000;
        shape.head = {HeadKind::Ellipsoidal, 500, 0, 0};
        return shape;
    }
    // Reads rows 1 to row_count, the part of the table the tests treat as in use; an empty table
    // gives an empty vector.
    std::vector<TStrapRow> grid_rows() {
        std::vector<TStrapRow> rows;
        for (int row = 1; row <= tank_tables[1].row_count; ++row)
            rows.push_back(tank_tables[1].rows[row]);
        return rows;
    }
    // Counts only pixels of exactly the liquid colour, so edge pixels blended with other colours
    // are left out; the result is used only to compare two levels.
    int liquid_pixels(ShapeWindow& window) {
        const QImage image = window.drawing()->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += QColor(image.pixel(x, y)) == ShapeDrawing::liquid() ? 1 : 0;
        return count;
    }

private Q_SLOTS:
    // Shared state is reset before the window is created, so every test starts from the same
    // tables.
    void init() {
        reset_shared_state();
        m_dialogs = std::make_unique<ScriptedDialogs>();
        m_window = std::make_unique<Tdefs>();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    // The window goes first, so it never outlives the answerer it may still call while closing.
    void cleanup() {
        m_window.reset();
        m_dialogs.reset();
    }

    // The texts start in Italian; click_language(1) switches to English and 0 switches back, and
    // the window that is already open must follow without being reopened.
    void entry_and_window_follow_the_language() {
        QVERIFY(entry());
        QCOMPARE(entry()->text(), QStringLiteral("Tabella dalla forma del serbatoio…"));
        QCOMPARE(m_window->tools()->menu()->actions().last(), entry());
        ShapeWindow& window = open();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QStringLiteral("Tabella dalla forma del serbatoio"));
        QCOMPARE(window.use_button()->text(), QStringLiteral("Usa nella tabella"));
        QCOMPARE(window.compare_button()->text(), QStringLiteral("Confronta con la tabella"));
        QCOMPARE(window.kind_box()->itemText(0), QStringLiteral("cilindro verticale"));
        QVERIFY2(window.summary()->text().startsWith(QStringLiteral("Righe: ")),
                 qPrintable(window.summary()->text()));
        m_window->click_language(1);
        QCOMPARE(entry()->text(), QStringLiteral("Table from tank shape…"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Table from tank shape"));
        QCOMPARE(window.use_button()->text(), QStringLiteral("Use in the table"));
        QCOMPARE(window.compare_button()->text(), QStringLiteral("Compare with the table"));
        QCOMPARE(window.kind_box()->itemText(0), QStringLiteral("vertical cylinder"));
        QVERIFY2(window.summary()->text().startsWith(QStringLiteral("Rows: ")),
                 qPrintable(window.summary()->text()));
        // The level text is checked after each switch because it carries the unit's name, litres
        // or litri.
        QVERIFY2(window.level_text()->text().contains(QStringLiteral("litres")),
                 qPrintable(window.level_text()->text()));
        m_window->click_language(0);
        QCOMPARE(window.use_button()->text(), QStringLiteral("Usa nella tabella"));
        QVERIFY(window.level_text()->text().contains(QStringLiteral("litri")));
    }

    // The controls make the library's shape and table; "Use in the table" puts its rows into the grid
    // without a question, as unsaved work.
    void rows_reach_the_grid() {
        ShapeWindow& window = open();
        choose_lying_tank(window);
        QCOMPARE(window.shape(), std::optional<TankShape>(lying_tank()));
        // Litres are the default unit, as unit_of_the_channel also checks, so this is the table
        // the window should show before combo_u is touched.
        const GeneratedTable expected =
            generate_table(volume_curve(lying_tank(), VolumeUnit::Litres), {0, 1});
        QCOMPARE(window.table(), expected);
        QVERIFY(window.use_button()->isEnabled());
        // The unsaved flag is false before the click and true after it, so it is the click that
        // marks the work as unsaved.
        QVERIFY(!m_window->tools()->unsaved());
        QTest::mouseClick(window.use_button(), Qt::LeftButton);
        QCOMPARE(grid_rows(), expected.rows);
        QCOMPARE(m_window->grid_model()->rowCount(), int(expected.rows.size()));
        // Column 1 is the volume; the last row's text must equal QString::number of the generated
        // volume, which catches rounding or reformatting on the way into the grid.
        const QModelIndex last = m_window->grid_model()->index(int(expected.rows.size()) - 1, 1);
        QCOMPARE(m_window->grid_model()->data(last).toString(), QString::number(expected.rows.back().volume));
        QVERIFY(m_window->tools()->unsaved());
        // "Use in the table" asks nothing, reports no error and opens no file dialog.
        QVERIFY(m_dialogs->asked.isEmpty());
        QVERIFY(m_dialogs->errors.isEmpty());
        QVERIFY(m_dialogs->open_folders.isEmpty());
        QCOMPARE(window.deviations()->item(0)->text(),
                 QStringLiteral("%1 righe messe nella tabella, non ancora scritte sulla centralina.")
                     .arg(expected.rows.size()));
        // The grid's check has nothing to say about them.
        QVERIFY(m_window->grid_model()->flagged().empty());
    }

    // The channel's unit: decalitres when combo_u says so.
    void unit_of_the_channel() {
        ShapeWindow& window = open();
        choose_lying_tank(window);
        QCOMPARE(window.unit(), VolumeUnit::Litres);
        // Index 1 of combo_u selects decalitres, and the window's table is rebuilt for that unit
        // straight away.
        ui().combo_u->setCurrentIndex(1);
        QCOMPARE(window.unit(), VolumeUnit::Decalitres);
        QCOMPARE(window.table(), generate_table(volume_curve(lying_tank(), VolumeUnit::Decalitres), {0, 1}));
        QVERIFY(window.summary()->text().contains(QStringLiteral("decalitri")));
    }

    void step_and_refusals() {
        ShapeWindow& window = open();
        // A box of 100 × 100 × 3000 mm with a step of 100: levels 0, 100, …, 3000 make 30 steps
        // plus the zero row, 31 rows.
        window.kind_box()->setCurrentIndex(int(ShapeKind::Rectangular));
        window.dimension(ShapeDimension::Width)->setValue(100);
        window.dimension(ShapeDimension::Length)->setValue(100);
        window.dimension(ShapeDimension::Height)->setValue(3000);
        window.by_step()->setChecked(true);
        window.step_box()->setValue(100);
        QCOMPARE(window.table().rows.size(), size_t(31));
        QVERIFY(window.use_button()->isEnabled());
        // A step of 1 mm is refused, the use button is disabled, and the summary names 2 mm as the
        // smallest step.
        window.step_box()->setValue(1);
        QCOMPARE(window.table().outcome, TableOutcome::StepTooSmall);
        QVERIFY(!window.use_button()->isEnabled());
        QVERIFY2(window.summary()->text().contains(QStringLiteral("il passo più piccolo possibile è 2 mm")),
                 qPrintable(window.summary()->text()));
        // A zero width gives no shape at all, and the summary names the missing dimension.
        window.dimension(ShapeDimension::Width)->setValue(0);
        QVERIFY(!window.shape());
        QVERIFY(!window.use_button()->isEnabled());
        QCOMPARE(window.summary()->text(),
                 QStringLiteral(
                     "Manca una dimensione o non è maggiore di 0: Larghezza (mm). La tabella non è stata "
                     "cambiata."));
        // Too large for litres: decalitres are named.
        window.dimension(ShapeDimension::Width)->setValue(5000);
        // At 5000 × 5000 × 3000 mm the tank holds 75 000 litres; the window refuses this as
        // TooLarge and points to decalitres.
        window.dimension(ShapeDimension::Length)->setValue(5000);
        QCOMPARE(window.table().outcome, TableOutcome::TooLarge);
        QVERIFY2(window.summary()->text().contains(QStringLiteral("in decalitri ci starebbe")),
                 qPrintable(window.summary()->text()));
        // A refused shape leaves the grid's table as it was.
        const std::vector<TStrapRow> before = grid_rows();
        // The button is disabled, so the click changes nothing: the rows and the unsaved flag stay
        // as they were.
        QTest::mouseClick(window.use_button(), Qt::LeftButton);
        QCOMPARE(grid_rows(), before);
        QVERIFY(!m_window->tools()->unsaved());
    }

    // The grid's rows against the shape: a table from the shape matches it, an edited row strays.
    void compare_with_the_grid() {
        ShapeWindow& window = open();
        choose_lying_tank(window);
        // Nothing has been put into the grid yet, so the comparison only reports an empty table.
        QTest::mouseClick(window.compare_button(), Qt::LeftButton);
        QCOMPARE(window.deviations()->item(0)->text(),
                 QStringLiteral("La tabella è vuota: niente da confrontare."));
        QTest::mouseClick(window.use_button(), Qt::LeftButton);
        QTest::mouseClick(window.compare_button(), Qt::LeftButton);
        // The deviation list has one summary line followed by one line per row.
        const int rows = int(window.table().rows.size());
        QCOMPARE(window.deviations()->count(), rows + 1);
        QVERIFY2(window.deviations()->item(0)->text().endsWith(QStringLiteral(": 0 di %1.").arg(rows)),
                 qPrintable(window.deviations()->item(0)->text()));
        StrapGridModel& model = *m_window->grid_model();
        // Table row 4 counts from 0 and is model row 4, which the message calls row 5; raising its
        // volume by 25 makes it the only deviation.
        const double volume = window.table().rows[4].volume;
        QVERIFY(model.setData(model.index(4, 1), QString::number(volume + 25), Qt::EditRole));
        QTest::mouseClick(window.compare_button(), Qt::LeftButton);
        QVERIFY2(window.deviations()->item(0)->text().endsWith(QStringLiteral(": 1 di %1.").arg(rows)),
                 qPrintable(window.deviations()->item(0)->text()));
        QVERIFY2(window.deviations()->item(0)->text().contains(QStringLiteral("alla riga 5")),
                 qPrintable(window.deviations()->item(0)->text()));
        // List item 5 belongs to that row because item 0 is the summary; only that item is drawn
        // in the flagged colour.
        QCOMPARE(window.deviations()->item(5)->foreground().color(), CurvePlot::flagged_mark());
        QVERIFY(window.deviations()->item(4)->foreground().color() != CurvePlot::flagged_mark());
    }

    // The drawing fills the tank up to the level chosen.
    void drawing_follows_the_level() {
        ShapeWindow& window = open();
        choose_lying_tank(window);
        // The window must be exposed before the grab, or the drawing would not render.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The slider works in millimetres, as the "Livello 1800 mm" text shows; low > 0 proves the
        // liquid is drawn at all, and more than three times the pixels at 1800 proves the fill
        // follows the level.
        window.level_slider()->setValue(200);
        const int low = liquid_pixels(window);
        window.level_slider()->setValue(1800);
        const int high = liquid_pixels(window);
        QVERIFY2(low > 0 && high > 3 * low, qPrintable(QStringLiteral("%1 %2").arg(low).arg(high)));
        QVERIFY2(window.level_text()->text().startsWith(QStringLiteral("Livello 1800 mm: ")),
                 qPrintable(window.level_text()->text()));
    }
};

QTEST_MAIN(TestShapeWindow)
#include "test_shape_window.moc"
