// The files tankdef-cli writes whole (a full disk, a planted link, devices as output names), and a table
// file whose level of 65000 would end the table on the controller.

#include "sim/controller.h"
#include "tests/cli/cli_run.h"
#include "tests/support/full_disk.h"
#include "tests/support/test_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace sim;

namespace {

mode_t kind_of(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & S_IFMT;
}

} // namespace

class TestCliFiles : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ControllerSimulator> m_sim;
    QString m_port;

    // The program on the simulator, in the test's folder; `file_size_limit` (bytes, 0 none) is set for it
    // alone, with SIGXFSZ ignored, where no small disk can be mounted.
    Run cli(const QStringList& arguments, rlim_t file_size_limit = 0) {
        QProcess process;
        process.setWorkingDirectory(m_dir->path());
        if (file_size_limit > 0) {
            process.setChildProcessModifier([file_size_limit] {
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit limit{};
                ::getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = file_size_limit;
                ::setrlimit(RLIMIT_FSIZE, &limit);
            });
        }
        process.start(kProgram, QStringList{"--port", m_port} + arguments);
        return finish(process);
    }

private Q_SLOTS:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        SimOptions options;
        options.link_path = m_dir->filePath(QStringLiteral("controller.tty"));
        m_port = options.link_path;
        m_sim = std::make_unique<ControllerSimulator>(options);
        m_sim->start();
    }
    void cleanup() {
        m_sim->stop();
        m_sim.reset();
        m_dir.reset();
    }

    // A backup that cannot be saved whole leaves the old one as it was and says so, with a failing status.
    void backup_onto_a_full_disk_keeps_the_old_file() {
        const QString folder = m_dir->filePath(QStringLiteral("disk"));
        const QString old_file = folder + QStringLiteral("/old.json");
        const QByteArray old_backup = QByteArray("{\"an\": \"earlier backup\"}\n").repeated(120); // some 3 KB
        FullDisk disk(folder);
        QVERIFY(write_file(old_file, old_backup));
        rlim_t limit = 0;
        if (disk.mounted())
            QVERIFY(disk.fill());
        else
            limit = FullDisk::kSizeLimit; // for the program alone: the simulator writes files of its own
        const Run run = cli({"backup", "-o", old_file}, limit);
        QVERIFY2(run.status != 0, qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("was not written")), qPrintable(run.err));
        QVERIFY(!run.out.contains("Saved"));
        QCOMPARE(read_file(old_file), old_backup);
        QStringList expected{QStringLiteral("old.json")};
        if (disk.mounted())
            expected.prepend(QStringLiteral("filler"));
        QCOMPARE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden, QDir::Name),
                 expected);
    }

    // APRO.TRC, which the program names itself, replaces a link planted under that name.
    void planted_trace_link_is_replaced_not_followed() {
        const QString victim = m_dir->filePath(QStringLiteral("private/victim.conf"));
        QVERIFY(QDir().mkpath(QFileInfo(victim).path()));
        QVERIFY(write_file(victim, "secret=1\n"));
        QVERIFY(QFile::link(victim, m_dir->filePath(QStringLiteral("APRO.TRC"))));
        const Run run = cli({"identify"});
        QCOMPARE(run.status, 0);
        QCOMPARE(read_file(victim), QByteArray("secret=1\n"));
        const QString trace = m_dir->filePath(QStringLiteral("APRO.TRC"));
        QCOMPARE(kind_of(trace), mode_t(S_IFREG));
        QVERIFY(read_file(trace).startsWith("Transmit: \r\n$"));
    }

    // A trace file the user names may be a link: the file it leads to is written.
    void named_trace_link_is_followed() {
        const QString target = m_dir->filePath(QStringLiteral("traces/today.trc"));
        QVERIFY(QDir().mkpath(QFileInfo(target).path()));
        QVERIFY(write_file(target, "old trace"));
        const QString link = m_dir->filePath(QStringLiteral("latest.trc"));
        QVERIFY(QFile::link(target, link));
        const Run run = cli({"--trace", link, "identify"});
        QCOMPARE(run.status, 0);
        QCOMPARE(kind_of(link), mode_t(S_IFLNK));
        QVERIFY(read_file(target).startsWith("Transmit: \r\n$"));
    }

    // Devices are written into and stay devices: a null device takes the trace, a full one fails the run.
    void trace_onto_device_nodes_data() {
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("status");
        QTest::newRow("null device") << 3 << 0;
        QTest::newRow("full device") << 7 << 2;
    }
    void trace_onto_device_nodes() {
        QFETCH(int, minor);
        QFETCH(int, status);
        const QString node = m_dir->filePath(QStringLiteral("device"));
        if (::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, unsigned(minor))) != 0)
            QSKIP("no device node can be made here (not root)");
        const Run run = cli({"--trace", node, "identify"});
        QCOMPARE(run.status, status);
        QCOMPARE(run.err.contains(QStringLiteral("Cannot write the trace file")), status != 0);
        QCOMPARE(kind_of(node), mode_t(S_IFCHR));
    }

    // -o /dev/stdout goes on working: the backup arrives on standard output, a pipe here.
    void backup_to_standard_output() {
        const Run run = cli({"backup", "--no-tables", "-o", "/dev/stdout"});
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.startsWith("{"), qPrintable(run.out.left(200)));
        QCOMPARE(kind_of(QStringLiteral("/dev/null")), mode_t(S_IFCHR));
    }

    // A line beginning "65000" ends the table on the controller: such a row is refused, nothing is sent.
    void table_with_a_level_of_65000_is_not_written_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("lenient");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("named");
        // The strict reader names the file's line; read by the window's rules, the table's row is named.
        QTest::newRow("level 65000 in row 5")
            << 65000 << false << 2 << QStringLiteral("line 5 \"65000;00050\"");
        QTest::newRow("level 65000 in row 5, lenient")
            << 65000 << true << 2 << QStringLiteral("row 5 has a level of 65000");
        QTest::newRow("level 64999 in row 5") << 64999 << false << 0 << QString();
    }
    void table_with_a_level_of_65000_is_not_written() {
        QFETCH(int, level);
        QFETCH(bool, lenient);
        QFETCH(int, status);
        QFETCH(QString, named);
        QByteArray text;
        for (int row = 1; row <= 10; ++row)
            text += QByteArray::number(row == 5 ? level : row * 100).rightJustified(5, '0') + ';' +
                    QByteArray::number(row * 10 + (row == 9 ? 65000 - 90 : 0)).rightJustified(5, '0') +
                    "\r\n"; // row 9 holds a volume of 65000, which passes
        const QString file = m_dir->filePath(QStringLiteral("table.txt"));
        QVERIFY(write_file(file, text));
        QStringList arguments{"table", "write", "1", file};
        if (lenient)
            arguments << QStringLiteral("--lenient");
        const Run run = cli(arguments);
        QCOMPARE(run.status, status);
        if (status != 0) {
            QVERIFY2(run.err.contains(named), qPrintable(run.err));
            QCOMPARE(m_sim->frames().size(), size_t(0));
        } else {
            QCOMPARE(m_sim->channel(1).table.size(), size_t(10));
        }
    }

    void backup_into_a_folder_is_refused() {
        QVERIFY(QDir().mkdir(m_dir->filePath(QStringLiteral("folder"))));
        const Run run = cli({"backup", "-o", m_dir->filePath(QStringLiteral("folder"))});
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains(QStringLiteral("it is a folder")), qPrintable(run.err));
        QCOMPARE(m_sim->frames().size(), size_t(0)); // refused before anything was sent
    }
};

QTEST_GUILESS_MAIN(TestCliFiles)
#include "test_cli_files.moc"
