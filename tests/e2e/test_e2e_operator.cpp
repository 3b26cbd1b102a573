/*
 * End-to-end tests that drive the program's real window with simulated keys and clicks, while a
 * controller simulator on the other end of the line records every frame it hears. Before each
 * test, init builds a fresh Session that starts the program and waits for the connection, and
 * cleanup drops it afterwards. Tests read and change the globals tank_tables, cf and f_avanz
 * directly. Replies arrive asynchronously, so most checks wait with QTRY macros on cf->com_state,
 * on widget contents or on Session helpers.
 */
#include "core/tipi.h"
#include "core/widgets/form_avanzamento.h"
#include "link/com_form.h"
#include "tests/e2e/session.h"
#include "tests/support/test_files.h"
#include "window/f_defs_ui.h"

#include <QFile>
#include <QLabel>
#include <QTest>

using sim::FrameKind;

namespace {

// Replaces the whole content through real key events: select all, one Backspace, then each
// character typed. Whatever the window hooks to editing sees the same sequence an operator would
// produce, which setText would bypass.
void retype(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// Reads a cell through the model's display data as text, so checks compare what the grid shows,
// e.g. "1234" rather than a number.
QString cell(Ui::Tdefs& ui, int row, int column) {
    return ui.grid1->model()->index(row, column).data().toString();
}

// The controller takes frames in bursts of at most 20 characters with a pause between them.
bool no_burst_flags(const sim::ControllerSimulator& controller) {
    // A single Burst flag anywhere in the simulator's log fails the check; an empty log passes.
    for (const sim::LogFlag& flag : controller.flags())
        if (flag.kind == sim::FlagKind::Burst)
            return false;
    return true;
}

// Whether the controller heard nothing within a generous window. The simulator reads the line on its
// own thread, so looking right after a click could miss bytes that are already on their way.
bool nothing_arrives(const sim::ControllerSimulator& controller) {
    constexpr int kQuietMs = 1500;
    // The wait is unconditional, so each call costs 1.5 s even when the check passes.
    QTest::qWait(kQuietMs);
    return controller.chunks().empty();
}

} // namespace

// The operator's day, each step through the real window, checked on screen and at the controller.
class TestE2eOperator : public QObject {
    Q_OBJECT

    std::unique_ptr<Session> m_session;
    // These accessors are valid only between init and cleanup, while m_session holds a Session.
    Ui::Tdefs& ui() { return m_session->ui(); }
    sim::ControllerSimulator& controller() { return m_session->controller(); }

private Q_SLOTS:
    // Runs before every test, so each starts with its own connected program. If the connection
    // never comes, QVERIFY ends the test before its body runs.
    void init() {
        m_session = std::make_unique<Session>();
        m_session->start_program();
        QVERIFY(m_session->wait_connected());
    }
    void cleanup() { m_session.reset(); }

    void choosing_a_channel_empties_sms_and_grid_then_shows_it() {
        ui().txt_t1->setText(QStringLiteral("333"));
        // Giving table 1 three rows and refreshing makes the grid non-empty, so the zero row count
        // checked after the choice proves the choice itself emptied it.
        tank_tables[1].row_count = 3;
        m_session->window().refresh_grid();
        Session::choose(ui().d9, 1);
        // Emptied at once, before the controller answers.
        QCOMPARE(ui().txt_t1->text(), QString());
        QCOMPARE(ui().grid1->model()->rowCount(), 0);
        QVERIFY(m_session->wait_request_done());
        // The name comes back padded to 16 characters ("BENZINA SUD" is 11 plus 5 spaces). The
        // QTRY wait is needed because fields fill only once the reply is handled.
        QTRY_COMPARE_WITH_TIMEOUT(ui().d3->text(), QStringLiteral("BENZINA SUD     "), 5000);
        QCOMPARE(ui().d4->currentIndex(), 3);
        QCOMPARE(ui().combo_u->currentIndex(), 1);
        QCOMPARE(ui().d2->text(), QStringLiteral("00124"));
        QCOMPARE(ui().d16->text(), QStringLiteral("2500"));
        QCOMPARE(ui().d24->text(), QStringLiteral("-5"));
        QCOMPARE(ui().d7->text(), QStringLiteral("3000"));
        QCOMPARE(ui().d5->text(), QStringLiteral("50000"));
        QCOMPARE(ui().d25->currentIndex(), 6);
        QCOMPARE(ui().d33->currentIndex(), 10);
    }

    void configuration_written_and_read_back() {
        retype(ui().d3, QStringLiteral("SERBATOIO PROVA"));
        Session::choose(ui().d4, 3);
        Session::choose(ui().combo_u, 1);
        retype(ui().d16, QStringLiteral("2000"));
        retype(ui().d17, QStringLiteral("-15536")); // travels as 50000 (50000 itself would not read back)
        retype(ui().d12, QStringLiteral("-35"));
        Session::choose(ui().d40, 10);
        // Clearing the records makes frames_of see only the frames caused by this click.
        controller().clear_records();
        QTest::mouseClick(ui().butt1, Qt::LeftButton);
        QVERIFY(m_session->answers().errors.isEmpty());
        // Exactly one WriteConfig frame must arrive; the wait covers the sending thread and
        // pacing.
        QTRY_COMPARE_WITH_TIMEOUT(m_session->frames_of(FrameKind::WriteConfig).size(), size_t(1), 10000);
        const QByteArray expected =
            "A$SERBATOIO PROVA $030100$00123$02000$50000$00300$00150$00000$00050$65501$"
            "00000$00002$00003$00000$00010$00006$00007$00001$00008$00000$00000$00004$"
            "00005$00000$00000$00009$00010$";
        // The payload length is fixed. "A$" is 2, the padded name plus "$" is 17, "030100$" is 7,
        // and 25 five-digit fields with "$" are 150: 2+17+7+150 = 176. The 65501 matches -35
        // folded the same way as 50000 (65536 - 35).
        QCOMPARE(expected.size(), 176);
        // The frame is "W", the payload, then a carriage return.
        QCOMPARE(m_session->frames_of(FrameKind::WriteConfig).front().raw, "W" + expected + "\r");
        QTRY_COMPARE_WITH_TIMEOUT(cf->com_state, 4, 10000); // the controller confirmed with "NORMALE"
        // The simulator turned the folded wire value back into -35 for the offset.
        QCOMPARE(controller().channel(1).numbers[sim::kOffset], -35);
        QVERIFY(no_burst_flags(controller()));

        // Choosing the channel again shows what the controller now holds, folded back.
        Session::choose(ui().d9, 0);
        // Fields are checked only after the request completes, so they reflect the controller's
        // answer.
        QVERIFY(m_session->wait_request_done());
        QTRY_COMPARE_WITH_TIMEOUT(ui().d12->text(), QStringLiteral("-35"), 5000);
        QCOMPARE(ui().d17->text(), QStringLiteral("-15536")); // 50000 on the wire reads back folded
        QCOMPARE(ui().d16->text(), QStringLiteral("2000"));
        QCOMPARE(ui().d3->text(), QStringLiteral("SERBATOIO PROVA "));
        QCOMPARE(ui().d4->currentIndex(), 3);
        QCOMPARE(ui().combo_u->currentIndex(), 1);
        QCOMPARE(ui().d40->currentIndex(), 10);
    }

    // A non-numeric entry stops the write inside the click itself. The error shows, com_state is
    // back at kFinal with no wait, and the line stays silent.
    void bad_number_stops_the_write() {
        retype(ui().d18, QStringLiteral("12x"));
        controller().clear_records();
        QTest::mouseClick(ui().butt1, Qt::LeftButton);
        QCOMPARE(m_session->answers().errors, QStringList{"'12x' is not a valid floating point value."});
        QCOMPARE(cf->com_state, com_states::kFinal);
        QVERIFY(nothing_arrives(controller()));
    }

    void writes_need_a_chosen_channel() {
        // Typing into the chooser leaves no entry chosen; the read still goes out (for channel 0), the
        // writes are refused instead of reaching channel 0.
        ui().d9->setFocus();
        ui().d9->lineEdit()->selectAll();
        QTest::keyClicks(ui().d9, QStringLiteral("x"));
        // An index of -1 means no entry is chosen, which gives the command address "@" checked
        // next.
        QCOMPARE(ui().d9->currentIndex(), -1);
        QCOMPARE(cf->cmd_address, QByteArray("@"));
        // The controller has no channel "@" and stays silent; the reply timer gives the panels back.
        QTRY_VERIFY_WITH_TIMEOUT(!m_session->frames_of(FrameKind::ReadConfig).empty() &&
                                     m_session->frames_of(FrameKind::ReadConfig).back().raw == "R@\r",
                                 10000);
        // Waiting for Panel2 ensures the buttons are usable again before the clicks below.
        QTRY_VERIFY_WITH_TIMEOUT(ui().Panel2->isEnabled(), 10000);
        // A one-row table gives the table write something to send, so its refusal can only come
        // from the missing channel.
        tank_tables[1].row_count = 1;
        tank_tables[1].rows[1] = {10, 20};
        controller().clear_records();
        QTest::mouseClick(ui().butt1, Qt::LeftButton);
        QTest::mouseClick(ui().butt10, Qt::LeftButton);
        // One identical error per button: the configuration write and the table write.
        QCOMPARE(m_session->answers().errors, (QStringList{"No channel is selected. Nothing was sent.",
                                                           "No channel is selected. Nothing was sent."}));
        QVERIFY(nothing_arrives(controller()));
    }

    void table_read_edit_write_and_read_back() {
        // The simulator's table is copied before anything changes, so later rows can be compared
        // with their originals.
        const std::vector<sim::SimRow> original = controller().channel(1).table;
        QCOMPARE(original.size(), size_t(40));
        QTest::mouseClick(ui().butt9, Qt::LeftButton);
        QVERIFY(f_avanz->is_shown());
        // The read is done when the state is final and the progress form has closed.
        QTRY_VERIFY_WITH_TIMEOUT(cf->com_state == com_states::kFinal && !f_avanz->is_shown(), 15000);
        QCOMPARE(f_avanz->label(), QStringLiteral("40")); // the count of the last line
        QCOMPARE(ui().grid1->model()->rowCount(), 40);
        // Grid row r shows the simulator's row r, with level in column 0 and volume in column 1.
        QCOMPARE(cell(ui(), 1, 0), QString::number(original[1].level));
        QCOMPARE(cell(ui(), 1, 1), QString::number(original[1].volume));

        // The edit goes straight into the model rather than through keystrokes.
        QVERIFY(ui().grid1->model()->setData(ui().grid1->model()->index(1, 1), QStringLiteral("1234")));
        controller().clear_records();
        QTest::mouseClick(ui().butt10, Qt::LeftButton);
        QVERIFY(f_avanz->is_shown());
        QCOMPARE(f_avanz->label(), QStringLiteral("#Attendere. Scarico tabella in corso!!#"));
        QTRY_COMPARE_WITH_TIMEOUT(cf->com_state, 4, 15000);
        const std::vector<sim::SimRow> stored = controller().channel(1).table;
        QCOMPARE(stored.size(), size_t(40));
        QCOMPARE(stored[1].volume, 1234);
        // An untouched neighbour row shows that only the edited row changed.
        QCOMPARE(stored[2], original[2]);
        QVERIFY(no_burst_flags(controller()));

        // Read back into an emptied grid.
        tank_tables[1].row_count = 0;
        m_session->window().refresh_grid();
        QTest::mouseClick(ui().butt9, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(cf->com_state == com_states::kFinal && ui().grid1->model()->rowCount() == 40,
                                 15000);
        QCOMPARE(cell(ui(), 1, 1), QStringLiteral("1234"));
    }

    void table_with_a_value_above_65000_is_not_sent() {
        QTest::mouseClick(ui().butt9, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(cf->com_state == com_states::kFinal && ui().grid1->model()->rowCount() == 40,
                                 15000);
        // 65001 is one above the limit, which is enough to block the whole table.
        QVERIFY(ui().grid1->model()->setData(ui().grid1->model()->index(5, 1), QStringLiteral("65001")));
        controller().clear_records();
        QTest::mouseClick(ui().butt10, Qt::LeftButton);
        QCOMPARE(m_session->answers().messages,
                 QStringList{"#Valore superiore a 65.000. Impossibile scaricare la tabella!!#"});
        // The refusal is synchronous: the state is already final, and nothing reaches the line.
        QCOMPARE(cf->com_state, com_states::kFinal);
        QVERIFY(nothing_arrives(controller()));
        // The next thing the controller hears is the SMS read that follows, not a table.
        QTest::mouseClick(ui().btn_tel2, Qt::LeftButton);
        QVERIFY(m_session->wait_request_done());
        const std::vector<sim::Frame> frames = controller().frames();
        // Exactly two frames, a Dollar frame then the SMS read, show that the refused table left
        // nothing queued.
        QCOMPARE(frames.size(), size_t(2));
        QCOMPARE(frames[0].kind, FrameKind::Dollar);
        QCOMPARE(frames[1].kind, FrameKind::ReadSms);
    }

    void table_export_and_import() {
        QTest::mouseClick(ui().butt9, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(cf->com_state == com_states::kFinal && ui().grid1->model()->rowCount() == 40,
                                 15000);
        const std::vector<sim::SimRow> rows = controller().channel(1).table;

        const QString exported = m_session->folder() + QStringLiteral("/table.txt");
        // Queued answers stand in for the dialogs: one confirmation, then the save path.
        m_session->answers().confirms = {true};
        m_session->answers().save_answers = {exported};
        QTest::mouseClick(ui().butt12, Qt::LeftButton);
        QByteArray expected;
        // Each row is written as level;volume, zero-padded to five digits and ended with CRLF,
        // e.g. level 100 and volume 1250 give "00100;01250\r\n".
        for (const sim::SimRow& row : rows)
            expected += QStringLiteral("%1;%2\r\n")
                            .arg(row.level, 5, 10, QChar(u'0'))
                            .arg(row.volume, 5, 10, QChar(u'0'))
                            .toLatin1();
        QCOMPARE(read_file(exported), expected);

        tank_tables[1].row_count = 0;
        m_session->answers().confirms = {true};
        m_session->answers().open_answers = {exported};
        QTest::mouseClick(ui().butt11, Qt::LeftButton);
        // Import fills tank_tables[1] from index 1, so table row r holds simulator row r-1.
        QCOMPARE(tank_tables[1].row_count, 40);
        for (int r = 1; r <= 40; ++r)
            QCOMPARE(tank_tables[1].rows[r],
                     (TStrapRow{double(rows[size_t(r - 1)].level), double(rows[size_t(r - 1)].volume)}));
        // The slot after the last imported row holds {-1, -1}.
        QCOMPARE(tank_tables[1].rows[41], (TStrapRow{-1, -1}));

        // A file from another program: a header and rows with blanks and decimal commas.
        const QString other = m_session->folder() + QStringLiteral("/other.csv");
        // A header, a line ending in LF only, blanks around the separator and "2.600" must still
        // give three data rows, with 2.600 read as 2600.
        QVERIFY(write_file(other, "Livello;Volume\r\n0;0\n100 ; 1250\r\n200;2.600\r\n"));
        // The import, the lines its rules changed, and giving up the table imported above (not yet written).
        m_session->answers().confirms = {true, true, true};
        m_session->answers().open_answers = {other};
        QTest::mouseClick(ui().butt11, Qt::LeftButton);
        QCOMPARE(tank_tables[1].row_count, 3);
        QCOMPARE(ui().grid1->model()->rowCount(), 3);
        QCOMPARE(cell(ui(), 2, 1), QStringLiteral("2600"));
        // The three queued confirmations are all used without any error.
        QVERIFY(m_session->answers().errors.isEmpty());
    }

    void sms_read_write_and_read_back() {
        // A snapshot of what the controller holds, to compare the read against.
        const sim::SimSms held = controller().sms();
        QTest::mouseClick(ui().btn_tel2, Qt::LeftButton);
        QVERIFY(m_session->wait_request_done());
        // Only the first field is awaited; the others are checked once it has filled.
        QTRY_COMPARE_WITH_TIMEOUT(ui().txt_t1->text(), held.numbers[0], 5000);
        QCOMPARE(ui().txt_t2->text(), held.numbers[1]);
        QCOMPARE(ui().txt_t3->text(), held.numbers[2]);
        QCOMPARE(ui().txt_t4->text(), held.station);

        retype(ui().txt_t2, QStringLiteral("3470001122"));
        QTest::mouseClick(ui().btn_tel1, Qt::LeftButton);
        // The wait is on the simulator's side, so it proves the number reached the controller.
        QTRY_COMPARE_WITH_TIMEOUT(controller().sms().numbers[1], QStringLiteral("3470001122"), 10000);
        QVERIFY(m_session->wait_request_done());
        // The numbers not retyped keep their values after the write.
        QCOMPARE(controller().sms().numbers[0], held.numbers[0]);

        QTest::mouseClick(ui().btn_tel2, Qt::LeftButton);
        QCOMPARE(ui().txt_t2->text(), QString()); // emptied before the read
        QVERIFY(m_session->wait_request_done());
        QTRY_COMPARE_WITH_TIMEOUT(ui().txt_t2->text(), QStringLiteral("3470001122"), 5000);
    }
};

// Creates the application object that widgets need and runs each private slot as a test, with init
// and cleanup around each one.
QTEST_MAIN(TestE2eOperator)
#include "test_e2e_operator.moc"
