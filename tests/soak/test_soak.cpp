#include "core/tipi.h"
#include "link/com_form.h"
#include "tests/e2e/session.h"
#include "window/f_defs_ui.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTest>

#include <chrono>

using sim::FaultMode;

namespace {

// Resident memory of this process in KB.
long resident_kb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    return 0;
}

std::vector<TStrapRow> table_rows() {
    std::vector<TStrapRow> rows;
    for (int r = 1; r <= tank_tables[1].row_count; ++r)
        rows.push_back(tank_tables[1].rows[r]);
    return rows;
}

std::vector<TStrapRow> controller_rows(const sim::ControllerSimulator& controller, int channel) {
    std::vector<TStrapRow> rows;
    for (const sim::SimRow& row : controller.channel(channel).table) {
        if (int(rows.size()) == limits::kTableRows)
            break;
        rows.push_back(TStrapRow{double(row.level), double(row.volume)});
    }
    return rows;
}

// Whether an error box's text is one the program can show here. A sound controller gives none: every line
// is decoded as the reply of the request that asked for it. A faulty one may send a reply that does not
// decode, a table too long, or make the port fail. A configuration write is refused (without a fault in
// force too) while a fault kept the shown channel's configuration from being read.
bool box_fits(const QString& text, bool faulty, bool config_unread) {
    static const QStringList fault_only = {
        QStringLiteral("is not a valid"),          QStringLiteral("The controller sent"),
        QStringLiteral("no longer available"),     QStringLiteral("Failed to put entire block"),
        QStringLiteral("Output buffer too small"), QStringLiteral("too large")};
    static const QStringList unread = {QStringLiteral("non è ancora stata letta"),
                                       QStringLiteral("has not been read from the device yet")};
    if (config_unread)
        for (const QString& part : unread)
            if (text.contains(part))
                return true;
    if (faulty)
        for (const QString& part : fault_only)
            if (text.contains(part))
                return true;
    return false;
}

} // namespace

// Random operator actions against the simulator with its fault modes switched between runs: the window
// comes back after every action, a table read applies all of a table or none of it, memory stays bounded.
class TestSoak : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void random_operator_day() {
        const quint32 seed = qEnvironmentVariableIsSet("TANKDEF_SOAK_SEED")
                                 ? qgetenv("TANKDEF_SOAK_SEED").toUInt()
                                 : QRandomGenerator::global()->generate();
        const int seconds = qEnvironmentVariableIsSet("TANKDEF_SOAK_SECONDS")
                                ? qEnvironmentVariableIntValue("TANKDEF_SOAK_SECONDS")
                                : 170;
        std::printf("soak: seed %u (TANKDEF_SOAK_SEED), %d s (TANKDEF_SOAK_SECONDS)\n", seed, seconds);
        std::fflush(stdout);
        QRandomGenerator random(seed);

        Session session;
        session.start_program();
        QVERIFY(session.wait_connected());
        Ui::Tdefs& ui = session.ui();
        const QString import_file = session.folder() + QStringLiteral("/import.txt");
        {
            QFile file(import_file);
            QVERIFY(file.open(QIODevice::WriteOnly));
            for (int r = 1; r <= 25; ++r)
                file.write(QByteArray::number(r * 7) + ";" + QByteArray::number(r * 70) + "\r\n");
        }

        const std::vector<FaultMode> faults = {
            FaultMode::None,  FaultMode::None,     FaultMode::Silent,    FaultMode::Garbage,
            FaultMode::Split, FaultMode::Overlong, FaultMode::WrongKind, FaultMode::SilentFollowup};
        FaultMode fault = FaultMode::None;
        FaultMode previous_fault = FaultMode::None;
        int actions = 0;
        int fault_switches = 0;
        int boxes = 0;
        long rss_start = 0;
        // Whether the shown channel's configuration may be unread since a faulty controller last had a say.
        bool config_unread = false;
        QObject::connect(cf, &Tcf::finished, cf, [&](const RequestResult& result) {
            if (result.request.kind == DeviceRequest::ReadConfig && result.shown)
                config_unread = false;
        });
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (actions % 12 == 0) {
                previous_fault = fault;
                fault = faults[random.bounded(int(faults.size()))];
                session.controller().set_fault(fault);
                ++fault_switches;
            }
            const std::vector<TStrapRow> before = table_rows();
            const int errors_before =
                int(session.answers().errors.size() + session.answers().messages.size());
            if (fault != FaultMode::None)
                config_unread = true;
            const bool unread_at_action = config_unread;
            const int action = random.bounded(9);
            bool table_read = false;
            switch (action) {
            case 0:
                if (ui.d9->count() > 1)
                    Session::choose(ui.d9, random.bounded(ui.d9->count()));
                break;
            case 1:
                (random.bounded(2) == 0 ? ui.rl_0 : ui.rl_1)->click();
                break;
            case 2:
                ui.butt1->click();
                break;
            case 3:
                ui.butt9->click();
                table_read = true;
                break;
            case 4:
                ui.butt10->click();
                break;
            case 5:
                session.answers().confirms.push_back(true);
                session.answers().open_answers.push_back(import_file);
                ui.butt11->click();
                break;
            case 6:
                ui.btn_tel1->click();
                break;
            case 7:
                ui.btn_tel2->click();
                break;
            default:
                QTest::keyClicks(ui.Memo1, QStringLiteral("ab"));
                break;
            }
            ++actions;
            session.answers().confirms.clear();
            session.answers().open_answers.clear();
            // The request runs to its end (a silent controller never ends it), then the window is usable
            // again: the panels come back at the latest with the reply timer.
            [[maybe_unused]] const bool ended = QTest::qWaitFor([] { return Session::line_idle(); }, 3000);
            QVERIFY2(
                QTest::qWaitFor([&] { return ui.Panel4->isEnabled() && ui.Panel2->isEnabled(); }, 30000),
                qPrintable(QStringLiteral("action %1 under %2").arg(action).arg(sim::fault_name(fault))));
            // The grid shows the table whole, whatever arrived.
            QCOMPARE(ui.grid1->model()->rowCount(), tank_tables[1].row_count);
            if (table_read && ended && fault == FaultMode::None && previous_fault == FaultMode::None) {
                // From a sound controller a read takes its table whole.
                const std::vector<TStrapRow> after = table_rows();
                QVERIFY2(
                    after == controller_rows(session.controller(), ui.d9->currentIndex() + 1),
                    qPrintable(
                        QStringLiteral("half-applied table: %1 rows before, %2 after, %3 at the "
                                       "controller")
                            .arg(before.size())
                            .arg(after.size())
                            .arg(controller_rows(session.controller(), ui.d9->currentIndex() + 1).size())));
            }
            const int shown = int(session.answers().errors.size() + session.answers().messages.size());
            if (shown > errors_before) {
                boxes += shown - errors_before;
                QStringList all = session.answers().errors + session.answers().messages;
                for (const QString& text : all.mid(errors_before))
                    QVERIFY2(box_fits(text, fault != FaultMode::None || previous_fault != FaultMode::None,
                                      unread_at_action),
                             qPrintable(QStringLiteral("under %1: %2").arg(sim::fault_name(fault), text)));
            }
            if (actions == 10)
                rss_start = resident_kb();
        }
        const long rss_end = resident_kb();
        std::printf("soak: %d actions, %d fault switches, %d boxes, resident memory %ld KB -> %ld KB\n",
                    actions, fault_switches, boxes, rss_start, rss_end);
        QVERIFY(actions > 10);
        QVERIFY2(rss_end - rss_start < 20 * 1024, "resident memory grew by 20 MB or more");
    }
};

QTEST_MAIN(TestSoak)
#include "test_soak.moc"
