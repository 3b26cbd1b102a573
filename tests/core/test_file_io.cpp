// Reading a file with a size cap and writing one whole, as profiles and table files are.
#include "core/file_io.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The cap is small enough that rows can build files exactly at the limit and one byte over it.
constexpr qint64 kCap = 16;

// A failing QVERIFY or QCOMPARE here records the failure and returns from this helper only, so the
// calling slot carries on to its own checks.
void make_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestFileIo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Only a.txt is created with the row's content. "." names the temporary folder itself, and
    // missing.txt is never created.
    void read_data() {
        QTest::addColumn<QString>("name"); // in the test's folder, or an absolute path
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("bytes");
        using S = FileRead::Status;
        QTest::newRow("small file") << "a.txt" << QByteArray("1\t10\r\n") << int(S::Read)
                                    << QByteArray("1\t10\r\n");
        QTest::newRow("empty file") << "a.txt" << QByteArray() << int(S::Read) << QByteArray();
        // Exactly kCap bytes are read in full, while kCap + 1 give TooLarge with no bytes, so the
        // cap is inclusive.
        QTest::newRow("exactly the cap")
            << "a.txt" << QByteArray(kCap, 'x') << int(S::Read) << QByteArray(kCap, 'x');
        QTest::newRow("one byte over")
            << "a.txt" << QByteArray(kCap + 1, 'x') << int(S::TooLarge) << QByteArray();
        QTest::newRow("folder") << "." << QByteArray() << int(S::Folder) << QByteArray();
        QTest::newRow("missing") << "missing.txt" << QByteArray() << int(S::NotOpened) << QByteArray();
        // A device that never ends: read one byte past the cap and no further.
        QTest::newRow("endless device") << "/dev/zero" << QByteArray() << int(S::TooLarge) << QByteArray();
    }
    void read() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(int, status);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A name starting with a slash, such as /dev/zero, is used as an absolute path. Every
        // other name is placed in the fresh temporary folder.
        const QString path = name.startsWith(u'/') ? name : dir.filePath(name);
        if (name == QStringLiteral("a.txt"))
            make_file(path, content);
        const FileRead read = read_capped_file(path, kCap);
        QCOMPARE(int(read.status), status);
        QCOMPARE(read.bytes, bytes);
        // System text is expected only when opening failed. A folder, an oversize file and a
        // successful read all leave it empty.
        QCOMPARE(read.system_text.isEmpty(), status != int(FileRead::Status::NotOpened));
    }

    void write_replaces_the_file_whole() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("t.txt"));
        make_file(path, "old");
        QCOMPARE(write_whole_file(path, "new text"), FileWrite{});
        QCOMPARE(read_capped_file(path, kCap).bytes, QByteArray("new text"));
        // Exactly one file must remain after "old" is replaced by "new text", so the write leaves
        // no side file behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("t.txt")});
    }

    void write_that_cannot_start_leaves_nothing() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("no/such/folder/t.txt"));
        const FileWrite written = write_whole_file(path, "text");
        QCOMPARE(int(written.status), int(FileWrite::Status::NotOpened));
        QVERIFY(!written.system_text.isEmpty());
        QVERIFY(!QFile::exists(path));
    }

    void write_over_a_folder_keeps_it() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("folder"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        QVERIFY(write_whole_file(path, "text").status != FileWrite::Status::Written);
        QVERIFY(QFileInfo(path).isDir());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestFileIo)
#include "test_file_io.moc"
