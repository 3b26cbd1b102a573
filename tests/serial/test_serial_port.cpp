// The port over a real pseudo-terminal: line settings, paced writes, announcements and reads, the trace
// file of a real open period, refusals, the chooser's "OK", and a device that vanishes while open.
#include "core/errors.h"
#include "link/com_form.h"
#include "link/serial_port.h"
#include "sim/pty.h"
#include "tests/support/test_files.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The exact text raised when a COM number or path names nothing that exists; compared verbatim,
// with no path filled in.
const QString kBadId = QStringLiteral("ie_BadId - Specified comport doesn't exist");
// The exact text raised when the device is already held, whether by another port of this process,
// through another name, or by another program's flock.
const QString kHeld = QStringLiteral("ie_Open - device already open");

// Builds the environment variable that names COM `number`'s device, for example 41 gives
// "TANKDEF_COM41"; Line sets it so the port finds the pseudo-terminal under that number.
QByteArray com_variable(int number) {
    return QStringLiteral("TANKDEF_COM%1").arg(number).toLatin1();
}

// A pseudo-terminal that COM `number` names for the length of a test.
struct Line {
    // `pty` is declared first, so it exists before the body points the variable at its device
    // path.
    explicit Line(int n) : number(n) { point(pty.device_path()); }
    // Clears the variable so a later test cannot open a stale path; the members are destroyed
    // after this body, so the pseudo-terminal closes only after the name is gone.
    ~Line() { qunsetenv(com_variable(number).constData()); }
    // Replaces where COM `number` points, for example at a symbolic link instead of the device
    // itself.
    void point(const QString& name) { qputenv(com_variable(number).constData(), QFile::encodeName(name)); }

    PseudoTerminal pty;
    int number;
};

// The descriptor this process holds on `device`, or -1: the line settings are read back from the system.
int descriptor_of(const QString& device) {
    // Each entry of /proc/self/fd is a symbolic link named by a descriptor number; System is added
    // to Files so entries whose targets are devices are listed too.
    const QFileInfoList fds = QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files);
    for (const QFileInfo& fd : fds) {
        // An exact match against the device path: a descriptor opened through a symbolic link
        // still resolves to the device, while a link path passed as `device` would never match.
        if (fd.symLinkTarget() == device)
            return fd.fileName().toInt();
    }
    // -1 lets a test prove that a close really released the device.
    return -1;
}

// CPU time of the whole process, all threads included, to catch a loop that spins after the device
// is gone.
double process_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    // Seconds and nanoseconds joined, for example 1 s and 250000000 ns give 1.25.
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// What a data-available handler sees: each event's Count and the bytes it took with ReadChar. `policy`
// says how many of the announced bytes to take; by default all of them, as the receive path does.
struct Receiver {
    using Policy = std::function<int(int count)>;
    // `context` is the receiving object, so the connection ends when the Receiver is destroyed;
    // tests declare the port first, so the port outlives the captured reference.
    explicit Receiver(ComPort& port, Policy policy = {}) {
        QObject::connect(&port, &ComPort::TriggerAvail, &context, [this, &port, policy](quint16 count) {
            counts << count;
            // A mismatch is only recorded; the tests compare `errors` with an empty list once the
            // handler has returned.
            if (count != port.Count())
                errors << QStringLiteral("Count %1 but %2 waiting").arg(count).arg(port.Count());
            // With no policy every announced byte is taken.
            const int take = policy ? policy(count) : int(count);
            // ReadChar throws on an empty buffer; catching here keeps the exception out of the
            // signal delivery and puts its text in `errors`.
            try {
                for (int i = 0; i < take; ++i)
                    data += char(port.ReadChar());
            } catch (const TankdefError& error) {
                errors << error.text();
            }
        });
    }
    // Owner of the connection; its lifetime bounds the handler's.
    QObject context;
    // The Count of every announcement, in order; tests check that none is zero or above the buffer
    // size, and how many events came.
    QList<int> counts;
    // All bytes taken, in arrival order, for comparison with what the far end wrote.
    QByteArray data;
    // Count mismatches and texts of caught errors; a correct run leaves it empty.
    QStringList errors;
};

// Bytes that do not repeat every 256: the `i / 256` term shifts each block, so a lost or doubled
// block shows. For example i = 257 gives (1799 + 1) & 0xFF = 8, while i = 1 gives 7.
QByteArray pattern(int size) {
    QByteArray bytes(size, 0);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 256) & 0xFF);
    return bytes;
}

} // namespace

// Each slot opens real pseudo-terminals through ComPort and checks the result from the far end,
// from the descriptor's termios settings, or from the trace file.
class TestSerialPort : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each slot: a fresh temporary folder becomes the current directory, so the
    // relative trace name APRO.TRC lands there.
    void init();
    void cleanup();

    void open_programs_the_fixed_line_settings();
    void baud_on_an_open_port_is_programmed_at_once();
    void written_bytes_reach_the_device();
    void paced_writes_leave_before_the_event_loop_runs();
    void write_larger_than_the_output_queue_is_refused();
    void received_bytes_are_announced_once_in_order_data();
    void received_bytes_are_announced_once_in_order();
    void bytes_a_handler_leaves_come_in_later_events();
    void handler_taking_nothing_is_not_announced_again();
    void no_announcement_runs_inside_write_string();
    void count_never_exceeds_the_receive_buffer();
    void trace_example_through_a_real_port();
    void nothing_moved_leaves_the_old_trace();
    void each_close_replaces_the_trace();
    void close_discards_unread_bytes();
    void held_device_is_refused_data();
    void held_device_is_refused();
    void flock_of_another_program_is_refused();
    void device_paths_data();
    void device_paths();
    void link_reopens_by_path_and_by_number();
    void close_waits_for_the_last_bytes_to_leave();
    void probe_finds_free_and_held_devices();
    void auto_open_on_write_and_read();
    void chooser_ok_opens_the_chosen_port();
    void com_number_change_reopens_an_open_port();
    void vanished_device_closes_the_port_once();
    void write_to_a_vanished_device_is_refused();
    void unwritable_trace_keeps_the_port_open();
    void trace_in_a_folder_the_user_may_not_write_data();
    void trace_in_a_folder_the_user_may_not_write();
    void destroying_an_open_port_writes_the_trace();

private:
    // Recreated for each slot so no trace file carries over from one slot to the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The directory current before `init`, restored by `cleanup`.
    QString m_previous_dir;
};

void TestSerialPort::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_previous_dir = QDir::currentPath();
    QDir::setCurrent(m_dir->path());
}

void TestSerialPort::cleanup() {
    // The old directory is restored before the temporary one is removed, so the folder being
    // deleted is not the current directory.
    QDir::setCurrent(m_previous_dir);
    m_dir.reset();
}

void TestSerialPort::open_programs_the_fixed_line_settings() {
    Line line(41);
    ComPort port;
    port.setComNumber(41);
    port.setBaud(9600);
    QCOMPARE(port.Baud(), 9600);
    // Setting the number and the baud does not open anything: no descriptor exists yet.
    QVERIFY(descriptor_of(line.pty.device_path()) < 0);
    port.setOpen(true);
    QVERIFY(port.Open());

    const int fd = descriptor_of(line.pty.device_path());
    QVERIFY(fd >= 0);
    termios tio{};
    QCOMPARE(tcgetattr(fd, &tio), 0);
    // Both directions at 9600, eight data bits, no parity, one stop bit, and neither hardware nor
    // software flow control.
    QCOMPARE(cfgetospeed(&tio), speed_t(B9600));
    QCOMPARE(cfgetispeed(&tio), speed_t(B9600));
    QCOMPARE(tio.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(tio.c_cflag & PARENB, tcflag_t(0));
    QCOMPARE(tio.c_cflag & CSTOPB, tcflag_t(0));
    QCOMPARE(tio.c_cflag & CRTSCTS, tcflag_t(0));
    QCOMPARE(tio.c_iflag & (IXON | IXOFF), tcflag_t(0));
    // Binary: no translation of carriage returns or line feeds on the way in or out.
    QCOMPARE(tio.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP), tcflag_t(0));
    // Non-canonical without echo: bytes are delivered as they come rather than by line, and
    // nothing is sent back to the far end.
    QCOMPARE(tio.c_lflag & (ICANON | ECHO), tcflag_t(0));

    port.setOpen(true); // the value it has: nothing happens
    QVERIFY(port.Open());
    port.setOpen(false);
    QVERIFY(!port.Open());
    // Closing releases the descriptor, not merely the flag.
    QCOMPARE(descriptor_of(line.pty.device_path()), -1);
    // Closing a closed port is also a no-op.
    port.setOpen(false);
    QVERIFY(!port.Open());
}

void TestSerialPort::baud_on_an_open_port_is_programmed_at_once() {
    Line line(41);
    ComPort port;
    port.setComNumber(41);
    port.setOpen(true);
    const int fd = descriptor_of(line.pty.device_path());
    QVERIFY(fd >= 0);
    termios tio{};
    QCOMPARE(tcgetattr(fd, &tio), 0);
    QCOMPARE(cfgetospeed(&tio), speed_t(B19200)); // the value at creation
    // Changing the baud while open reprograms the same descriptor at once; the next tcgetattr
    // shows it without a reopen.
    port.setBaud(9600);
    QCOMPARE(tcgetattr(fd, &tio), 0);
    QCOMPARE(cfgetospeed(&tio), speed_t(B9600));
    QCOMPARE(port.Baud(), 9600);
}

void TestSerialPort::written_bytes_reach_the_device() {
    Line line(42);
    ComPort port;
    port.setComNumber(42);
    port.setOpen(true);
    // The size is given explicitly because the frame carries a NUL; CR, LF, NUL and 0xFF all must
    // arrive unchanged.
    const QByteArray frame("RB\r\n\x00\xFF", 6);
    port.WriteString(frame);
    QCOMPARE(line.pty.read_exactly(int(frame.size()), 5000), frame);
    port.WriteString(QByteArray()); // nothing to send
    // An empty result shows the empty write put nothing on the line.
    QCOMPARE(line.pty.read_some(50), QByteArray());
}

void TestSerialPort::paced_writes_leave_before_the_event_loop_runs() {
    // The transmitter's pauses take no events: every burst must already be on the line when the caller
    // starts to wait, or all bursts would go out together after the handler returns.
    Line line(42);
    ComPort port;
    port.setComNumber(42);
    port.setOpen(true);
    // 50 bytes: two bursts of 20, then a rest of 10.
    const QByteArray frame("W0001ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefgh\r");
    QByteArray seen;
    for (int i = 0; i < frame.size(); ++i) {
        port.WriteString(frame.mid(i, 1));
        // After bytes 20 and 40, that is i = 19 and i = 39.
        if ((i + 1) % 20 == 0) {
            QThread::msleep(100); // the caller's pause; no event is processed anywhere in this loop
            seen = line.pty.read_exactly(20, 5000);
            // The burst just written, for example i = 19 gives bytes 0 to 19.
            QCOMPARE(seen, frame.mid(i - 19, 20));
            QCOMPARE(line.pty.read_some(0), QByteArray()); // nothing beyond this burst yet
        }
    }
    // 50 % 20 = 10, the final bytes that formed no full burst.
    const int rest = int(frame.size() % 20);
    QCOMPARE(line.pty.read_exactly(rest, 5000), frame.right(rest));
}

void TestSerialPort::write_larger_than_the_output_queue_is_refused() {
    Line line(42);
    ComPort port;
    port.setComNumber(42);
    port.setOpen(true);
    // 4097 bytes, one past 4096, are refused as a whole.
    QCOMPARE(raised_text([&] { port.WriteString(QByteArray(4097, 'x')); }),
             QStringLiteral("Output buffer too small for block"));
    // The refusal is all or nothing: no part of the block reaches the line.
    QCOMPARE(line.pty.read_some(200), QByteArray()); // nothing was queued
    // A refused write leaves the port open and usable.
    QVERIFY(port.Open());
    port.WriteString("ok");
    QCOMPARE(line.pty.read_exactly(2, 5000), QByteArray("ok"));
}

void TestSerialPort::received_bytes_are_announced_once_in_order_data() {
    // Each row is a list of chunks the far end writes one after another.
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::newRow("one line") << QList<QByteArray>{"OK\r\n"};
    QTest::newRow("a line in pieces") << QList<QByteArray>{"O", "K\r", "\n", "NORMALE\r\n"};
    QTest::newRow("bytes of 0x80 and above and NUL")
        << QList<QByteArray>{QByteArray("a\x80\xC8\xFF\x00z", 6), QByteArray("\r", 1)};
}

void TestSerialPort::received_bytes_are_announced_once_in_order() {
    QFETCH(QList<QByteArray>, chunks);
    Line line(43);
    ComPort port;
    port.setComNumber(43);
    port.setOpen(true);
    Receiver receiver(port);
    QByteArray expected;
    for (const QByteArray& chunk : chunks) {
        // Each chunk is awaited before the next is written, so every chunk is announced on its
        // own.
        QVERIFY(line.pty.write_all(chunk));
        expected += chunk;
        QTRY_COMPARE_WITH_TIMEOUT(receiver.data.size(), expected.size(), 5000);
    }
    QTest::qWait(100); // anything announced twice would show up now
    QCOMPARE(receiver.data, expected);
    QCOMPARE(receiver.errors, QStringList());
    // The default policy took everything, so nothing is left waiting.
    QCOMPARE(port.Count(), 0);
    for (int count : receiver.counts)
        QVERIFY(count >= 1);
    // Reading past the last byte raises rather than returning a filler value.
    QCOMPARE(raised_text([&] { port.ReadChar(); }), QStringLiteral("Buffer is empty"));
}

void TestSerialPort::bytes_a_handler_leaves_come_in_later_events() {
    Line line(43);
    ComPort port;
    port.setComNumber(43);
    port.setOpen(true);
    // A handler that takes part of the bytes is announced again for the rest without new bytes
    // coming in.
    Receiver receiver(port, [](int count) { return qMin(count, 3); }); // three bytes per event at most
    const QByteArray sent("0123456789ABCDEFGHIJ");
    QVERIFY(line.pty.write_all(sent));
    QTRY_COMPARE_WITH_TIMEOUT(receiver.data, sent, 5000);
    // 20 bytes at three per event need at least ceil(20 / 3) = 7 events; more come if the bytes
    // arrive in pieces.
    QVERIFY(receiver.counts.size() >= 7);
    QCOMPARE(receiver.errors, QStringList());
}

// Bytes a handler leaves where they are are announced again only when new bytes come: the loop does not
// spin on them.
void TestSerialPort::handler_taking_nothing_is_not_announced_again() {
    Line line(43);
    ComPort port;
    port.setComNumber(43);
    port.setOpen(true);
    bool take = false;
    // `take` is captured by reference, so switching it later changes the running handler.
    Receiver receiver(port, [&take](int count) { return take ? count : 0; });
    QVERIFY(line.pty.write_all("abc"));
    // One event with Count 3 for "abc".
    QTRY_COMPARE_WITH_TIMEOUT(receiver.counts.size(), 1, 5000);
    QTest::qWait(200); // a re-announcement would come within a turn of the loop
    QCOMPARE(receiver.counts, QList<int>{3});
    take = true;
    // The new byte brings the next announcement, whose Count is 3 left over plus 1 new.
    QVERIFY(line.pty.write_all("d"));
    QTRY_COMPARE_WITH_TIMEOUT(receiver.data, QByteArray("abcd"), 5000);
    QCOMPARE(receiver.counts, (QList<int>{3, 4}));
    QCOMPARE(receiver.errors, QStringList());
}

void TestSerialPort::no_announcement_runs_inside_write_string() {
    Line line(43);
    ComPort port;
    port.setComNumber(43);
    port.setOpen(true);
    QSignalSpy announced(&port, &ComPort::TriggerAvail);
    QVERIFY(line.pty.write_all("waiting\r"));
    // The bytes wait at the device before anything is written; no event is processed meanwhile.
    QDeadlineTimer deadline(5000);
    // 8 is the length of "waiting\r"; the loop sleeps without processing events, so the port
    // cannot see these bytes yet.
    while (line.pty.pending_output() < 8 && !deadline.hasExpired())
        QThread::msleep(1);
    QCOMPARE(line.pty.pending_output(), 8);
    // Range-for over a QByteArray visits its 3 characters and no terminating NUL.
    for (char c : QByteArray("$N\r"))
        port.WriteString(QByteArray(1, c));
    // Even with input waiting, the writes ran no handler: announcements come only from the event
    // loop.
    QCOMPARE(announced.count(), 0);
    QCOMPARE(line.pty.read_exactly(3, 5000), QByteArray("$N\r"));
    // QTRY runs the event loop, and the waiting bytes are announced then.
    QTRY_VERIFY_WITH_TIMEOUT(announced.count() >= 1, 5000);
}

void TestSerialPort::count_never_exceeds_the_receive_buffer() {
    Line line(44);
    ComPort port;
    port.setComNumber(44);
    port.setOpen(true);
    port.WriteString("AB"); // sent first: the ring drops it once 10000 later bytes came in
    QCOMPARE(line.pty.read_exactly(2, 5000), QByteArray("AB"));
    // The handler leaves the bytes waiting until the receive buffer is full, then takes everything.
    bool taking = false;
    // Leaves everything waiting until an announcement reaches 8192, then takes every byte from
    // then on; `taking` stays true once set.
    Receiver receiver(port, [&taking](int count) {
        taking = taking || count >= 8192;
        return taking ? count : 0;
    });
    // 10050 bytes overflow both the 8192-byte receive buffer and the 10000-entry trace.
    const QByteArray sent = pattern(10050);
    QVERIFY(line.pty.write_all(sent));
    QTRY_COMPARE_WITH_TIMEOUT(receiver.data.size(), sent.size(), 10000);
    QCOMPARE(receiver.data, sent);
    QCOMPARE(receiver.errors, QStringList());
    for (int count : receiver.counts)
        QVERIFY2(count >= 1 && count <= 8192, qPrintable(QString::number(count)));
    // The buffer filled exactly to 8192 at least once.
    QVERIFY(receiver.counts.contains(8192));
    port.setOpen(false);

    // The trace keeps the last 10000 entries: "AB" and the first 50 received bytes are dropped.
    std::vector<TraceEntry> last;
    for (char byte : sent.right(10000))
        last.push_back(TraceEntry{'R', quint8(byte)});
    QCOMPARE(read_file(QStringLiteral("APRO.TRC")), format_trace(last));
}

void TestSerialPort::trace_example_through_a_real_port() {
    Line line(45);
    ComPort port;
    port.setComNumber(45);
    port.setOpen(true);
    Receiver receiver(port);
    // One byte per call, to show that the trace joins separate writes in the same direction.
    for (char c : QByteArray("AB\r"))
        port.WriteString(QByteArray(1, c));
    QCOMPARE(line.pty.read_exactly(3, 5000), QByteArray("AB\r"));
    QVERIFY(line.pty.write_all("OK\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(receiver.data, QByteArray("OK\r\n"), 5000);
    port.setOpen(false);
    // A block per direction with a header, separated by an empty line; CR and LF are shown as
    // bracketed hexadecimal.
    QCOMPARE(read_file(QStringLiteral("APRO.TRC")),
             QByteArray("Transmit: \r\nAB[0D]\r\n\r\nReceive: \r\nOK[0D][0A]"));
}

void TestSerialPort::nothing_moved_leaves_the_old_trace() {
    Line line(45);
    // A file from an earlier period that must survive a period with no traffic.
    QVERIFY(write_file(QStringLiteral("APRO.TRC"), "earlier period"));
    ComPort port;
    port.setComNumber(45);
    port.setOpen(true);
    port.WriteString(QByteArray()); // moves nothing
    port.setOpen(false);
    QCOMPARE(read_file(QStringLiteral("APRO.TRC")), QByteArray("earlier period"));
}

void TestSerialPort::each_close_replaces_the_trace() {
    Line line(45);
    ComPort port;
    port.setComNumber(45);
    port.setOpen(true);
    // Each period's trace overwrites the file rather than appending to it.
    port.WriteString("first");
    port.setOpen(false);
    QCOMPARE(read_file(QStringLiteral("APRO.TRC")), QByteArray("Transmit: \r\nfirst"));
    port.setOpen(true);
    port.WriteString("2");
    port.setOpen(false);
    QCOMPARE(read_file(QStringLiteral("APRO.TRC")), QByteArray("Transmit: \r\n2"));
    port.setOpen(true); // a period without traffic keeps the last file
    port.setOpen(false);
    QCOMPARE(read_file(QStringLiteral("APRO.TRC")), QByteArray("Transmit: \r\n2"));
    // A different trace name goes elsewhere and leaves APRO.TRC alone.
    port.setTraceName(m_dir->filePath(QStringLiteral("other.trc")));
    port.setOpen(true);
    port.WriteString("3");
    port.setOpen(false);
    QCOMPARE(read_file(m_dir->filePath(QStringLiteral("other.trc"))), QByteArray("Transmit: \r\n3"));
    QCOMPARE(read_file(QStringLiteral("APRO.TRC")), QByteArray("Transmit: \r\n2"));
}

void TestSerialPort::close_discards_unread_bytes() {
    Line line(46);
    ComPort port;
    port.setComNumber(46);
    port.setOpen(true);
    QSignalSpy announced(&port, &ComPort::TriggerAvail);
    QVERIFY(line.pty.write_all("stale"));
    // No handler is connected, so the bytes stay counted and unread.
    QTRY_COMPARE_WITH_TIMEOUT(port.Count(), 5, 5000); // nobody takes them
    port.setOpen(false);
    // Closing empties the receive buffer.
    QCOMPARE(port.Count(), 0);
    port.setOpen(true);
    QCOMPARE(port.Count(), 0);
    QCOMPARE(raised_text([&] { port.ReadChar(); }), QStringLiteral("Buffer is empty"));
    const int before = int(announced.count());
    QTest::qWait(200);
    // Reopening announces nothing left from before the close.
    QCOMPARE(int(announced.count()), before); // nothing of the old period is announced again
    QVERIFY(line.pty.write_all("new"));
    QTRY_COMPARE_WITH_TIMEOUT(port.Count(), 3, 5000);
    // The first byte of the new period is from "new", not "stale".
    QCOMPARE(char(port.ReadChar()), 'n');
}

void TestSerialPort::held_device_is_refused_data() {
    QTest::addColumn<bool>("second_link");
    // COM47 and COM48 name the very same symbolic link.
    QTest::newRow("same name") << false;
    // COM48 goes through a second link, so only the device, not the path, is shared.
    QTest::newRow("another symbolic link to the same device") << true;
}

void TestSerialPort::held_device_is_refused() {
    QFETCH(bool, second_link);
    Line first(47);
    // COM47 is moved from the device path to the link, so the holder opens through it.
    first.pty.make_link(m_dir->filePath(QStringLiteral("links/first")));
    first.point(first.pty.link_path());
    // By default both numbers name the same link.
    QString second_name = first.pty.link_path();
    if (second_link) {
        second_name = m_dir->filePath(QStringLiteral("links/second"));
        QVERIFY(QFile::link(first.pty.device_path(), second_name));
    }
    // Set by hand because no Line owns COM48; cleared at the end.
    qputenv("TANKDEF_COM48", QFile::encodeName(second_name));

    ComPort holder;
    holder.setComNumber(47);
    holder.setOpen(true);
    ComPort other;
    other.setComNumber(48);
    // Refused although the name differs from the holder's: the check goes by the device.
    QCOMPARE(raised_text([&] { other.setOpen(true); }), kHeld);
    QVERIFY(!other.Open());
    // A write on a closed port tries to open it and meets the same refusal.
    QCOMPARE(raised_text([&] { other.WriteString("x"); }), kHeld);
    QVERIFY(!other.Open());

    // The holder is not disturbed, and once it lets go the other one gets the device.
    holder.WriteString("h");
    // The refused attempts did not take the device from the holder or disturb its writes.
    QCOMPARE(first.pty.read_exactly(1, 5000), QByteArray("h"));
    holder.setOpen(false);
    other.setOpen(true);
    QVERIFY(other.Open());
    other.setOpen(false);
    qunsetenv("TANKDEF_COM48");
}

void TestSerialPort::flock_of_another_program_is_refused() {
    // Root, as CI runs, is not bound by TIOCEXCL, and a program that only flocks takes no Qt lock file:
    // the flock alone must keep the line for its holder.
    Line line(45);
    const QByteArray device = QFile::encodeName(line.pty.device_path());
    // O_NOCTTY keeps this process from gaining the line as its controlling terminal; O_NONBLOCK
    // keeps the open from waiting.
    const int other = ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QVERIFY(other >= 0);
    // An exclusive lock taken without waiting, standing in for another program's hold on the line.
    QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), 0);
    ComPort port;
    port.setComNumber(45);
    // Refused when opened by number.
    QCOMPARE(raised_text([&] { port.setOpen(true); }), kHeld);
    QVERIFY(!port.Open());
    port.setDevicePath(line.pty.device_path());
    // Refused again when the path is given directly.
    QCOMPARE(raised_text([&] { port.setOpen(true); }), kHeld);
    QVERIFY(!port.Open());

    // Once the other lets go, the port opens and holds the lock itself until it closes.
    QCOMPARE(::flock(other, LOCK_UN), 0);
    port.setOpen(true);
    QVERIFY(port.Open());
    // flock locks belong to open file descriptions, so the port's lock blocks this separate
    // description even within one process.
    QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), -1);
    QCOMPARE(errno, EWOULDBLOCK);
    port.setOpen(false);
    // Closing released the port's lock.
    QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
}

void TestSerialPort::device_paths_data() {
    QTest::addColumn<QString>("path"); // "pty": the line's device; "link": a symbolic link to it
    QTest::addColumn<bool>("own_terminal");
    QTest::addColumn<QString>("error"); // null: opens; %1 is the path
    // Expected text once the path is filled in for %1.
    const QString not_a_line = QStringLiteral("\"%1\" is not a serial line");
    QTest::newRow("pseudo-terminal") << QStringLiteral("pty") << false << QString();
    QTest::newRow("link to it") << QStringLiteral("link") << false << QString();
    // The line opens only after becoming this process's standard input.
    QTest::newRow("the program's own terminal") << QStringLiteral("pty") << true << not_a_line;
    QTest::newRow("/dev/null") << QStringLiteral("/dev/null") << false << not_a_line;
    QTest::newRow("/dev/tty") << QStringLiteral("/dev/tty") << false << not_a_line;
    QTest::newRow("/dev/ptmx") << QStringLiteral("/dev/ptmx") << false << not_a_line;
    QTest::newRow("/dev/console") << QStringLiteral("/dev/console") << false << not_a_line;
    QTest::newRow("a folder") << QStringLiteral("/dev") << false << not_a_line;
    QTest::newRow("a plain file") << QStringLiteral("/etc/hostname") << false << not_a_line;
    // A missing path gives kBadId, which carries no path.
    QTest::newRow("nothing there") << QStringLiteral("/dev/no-such-tty") << false << kBadId;
    // A path cut short names nothing that exists.
    QTest::newRow("half typed") << QStringLiteral("/de") << false << kBadId;
}

void TestSerialPort::device_paths() {
    QFETCH(QString, path);
    QFETCH(bool, own_terminal);
    QFETCH(QString, error);
    PseudoTerminal line;
    if (path == QLatin1String("pty")) {
        // The placeholders become real paths created for this row.
        path = line.device_path();
    } else if (path == QLatin1String("link")) {
        line.make_link(m_dir->filePath(QStringLiteral("by-id/adapter")));
        path = line.link_path();
    }
    // The program's own terminal: the line becomes this process's standard input for the open.
    int saved_input = -1;
    if (own_terminal) {
        const int terminal = ::open(QFile::encodeName(line.device_path()).constData(), O_RDWR | O_NOCTTY);
        QVERIFY(terminal >= 0);
        // Standard input is saved so it can be put back after the open attempt.
        saved_input = ::dup(0);
        // The pseudo-terminal is now descriptor 0, so the port sees it as the program's own
        // terminal.
        QVERIFY(::dup2(terminal, 0) == 0);
        ::close(terminal);
    }
    ComPort port;
    port.setComNumber(44); // not used while a path is set
    port.setDevicePath(path);
    const QString raised = raised_text([&] { port.setOpen(true); });
    // Restored before any check: a failing QCOMPARE returns early and would otherwise leave
    // standard input replaced.
    if (own_terminal) {
        ::dup2(saved_input, 0);
        ::close(saved_input);
    }
    if (!error.isNull()) {
        // Rows whose text has %1 get the path filled in; kBadId is compared as it stands.
        QCOMPARE(raised, error.contains(QLatin1String("%1")) ? error.arg(path) : error);
        QVERIFY(!port.Open());
        return;
    }
    QCOMPARE(raised, QString());
    QVERIFY(port.Open());
    // The path is kept as given: a link is not replaced by its target.
    QCOMPARE(port.devicePath(), path);
    port.WriteString("p");
    QCOMPARE(line.read_exactly(1, 5000), QByteArray("p"));
    QVERIFY(line.write_all("q"));
    QTRY_COMPARE_WITH_TIMEOUT(port.Count(), 1, 5000);
    QCOMPARE(char(port.ReadChar()), 'q');
}

void TestSerialPort::link_reopens_by_path_and_by_number() {
    Line numbered(43);
    PseudoTerminal typed;
    Tcf link;
    // Opens on the typed path, at 9600 as the next check shows.
    link.reopen_device(typed.device_path());
    QVERIFY(link.port1->Open());
    QCOMPARE(link.port1->Baud(), 9600);
    link.port1->WriteString("d");
    QCOMPARE(typed.read_exactly(1, 5000), QByteArray("d"));

    link.reopen(43); // the number again: the path is given up
    QCOMPARE(link.port1->devicePath(), QString());
    link.port1->WriteString("n");
    QCOMPARE(numbered.pty.read_exactly(1, 5000), QByteArray("n"));
    // After the switch the typed device receives nothing.
    QCOMPARE(typed.read_some(200), QByteArray());

    // A path that is no serial line raises, and the port is left closed.
    QVERIFY(!raised_text([&] { link.reopen_device(QStringLiteral("/dev/null")); }).isNull());
    QVERIFY(!link.port1->Open());
    link.close();
}

void TestSerialPort::close_waits_for_the_last_bytes_to_leave() {
    Line line(44);
    Tcf link;
    link.reopen(44);
    // A line that still carries bytes for 300 ms: the close waits for them before it discards the rest.
    QElapsedTimer line_clock;
    line_clock.start();
    // For the first 300 ms the probe reports 20 bytes still on the line, then none; the close
    // polls it.
    link.port1->setOutputProbe([&line_clock]() -> qint64 { return line_clock.elapsed() < 300 ? 20 : 0; });
    QElapsedTimer close_clock;
    close_clock.start();
    link.close();
    QVERIFY(!link.port1->Open());
    // The close returned only after the probe reported an empty line.
    QVERIFY2(line_clock.elapsed() >= 300, "the close did not wait for the bytes on the line");

    // A line that never empties holds the close for a bounded time only.
    link.reopen(44);
    // Bytes that never leave: only the drain limit ends the wait.
    link.port1->setOutputProbe([]() -> qint64 { return 20; });
    close_clock.restart();
    link.close();
    QVERIFY(!link.port1->Open());
    QVERIFY(close_clock.elapsed() >= limits::kCloseDrainMs);
    // The wait is bounded: within ten times the limit.
    QVERIFY(close_clock.elapsed() < 10 * limits::kCloseDrainMs);
}

void TestSerialPort::probe_finds_free_and_held_devices() {
    Line free_line(41);
    Line held_line(42);
    // COM43 names a path that does not exist.
    qputenv("TANKDEF_COM43", QFile::encodeName(m_dir->filePath(QStringLiteral("absent"))));
    ComPort holder;
    holder.setComNumber(42);
    holder.setOpen(true);
    QVERIFY(ComPort::probe_port(41));
    // A device this process's own port holds still counts as present.
    QVERIFY(ComPort::probe_port(42));
    // A missing device probes false.
    QVERIFY(!ComPort::probe_port(43));
    QVERIFY(holder.Open()); // probing did not take the device away
    holder.WriteString("x");
    QCOMPARE(held_line.pty.read_exactly(1, 5000), QByteArray("x"));
    qunsetenv("TANKDEF_COM43");
}

void TestSerialPort::auto_open_on_write_and_read() {
    Line line(44);
    {
        ComPort port;
        port.setComNumber(44);
        // A write on a closed port opens it first.
        port.WriteString("Z");
        QVERIFY(port.Open());
        QCOMPARE(line.pty.read_exactly(1, 5000), QByteArray("Z"));
    }
    ComPort port;
    port.setComNumber(44);
    // ReadChar also opens the port, then raises because nothing was received; the port stays open.
    QCOMPARE(raised_text([&] { port.ReadChar(); }), QStringLiteral("Buffer is empty"));
    QVERIFY(port.Open());
}

void TestSerialPort::chooser_ok_opens_the_chosen_port() {
    Line line(49);
    ComPort port;
    // Only 49 and 50 count as present, so the chooser is offered two entries.
    port.setPortProbe([](int number) { return number == 49 || number == 50; });
    QStringList offered;
    port.setPortChooser([&](const QStringList& entries) -> std::optional<QString> {
        offered = entries;
        // Returns the first offered entry, "COM49 (...)".
        return entries.first();
    });
    // No COM number was set: the open goes through the probe and the chooser.
    port.setOpen(true);
    QVERIFY(port.Open());
    QCOMPARE(port.ComNumber(), quint16(49));
    QCOMPARE(offered.size(), 2);
    // Entries read "COM<number> (<device path>)".
    QCOMPARE(offered.first(), QStringLiteral("COM49 (%1)").arg(line.pty.device_path()));
    port.WriteString("c");
    QCOMPARE(line.pty.read_exactly(1, 5000), QByteArray("c"));
}

void TestSerialPort::com_number_change_reopens_an_open_port() {
    Line one(41);
    Line two(42);
    ComPort port;
    port.setComNumber(41);
    port.setOpen(true);
    port.WriteString("1");
    QCOMPARE(one.pty.read_exactly(1, 5000), QByteArray("1"));

    port.setComNumber(41); // the value it has: no close, no trace
    QVERIFY(port.Open());
    QVERIFY(!QFile::exists(QStringLiteral("APRO.TRC")));

    // Changing the number while open closes the old device, which writes its trace, then opens the
    // new one.
    port.setComNumber(42);
    QVERIFY(port.Open());
    QCOMPARE(port.ComNumber(), quint16(42));
    QCOMPARE(read_file(QStringLiteral("APRO.TRC")), QByteArray("Transmit: \r\n1"));
    // The old device is released.
    QCOMPARE(descriptor_of(one.pty.device_path()), -1);
    port.WriteString("2");
    QCOMPARE(two.pty.read_exactly(1, 5000), QByteArray("2"));
    port.setOpen(false);
    QCOMPARE(read_file(QStringLiteral("APRO.TRC")), QByteArray("Transmit: \r\n2")); // traced anew

    port.setComNumber(41); // closed: kept for the next open
    QVERIFY(!port.Open());
    port.setOpen(true);
    port.WriteString("3");
    QCOMPARE(one.pty.read_exactly(1, 5000), QByteArray("3"));
}

void TestSerialPort::vanished_device_closes_the_port_once() {
    // Held by pointer so the far end can be destroyed while the port is open.
    auto line = std::make_unique<Line>(46);
    const QString device = line->pty.device_path();
    ComPort port;
    port.setComNumber(46);
    port.setOpen(true);
    QSignalSpy lost(&port, &ComPort::PortLost);
    QSignalSpy announced(&port, &ComPort::TriggerAvail);
    port.WriteString("P");
    QCOMPARE(line->pty.read_exactly(1, 5000), QByteArray("P"));

    line.reset(); // the far end goes away, as an unplugged adapter does
    // The loss is reported once, from the event loop.
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 5000);
    QVERIFY(!port.Open());
    // The signal's first argument is the reason text.
    const QString reason = lost.first().first().toString();
    QVERIFY2(reason.startsWith(QStringLiteral("COM46 (%1) is no longer available: ").arg(device)),
             qPrintable(reason));
    QCOMPARE(descriptor_of(device), -1);
    // The period's trace is written on a loss as on a close.
    QCOMPARE(read_file(QStringLiteral("APRO.TRC")), QByteArray("Transmit: \r\nP"));

    const double cpu_before = process_cpu_seconds();
    QTest::qWait(1000);
    const double cpu_used = process_cpu_seconds() - cpu_before;
    QCOMPARE(lost.count(), 1);
    QCOMPARE(announced.count(), 0);
    // After the loss nothing is polled: no more signals, and under 0.3 s of CPU across one idle
    // second.
    QVERIFY2(cpu_used < 0.3, qPrintable(QStringLiteral("%1 s of CPU while idle").arg(cpu_used)));

    // The port stays usable: another device opens on it.
    Line next(46);
    port.setOpen(true);
    QVERIFY(port.Open());
    port.WriteString("again");
    QCOMPARE(next.pty.read_exactly(5, 5000), QByteArray("again"));
}

void TestSerialPort::write_to_a_vanished_device_is_refused() {
    auto line = std::make_unique<Line>(47);
    ComPort port;
    port.setComNumber(47);
    port.setOpen(true);
    QSignalSpy lost(&port, &ComPort::PortLost);
    line.reset(); // no event runs before the next write
    // The write to the vanished far end fails with this text.
    QCOMPARE(raised_text([&] { port.WriteString("x"); }), QStringLiteral("Failed to put entire block"));
    QCOMPARE(lost.count(), 0); // never from inside the write
    // The loss is reported afterwards from the event loop.
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 5000);
    QVERIFY(!port.Open());
    QTest::qWait(300);
    // Still a single report.
    QCOMPARE(lost.count(), 1);
}

void TestSerialPort::unwritable_trace_keeps_the_port_open() {
    Line line(48);
    // `plain` is a file, so the trace path inside it cannot be created.
    QVERIFY(write_file(m_dir->filePath(QStringLiteral("plain")), "a file, not a folder"));
    ComPort port;
    port.setTraceName(m_dir->filePath(QStringLiteral("plain/APRO.TRC")));
    port.setComNumber(48);
    port.setOpen(true);
    port.WriteString("Q");
    QCOMPARE(line.pty.read_exactly(1, 5000), QByteArray("Q"));
    // The failing close raises with the trace path in its text.
    const QString error = raised_text([&] { port.setOpen(false); });
    QVERIFY(!error.isEmpty());
    QVERIFY2(error.contains(QStringLiteral("plain/APRO.TRC")), qPrintable(error));
    // The port stays open, so the period's traffic is not lost with the device.
    QVERIFY(port.Open());
    port.WriteString("still open"); // the device was not released
    QCOMPARE(line.pty.read_exactly(10, 5000), QByteArray("still open"));
    port.setOpen(false); // no trace left to write: this close closes
    QVERIFY(!port.Open());
    // The descriptor is released.
    QCOMPARE(descriptor_of(line.pty.device_path()), -1);
}

void TestSerialPort::trace_in_a_folder_the_user_may_not_write_data() {
    // Mode given to the existing trace file before the open period runs.
    QTest::addColumn<int>("file_mode");
    // Expected exit status of the trace writer.
    QTest::addColumn<int>("exit_code");
    // Expected contents of the trace file afterwards.
    QTest::addColumn<QByteArray>("trace");
    // QSaveFile cannot make its temporary file beside APRO.TRC; the file itself is rewritten in place.
    QTest::newRow("trace file the user may write") << 0666 << 0 << QByteArray("Transmit: \r\nT");
    // The file cannot be rewritten either: exit code 1, and the earlier contents stay.
    QTest::newRow("trace file the user may not write") << 0444 << 1 << QByteArray("an earlier period");
}

void TestSerialPort::trace_in_a_folder_the_user_may_not_write() {
    QFETCH(int, file_mode);
    QFETCH(int, exit_code);
    QFETCH(QByteArray, trace);
    // Root writes to any folder, so the open period runs as an unprivileged user.
    QStringList command{QStringLiteral(TANKDEF_TRACE_WRITER)};
    // Only under root does the helper have to run as another user.
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody)
            QSKIP("running as root and there is no user 'nobody' to run the open period as");
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            QSKIP("running as root and setpriv (util-linux) is not installed to run as 'nobody'");
        // setpriv switches the real and effective user and group to 'nobody' and drops
        // supplementary groups before running the helper.
        command = QStringList{setpriv, QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                              QStringLiteral("--regid=%1").arg(nobody->pw_gid),
                              QStringLiteral("--clear-groups"), QStringLiteral("--")} +
                  command;
    }
    // Everything the other user needs lies in a folder anyone may enter; the trace's folder is read-only.
    QVERIFY(QFile::setPermissions(m_dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                     QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                                     QFileDevice::ExeGroup));
    const QString writer = m_dir->filePath(QStringLiteral("trace_writer"));
    // The helper is copied into the folder 'nobody' may enter.
    QVERIFY(QFile::copy(command.last(), writer));
    // The command now runs the copy.
    command.last() = writer;
    const QString folder = m_dir->filePath(QStringLiteral("read-only"));
    QVERIFY(QDir().mkpath(folder));
    const QString trace_file = folder + QStringLiteral("/APRO.TRC");
    QVERIFY(write_file(trace_file, "an earlier period"));
    QCOMPARE(::chmod(QFile::encodeName(trace_file).constData(), mode_t(file_mode)), 0);
    // The folder is made read-only after the trace file is written into it.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);

    QProcess run;
    // Under the sanitizers the leak checker's suppressions must be readable by the other user too.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Captures the suppressions file path, up to the next colon among the options.
    static const QRegularExpression suppressions(QStringLiteral("suppressions=([^:]+)"));
    const QString leak_options = environment.value(QStringLiteral("LSAN_OPTIONS"));
    const QRegularExpressionMatch named = suppressions.match(leak_options);
    if (named.hasMatch()) {
        const QString copy = m_dir->filePath(QStringLiteral("lsan.supp"));
        // Copied into the enterable folder so the other user can read it.
        QVERIFY(QFile::copy(named.captured(1), copy));
        environment.insert(QStringLiteral("LSAN_OPTIONS"),
                           QString(leak_options).replace(named.captured(1), copy));
    }
    run.setProcessEnvironment(environment);
    // The helper writes the relative APRO.TRC, so its working directory is the read-only folder.
    run.setWorkingDirectory(folder);
    // Both streams in one, so the checks see every message in order.
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(command.first(), command.mid(1));
    QVERIFY(run.waitForFinished(60000));
    const QByteArray output = run.readAll();
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    // On a mismatch the helper's output is shown.
    QVERIFY2(run.exitCode() == exit_code, output.constData());
    if (exit_code != 0) {
        // Reported, and the port stayed open until a second close.
        QVERIFY2(output.startsWith("Cannot write the trace file \"APRO.TRC\""), output.constData());
        // The helper's last line, "open", shows the port was still open after the failed close.
        QVERIFY2(output.endsWith("\nopen\n"), output.constData());
    }
    QCOMPARE(read_file(trace_file), trace);
    // Exactly one file, hidden ones included: no temporary file is left behind.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("APRO.TRC")});
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0); // so the folder can be removed
}

void TestSerialPort::destroying_an_open_port_writes_the_trace() {
    Line line(49);
    {
        ComPort port;
        port.setComNumber(49);
        port.setOpen(true);
        port.WriteString("bye");
        QCOMPARE(line.pty.read_exactly(3, 5000), QByteArray("bye"));
    }
    // Destruction closes the port and writes its trace.
    QCOMPARE(read_file(QStringLiteral("APRO.TRC")), QByteArray("Transmit: \r\nbye"));
    QCOMPARE(descriptor_of(line.pty.device_path()), -1);

    // A trace that cannot be written does not keep a dying port from releasing the device.
    QVERIFY(write_file(m_dir->filePath(QStringLiteral("plain")), "x"));
    {
        ComPort port;
        port.setTraceName(m_dir->filePath(QStringLiteral("plain/APRO.TRC")));
        port.setComNumber(49);
        port.setOpen(true);
        port.WriteString("z");
    }
    // The device is released even though the trace could not be written.
    QCOMPARE(descriptor_of(line.pty.device_path()), -1);
}

// Creates the application object, so the event loop that QTRY and qWait run exists.
QTEST_MAIN(TestSerialPort)
#include "test_serial_port.moc"
