#include "core/tipi.h"
#include "link/com_form.h"
#include "tests/e2e/session.h"
#include "tests/support/test_files.h"
#include "window/device_tools.h"
#include "window/f_defs_ui.h"
#include "window/tool_texts.h"
#include "window/window_tools.h"

#include <QAction>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

// The window's tools driven as the operator drives them, against the controller simulator.
class TestE2eTools : public QObject {
    Q_OBJECT

    std::unique_ptr<Session> m_session;
    Ui::Tdefs& ui() { return m_session->ui(); }
    WindowTools& tools() { return *m_session->window().tools(); }

    QString profile_path(const char* name) { return m_session->folder() + u'/' + QLatin1String(name); }

    void backup_to(const QString& path) {
        m_session->answers().save_answers = {path};
        tools().backup_action()->trigger();
        QVERIFY2(m_session->answers().errors.isEmpty(), qPrintable(m_session->answers().errors.join(" | ")));
        QVERIFY(QFile::exists(path));
        QVERIFY(m_session->wait_request_done());
    }

    // The differences window's rows, each as its four texts joined by " | ".
    QStringList difference_rows() {
        QStringList rows;
        const DifferenceWindow* window = tools().differences();
        for (int row = 0; row < window->table()->rowCount(); ++row)
            rows << window->row_texts(row).join(QStringLiteral(" | "));
        return rows;
    }

    // What the controller keeps of everything a profile can write, in the form it travels in (a written
    // description comes back with its blanks).
    static sim::SimState writable(sim::SimState state) {
        for (sim::SimChannel& channel : state.channels) {
            channel.description = channel.description.leftJustified(16);
            channel.hidden_17 = channel.hidden_18 = 0;
            channel.tank_height = channel.capacity = 0;
        }
        return state;
    }

    size_t requests_seen() { return m_session->frames_of(sim::FrameKind::Dollar).size(); }

private Q_SLOTS:
    void init() {
        m_session = std::make_unique<Session>();
        m_session->start_program();
        QVERIFY(m_session->wait_connected());
    }
    void cleanup() { m_session.reset(); }

    // The log over a whole run of the window's work: a handshake (the port chosen again), the configuration
    // read it leads to, a table read and a table write. Every frame and every line once, in order, each
    // with its time; control characters in words; the table write's rows as they went out.
    void traffic_log_of_a_whole_run() {
        const QString path = m_session->folder() + QStringLiteral("/traffic.log");
        m_session->answers().save_answers = {path};
        tools().log_action()->trigger();
        QVERIFY(tools().log_action()->isChecked());
        Session::choose(ui().combo_porta, 0);
        QVERIFY(m_session->wait_connected());
        QTest::mouseClick(ui().butt9, Qt::LeftButton);
        QVERIFY(m_session->wait_request_done());
        QCOMPARE(tank_tables[1].row_count, 40);
        QTest::mouseClick(ui().butt10, Qt::LeftButton);
        QVERIFY(m_session->wait_request_done());
        tools().log_action()->trigger();
        QVERIFY(!log_enabled);

        QList<QByteArray> lines = read_file(path).split('\n');
        QCOMPARE(lines.takeLast(), QByteArray()); // every line ends with its line feed
        static const QRegularExpression time(QStringLiteral("^(\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d) "));
        QString previous;
        for (QByteArray& line : lines) {
            const QRegularExpressionMatch match = time.match(QString::fromLatin1(line));
            QVERIFY2(match.hasMatch(), line.constData());
            QVERIFY2(match.captured(1) >= previous,
                     line.constData()); // in order (no run crosses midnight here)
            previous = match.captured(1);
            line = line.mid(13);
        }

        QList<QByteArray> rows;
        const sim::SimState state = m_session->controller().state();
        for (const sim::SimRow& row : state.channels[0].table)
            rows << QByteArray::number(row.level).rightJustified(5, '0') + "<TAB>" +
                        QByteArray::number(row.volume).rightJustified(5, '0');
        QCOMPARE(rows.size(), 40);
        QList<QByteArray> expected = {
            "D - $",
            "R - OK",
            "D - N<CR>",
            "R - IBH",
            "D - $",
            "R - OK",
            "D - RA<CR>",
            "R - R$A$GASOLIO NORD    $080000$00123$01800$01700$00300$00150$00000$00050$65516"
            "$00000$00002$00003$00000$00010$00000$00000$02000$30000$00006$00007$00001$00008"
            "$00000$00000$00004$00005$00000$00000$00009$00000$",
            "D - $",
            "R - OK",
            "D - GA<CR>",
        };
        for (const QByteArray& row : rows)
            expected << "R - " + row;
        expected << "R - 65000<TAB>65000"
                 << "D - $"
                 << "R - OK"
                 << "D - CA<CR><LF>";
        for (const QByteArray& row : rows)
            expected << "D - " + row + "<CR><LF>";
        expected << "D - 65000<TAB>65000<CR><LF>";
        QCOMPARE(lines.mid(0, expected.size()), expected);
        // The controller's answer to the write closes the run.
        QCOMPARE(lines.size(), expected.size() + 1);
        QVERIFY2(lines.last().startsWith("R - ") && lines.last().contains("NORMALE"),
                 lines.last().constData());
    }

    void compare_lists_exactly_the_differing_items() {
        const QString path = profile_path("a.json");
        backup_to(path);
        QVERIFY(m_session->answers().messages.last().startsWith(
            QStringLiteral("Copia della centralina salvata in ")));
        sim::SimState changed = m_session->controller().state();
        changed.channels[0].numbers[sim::kAlarmHH] += 7;
        changed.channels[1].tank_height += 100; // read-only on the controller
        for (int row : {2, 5, 9, 12, 20, 30})
            changed.channels[0].table[size_t(row - 1)].volume += 1;
        m_session->controller().set_state(changed);
        const sim::SimChannel held = changed.channels[0];
        const QString shown_alarm = ui().d16->text();
        const int shown_rows = tank_tables[1].row_count;

        m_session->answers().open_answers = {path};
        tools().compare_action()->trigger();
        QVERIFY2(m_session->answers().errors.isEmpty(), qPrintable(m_session->answers().errors.join(" | ")));
        QVERIFY(tools().differences()->isVisible());
        const int rows = int(held.table.size());
        QCOMPARE(
            difference_rows(),
            (QStringList{
                QStringLiteral("configurazione del canale 1 (A) · alarm_hh | %1 | %2 | scrivibile")
                    .arg(held.numbers[sim::kAlarmHH])
                    .arg(held.numbers[sim::kAlarmHH] - 7),
                QStringLiteral("tabella del canale 1 (A): righe diverse: 6 (le prime: 2, 5, 9, 12, 20) | "
                               "righe: %1 | righe: %1 | scrivibile")
                    .arg(rows),
                QStringLiteral("configurazione del canale 2 (B) · tank_height | %1 | %2 | sola lettura sulla "
                               "centralina")
                    .arg(changed.channels[1].tank_height)
                    .arg(changed.channels[1].tank_height - 100),
            }));
        // Nothing was written, and the window is as the operator left it: the comparison read beside it.
        QVERIFY(m_session->frames_of(sim::FrameKind::WriteConfig).empty());
        QVERIFY(m_session->frames_of(sim::FrameKind::WriteTable).empty());
        QVERIFY(m_session->wait_request_done());
        QCOMPARE(ui().d16->text(), shown_alarm);
        QCOMPARE(shown_alarm, QString::number(held.numbers[sim::kAlarmHH] - 7));
        QCOMPARE(tank_tables[1].row_count, shown_rows);
        QCOMPARE(ui().d9->currentIndex(), 0);
    }

    void backup_then_restore_to_a_second_controller() {
        const QString path = profile_path("a.json");
        backup_to(path);
        const sim::SimState original = m_session->controller().state();

        m_session->replace_controller();
        sim::SimState other = m_session->controller().state();
        other.channels[0].numbers[sim::kAlarmL] += 3;
        other.channels[1].table[4].level += 1;
        other.sms.numbers[0] = QStringLiteral("0123456");
        other.channels[1].capacity += 5; // read-only: listed, never written
        m_session->controller().set_state(other);
        Session::choose(ui().combo_porta, 0);
        QVERIFY(m_session->wait_connected());
        Session::choose(ui().d9, 1); // the operator works on channel 2
        QVERIFY(m_session->wait_request_done());
        m_session->controller().clear_records();

        m_session->answers().open_answers = {path};
        m_session->answers().confirms = {true};
        tools().restore_action()->trigger();
        QVERIFY2(m_session->answers().errors.isEmpty(), qPrintable(m_session->answers().errors.join(" | ")));
        // The plan, asked once.
        QCOMPARE(m_session->answers().asked, QStringList{"Scrivere sulla centralina le 3 voci elencate?"});
        QCOMPARE(difference_rows().size(), 4);
        QVERIFY(difference_rows()[1].endsWith(QStringLiteral("sola lettura sulla centralina")));
        // Once the restore ran, the plan shows what the controller holds: the file's value for every item
        // written and read back, the old value for the read-only one.
        const DifferenceWindow* plan = tools().differences();
        QCOMPARE(plan->table()->horizontalHeaderItem(1)->text(),
                 QStringLiteral("Sulla centralina dopo il ripristino"));
        for (int row = 0; row < plan->table()->rowCount(); ++row) {
            const QStringList texts = plan->row_texts(row);
            if (texts[3] == QLatin1String("scrivibile"))
                QCOMPARE(texts[1], texts[2]);
            else
                QVERIFY(texts[1] != texts[2]);
        }
        QCOMPARE(m_session->answers().messages.last(),
                 QStringLiteral("Ripristino completato: 3 voci scritte e verificate."));
        QCOMPARE(writable(m_session->controller().state()), writable(original));
        // Only what differed was written.
        QCOMPARE(m_session->frames_of(sim::FrameKind::WriteConfig).size(), size_t(1));
        QCOMPARE(m_session->frames_of(sim::FrameKind::WriteTable).size(), size_t(1));
        QCOMPARE(m_session->frames_of(sim::FrameKind::WriteSms).size(), size_t(1));
        QCOMPARE(m_session->frames_of(sim::FrameKind::WriteTable)[0].body, QByteArray("B"));
        // The approved plan was written without reading the controller again: both tables for the plan,
        // channel 2's once more to read it back.
        QCOMPARE(m_session->frames_of(sim::FrameKind::ReadTable).size(), size_t(3));
        // The restore wrote the channel the operator works on: it is read again, still channel 2.
        QVERIFY(m_session->wait_request_done());
        QCOMPARE(ui().d9->currentIndex(), 1);
        QCOMPARE(cf->cmd_address, QByteArray("B"));
    }

    // The backup is saved where the operator says, the station and the date proposed as its name, ".json"
    // added to a name typed without one; the next dialog of the tools opens in the same folder.
    void backup_proposes_a_name_and_adds_json() {
        const QString typed = profile_path("site");
        m_session->answers().save_answers = {typed};
        tools().backup_action()->trigger();
        QVERIFY2(m_session->answers().errors.isEmpty(), qPrintable(m_session->answers().errors.join(" | ")));
        QVERIFY(m_session->wait_request_done());
        QVERIFY(QFile::exists(typed + QStringLiteral(".json")));
        QVERIFY(!QFile::exists(typed));
        QCOMPARE(m_session->answers().messages.last(),
                 QStringLiteral("Copia della centralina salvata in %1.json").arg(typed));
        const QString proposed = m_session->answers().save_folders.last();
        QCOMPARE(QFileInfo(proposed).fileName(),
                 QStringLiteral("DEPOSITO ROSSI %1.json").arg(QDate::currentDate().toString(Qt::ISODate)));
        m_session->answers().open_answers = {};
        tools().compare_action()->trigger(); // cancelled
        QCOMPARE(m_session->answers().open_folders.last(), m_session->folder());
    }

    void unsaved_work_is_asked_about_first() {
        const QString path = profile_path("a.json");
        // A field edit: anything but Yes stops with nothing sent.
        ui().d3->setFocus();
        QTest::keyClicks(ui().d3, QStringLiteral("X"));
        QVERIFY(tools().unsaved());
        const size_t before = requests_seen();
        m_session->answers().save_answers = {path};
        tools().backup_action()->trigger();
        QCOMPARE(m_session->answers().asked.size(), 1);
        QCOMPARE(m_session->answers().asked[0], tool_text(ToolText::UnsavedQuestion, 0));
        QTest::qWait(300);
        QCOMPARE(requests_seen(), before);
        QVERIFY(!QFile::exists(path));
        QVERIFY(ui().d3->text().endsWith(u'X'));

        // A read of the channel makes the fields saved again (the channel change asks first, the edit is
        // unsaved); a grid import makes the table unsaved.
        m_session->answers().confirms = {true};
        Session::choose(ui().d9, 0);
        QCOMPARE(m_session->answers().asked.size(), 2);
        QVERIFY(m_session->wait_request_done());
        QVERIFY(!tools().unsaved());
        const QString table = profile_path("table.csv");
        QVERIFY(write_file(table, "0;0\r\n100;200\r\n"));
        m_session->answers().confirms = {true};
        m_session->answers().open_answers = {table};
        ui().butt11->click();
        QCOMPARE(tank_tables[1].row_count, 2);
        QVERIFY(tools().unsaved());
        m_session->answers().asked.clear();
        const size_t before_import = requests_seen();
        m_session->answers().save_answers = {profile_path("never.json")};
        tools().backup_action()->trigger(); // asked; No by default
        QVERIFY(!QFile::exists(profile_path("never.json")));
        QCOMPARE(m_session->answers().asked, QStringList{tool_text(ToolText::UnsavedQuestion, 0)});
        QCOMPARE(requests_seen(), before_import);
        QCOMPARE(tank_tables[1].row_count, 2);

        // Yes goes on.
        m_session->answers().confirms = {true};
        backup_to(profile_path("b.json"));
        QVERIFY(requests_seen() > before_import);
    }

    // A controller that stops answering: the backup says, in the window's language, which request got no
    // answer, and writes no file.
    void silent_controller_is_told_in_the_window_language() {
        const QString path = profile_path("silent.json");
        m_session->controller().set_fault(sim::FaultMode::SilentFollowup);
        m_session->answers().save_answers = {path};
        tools().backup_action()->trigger();
        QCOMPARE(
            m_session->answers().errors,
            QStringList{"La centralina non ha completato l'operazione. Identificazione della centralina: "
                        "nessuna risposta."});
        QVERIFY(!QFile::exists(path));
        m_session->controller().set_fault(sim::FaultMode::None);
    }

    // A backup that cannot be saved says so in the window's language, and says what was kept.
    void backup_that_cannot_be_saved_is_told() {
        const QString path = profile_path("no-such-folder/b.json");
        m_session->answers().save_answers = {path};
        tools().backup_action()->trigger();
        QCOMPARE(m_session->answers().errors.size(), 1);
        QVERIFY2(m_session->answers().errors[0].startsWith(QStringLiteral(
                     "La copia non è stata salvata; un file già presente con quel nome è rimasto "
                     "com'era. ")),
                 qPrintable(m_session->answers().errors[0]));
        QVERIFY(m_session->answers().errors[0].contains(path));
        QVERIFY(m_session->answers().messages.isEmpty());
        QVERIFY(!QFile::exists(path));
    }

    void cancel_stops_between_requests() {
        const QString path = profile_path("a.json");
        bool cancelled = false;
        int requests_at_cancel = 0;
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, this, [&] {
            // Cancel while the first table is read (the identification, channel 1's configuration, then it).
            ToolProgress* progress = tools().progress();
            if (!cancelled && progress && tank_tables[1].row_count == 0 && cf->cmd_letter == "G") {
                progress->cancel_button()->click();
                cancelled = true;
                requests_at_cancel = int(requests_seen());
            }
        });
        poll.start();
        m_session->answers().save_answers = {path};
        tools().backup_action()->trigger();
        poll.stop();
        QVERIFY(cancelled);
        QCOMPARE(m_session->answers().errors,
                 QStringList{"Operazione interrotta dall'operatore tra una richiesta e l'altra."});
        QVERIFY(!QFile::exists(path));
        // The table read in progress ran to its end; no other request of the backup started after it.
        QVERIFY(m_session->frames_of(sim::FrameKind::ReadTable).size() == 1);
        QVERIFY(m_session->frames_of(sim::FrameKind::ReadSms).empty());
        QVERIFY(m_session->controller().flags().empty());
        // Nothing more: the window was left as it was.
        QVERIFY(m_session->wait_request_done());
        QCOMPARE(int(requests_seen()), requests_at_cancel);
    }
};

QTEST_MAIN(TestE2eTools)
#include "test_e2e_tools.moc"
