// Writing a whole file when the disk is full, the name is a link, a device, a FIFO, a folder or a socket.
#include "core/file_io.h"
#include "tests/support/full_disk.h"
#include "tests/support/test_files.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Some 3 KB, as a backup of a small controller: more than a file may grow to under FullDisk's fallback.
const QByteArray kOld = QByteArray("old backup\n").repeated(300);
// It has the same length as kOld but different text, so reading a file back shows which of the two
// survived.
const QByteArray kNew = QByteArray("new backup\n").repeated(300);

// lstat reports a symbolic link as itself rather than its target. Any path that cannot be
// examined, including one that does not exist, gives 0.
mode_t kind_of(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & S_IFMT;
}

// Hidden and system entries are included and sorted by name, so any extra file or node a write
// leaves behind shows up in the comparisons.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System,
                                  QDir::Name);
}

} // namespace

class TestFileWrite : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each slot gets a new temporary folder, which cleanup removes, so files, links, fifos and
    // nodes made by one slot never reach the next.
    void init() {
        m_dir.emplace();
        QVERIFY(m_dir->isValid());
    }
    void cleanup() { m_dir.reset(); }

    // The old file stays whole and the failure is reported, whichever way the disk runs out.
    void full_disk_keeps_the_old_file() {
        const QString folder = m_dir->filePath(QStringLiteral("disk"));
        FullDisk disk(folder);
        const QString path = folder + QStringLiteral("/backup.json");
        QVERIFY(write_file(path, kOld));
        QVERIFY(disk.fill());
        const FileWrite written = write_whole_file(path, kNew);
        // The write must report Failed with the system's text, and reading the path afterwards
        // must still give kOld.
        QCOMPARE(int(written.status), int(FileWrite::Status::Failed));
        QVERIFY(!written.system_text.isEmpty());
        QCOMPARE(read_file(path), kOld);
        QStringList expected{QStringLiteral("backup.json")};
        // The filler entry is expected only when FullDisk reports that it mounted its own
        // filesystem.
        if (disk.mounted())
            expected << QStringLiteral("filler");
        QCOMPARE(entries(folder), expected); // no temporary file left behind
    }

    void small_write_on_a_full_disk_is_reported() {
        // A few bytes fit in any buffer; they must still be known to be on the disk before "written".
        const QString folder = m_dir->filePath(QStringLiteral("disk"));
        FullDisk disk(folder);
        if (!disk.mounted())
            QSKIP("no tmpfs can be mounted here; a file-size limit does not stop a write this small");
        const QString path = folder + QStringLiteral("/t.txt");
        QVERIFY(write_file(path, "old"));
        QVERIFY(disk.fill());
        QCOMPARE(int(write_whole_file(path, "new").status), int(FileWrite::Status::Failed));
        QCOMPARE(read_file(path), QByteArray("old"));
    }

    void links_data() {
        QTest::addColumn<int>("rule");
        QTest::addColumn<bool>("target_written");
        QTest::newRow("name the user gave: the link's file is written") << int(LinkRule::WriteTarget) << true;
        QTest::newRow("name the program picked: the link is replaced") << int(LinkRule::ReplaceLink) << false;
    }
    void links() {
        QFETCH(int, rule);
        QFETCH(bool, target_written);
        const QString victim = m_dir->filePath(QStringLiteral("elsewhere/victim.conf"));
        QVERIFY(QDir().mkpath(QFileInfo(victim).path()));
        QVERIFY(write_file(victim, kOld));
        QVERIFY(QFile::setPermissions(victim, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        const QString name = m_dir->filePath(QStringLiteral("APRO.TRC"));
        // The target is relative to the link's folder, so it resolves to elsewhere/victim.conf
        // inside the test folder.
        QVERIFY(QFile::link(QStringLiteral("elsewhere/victim.conf"), name)); // relative, as planted
        // With WriteTarget the bytes go through the link into victim.conf and the link stays. With
        // ReplaceLink, victim.conf keeps kOld and a regular file takes the link's place. Either
        // way the name reads back kNew.
        QCOMPARE(write_whole_file(name, kNew, WriteRules{LinkRule(rule), false}), FileWrite{});
        QCOMPARE(read_file(victim), target_written ? kNew : kOld);
        QCOMPARE(kind_of(name), target_written ? mode_t(S_IFLNK) : mode_t(S_IFREG));
        QCOMPARE(read_file(name), kNew);
        // The file written keeps the victim's permissions; the replacement of a link is a new file.
        QCOMPARE(QFileInfo(victim).permissions() & QFileDevice::ReadOther, QFileDevice::Permissions());
        // Neither folder may hold anything beyond what the slot made, so no temporary file
        // survives the write.
        QCOMPARE(entries(m_dir->path()),
                 (QStringList{QStringLiteral("APRO.TRC"), QStringLiteral("elsewhere")}));
        QCOMPARE(entries(QFileInfo(victim).path()), QStringList{QStringLiteral("victim.conf")});
    }

    // first points to second, which points to made.txt, and made.txt does not exist yet. Writing
    // through first must create made.txt at the end of the chain and leave first a link.
    void link_chain_to_a_missing_file_makes_it() {
        const QString target = m_dir->filePath(QStringLiteral("made.txt"));
        QVERIFY(QFile::link(target, m_dir->filePath(QStringLiteral("second"))));
        QVERIFY(
            QFile::link(m_dir->filePath(QStringLiteral("second")), m_dir->filePath(QStringLiteral("first"))));
        QCOMPARE(write_whole_file(m_dir->filePath(QStringLiteral("first")), "made"), FileWrite{});
        QCOMPARE(read_file(target), QByteArray("made"));
        QCOMPARE(kind_of(m_dir->filePath(QStringLiteral("first"))), mode_t(S_IFLNK));
    }

    void replaced_file_keeps_its_permissions() {
        const QString path = m_dir->filePath(QStringLiteral("private.json"));
        QVERIFY(write_file(path, kOld));
        // The 0640 set here must still be present, masked with 07777, after the write, so the
        // replacement takes the old file's mode bits.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0640), 0);
        QCOMPARE(write_whole_file(path, kNew), FileWrite{});
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
        QCOMPARE(read_file(path), kNew);
    }

    // A character device of the test's own is written into, never replaced by a regular file.
    void device_nodes_data() {
        QTest::addColumn<int>("minor");
        QTest::addColumn<int>("status");
        QTest::newRow("null device takes the bytes") << 3 << int(FileWrite::Status::Written);
        QTest::newRow("full device refuses them") << 7 << int(FileWrite::Status::Failed);
    }
    void device_nodes() {
        QFETCH(int, minor);
        QFETCH(int, status);
        const QString node = m_dir->filePath(QStringLiteral("device"));
        // The two rows name these nodes the null and full devices. Making a node needs privileges,
        // so the slot skips when mknod refuses.
        if (::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, unsigned(minor))) != 0)
            QSKIP("no device node can be made here (not root)");
        // Both link rules must handle the node alike: write into it, keep it a character device
        // and create no other entry in the folder.
        for (const LinkRule rule : {LinkRule::WriteTarget, LinkRule::ReplaceLink}) {
            const FileWrite written = write_whole_file(node, kNew, WriteRules{rule, false});
            QCOMPARE(int(written.status), status);
            QCOMPARE(written.system_text.isEmpty(), status == int(FileWrite::Status::Written));
            QCOMPARE(kind_of(node), mode_t(S_IFCHR));
            QCOMPARE(entries(m_dir->path()), QStringList{QStringLiteral("device")});
        }
        // The writability check on an existing device node also reports Written.
        QCOMPARE(int(check_whole_file_writable(node).status), int(FileWrite::Status::Written));
    }

    void fifo_is_written_into() {
        const QString fifo = m_dir->filePath(QStringLiteral("pipe"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // The reader opens without blocking first, so the fifo already has a reader when the write
        // opens it, and the test never waits on its own open.
        const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        QCOMPARE(write_whole_file(fifo, "through the pipe"), FileWrite{});
        QByteArray got(64, '\0');
        // One read suffices because the short text fits in the pipe's buffer and was written
        // before this point.
        const ssize_t n = ::read(reader, got.data(), size_t(got.size()));
        ::close(reader);
        QCOMPARE(got.left(qsizetype(n)), QByteArray("through the pipe"));
        QCOMPARE(kind_of(fifo), mode_t(S_IFIFO));
    }

    void fifo_without_reader_under_the_programs_own_name_fails_at_once() {
        const QString fifo = m_dir->filePath(QStringLiteral("APRO.TRC"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // Nothing has the fifo open for reading. The write is expected to return NotOpened with
        // system text instead of waiting, and the fifo must stay a fifo.
        const FileWrite written = write_whole_file(fifo, kNew, WriteRules{LinkRule::ReplaceLink, true});
        QCOMPARE(int(written.status), int(FileWrite::Status::NotOpened));
        QVERIFY(!written.system_text.isEmpty());
        QCOMPARE(kind_of(fifo), mode_t(S_IFIFO));
    }

    void refused_kinds_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder") << "folder"
                                << "it is a folder";
        QTest::newRow("socket") << "socket"
                                << "it is a socket";
        // A link to a folder is refused with the folder's reason, and the link itself stays a
        // link.
        QTest::newRow("link to a folder") << "link"
                                          << "it is a folder";
    }
    void refused_kinds() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString name = m_dir->filePath(QStringLiteral("thing"));
        mode_t expected_kind = S_IFDIR;
        // The socket stays bound until both calls have run. Closing it afterwards leaves the
        // socket file in place for the kind check.
        int socket = -1;
        if (kind == QStringLiteral("folder")) {
            QVERIFY(QDir().mkdir(name));
        } else if (kind == QStringLiteral("link")) {
            QVERIFY(QDir().mkdir(m_dir->filePath(QStringLiteral("folder"))));
            QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("folder")), name));
            expected_kind = S_IFLNK;
        } else {
            socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
            QVERIFY(socket >= 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray bytes = QFile::encodeName(name);
            // sun_path has a fixed size, so this keeps the qstrcpy below within it. A test folder
            // with a very long path fails here.
            QVERIFY(size_t(bytes.size()) < sizeof(address.sun_path));
            qstrcpy(address.sun_path, bytes.constData());
            QCOMPARE(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
            expected_kind = S_IFSOCK;
        }
        const FileWrite written = write_whole_file(name, kNew);
        const FileWrite checked = check_whole_file_writable(name);
        if (socket >= 0)
            ::close(socket);
        // The write and the check must agree exactly, giving the same status and the same reason
        // text.
        QCOMPARE(written, (FileWrite{FileWrite::Status::NotOpened, reason}));
        QCOMPARE(checked, (FileWrite{FileWrite::Status::NotOpened, reason}));
        QCOMPARE(kind_of(name), expected_kind);
    }

    void check_changes_nothing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<int>("status");
        QTest::newRow("new file") << "new.json" << false << int(FileWrite::Status::Written);
        QTest::newRow("existing file") << "old.json" << true << int(FileWrite::Status::Written);
        QTest::newRow("missing folder") << "no/such/new.json" << false << int(FileWrite::Status::NotOpened);
    }
    // check_whole_file_writable must leave the folder listing as it was and keep an existing
    // file's content. A parent folder that does not exist gives NotOpened with system text.
    void check_changes_nothing() {
        QFETCH(QString, name);
        QFETCH(bool, exists);
        QFETCH(int, status);
        const QString path = m_dir->filePath(name);
        if (exists)
            QVERIFY(write_file(path, kOld));
        const QStringList before = entries(m_dir->path());
        const FileWrite checked = check_whole_file_writable(path);
        QCOMPARE(int(checked.status), status);
        QCOMPARE(checked.system_text.isEmpty(), status == int(FileWrite::Status::Written));
        QCOMPARE(entries(m_dir->path()), before);
        if (exists)
            QCOMPARE(read_file(path), kOld);
    }

private:
    // std::optional lets init build a fresh QTemporaryDir for each slot and lets cleanup destroy
    // it.
    std::optional<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TestFileWrite)
#include "test_file_write.moc"
