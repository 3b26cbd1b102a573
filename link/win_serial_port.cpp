#include "link/serial_port.h"

#include "core/constants.h"
#include "core/dialogs.h"
#include "core/errors.h"
#include "core/event_hold.h"
#include "core/pause_clock.h"
#include "link/port_catalogue.h"
#include "link/port_common.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QRegularExpression>

#include <windows.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

// The Windows serial port, on the system's communication functions. The device is opened for overlapped
// input and output; a reading thread of the port's own waits for bytes with a read of one byte bounded by
// a total timeout (so it looks at its stop flag a few times a second), then takes what else waits in the
// driver's queue, and tells the user-interface thread with the port notification event (core/event_hold.h),
// which a restricted wait holds like any other handler's. Writes go to the driver from the caller's thread
// and are waited for, so the transmitter's character is under way when WriteString returns.

namespace {

constexpr DWORD kReadSliceMs = 50;     // the reading thread's longest wait before it looks at its stop flag
constexpr DWORD kReadChunk = 4096;     // bytes taken from the driver in one read at most
constexpr DWORD kSystemNoFile = 2;     // ERROR_FILE_NOT_FOUND
constexpr DWORD kSystemNoPath = 3;     // ERROR_PATH_NOT_FOUND
constexpr DWORD kSystemDenied = 5;     // ERROR_ACCESS_DENIED
constexpr DWORD kSystemTimeout = 1460; // ERROR_TIMEOUT: a read whose total timeout ran out (so Wine says)

QString system_text(DWORD error) {
    return qt_error_string(int(error));
}

QString open_error_text(DWORD error) {
    if (error == kSystemNoFile || error == kSystemNoPath)
        return port_texts::kBadId;
    if (error == kSystemDenied)
        return port_texts::kHeld;
    return system_text(error);
}

// The line as the controller needs it: 8 data bits, no parity, 1 stop bit, binary, NUL bytes kept, no flow
// control of either kind, DTR and RTS raised.
void program_line(DCB& dcb, qint32 baud) {
    dcb.BaudRate = DWORD(baud);
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fNull = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fAbortOnError = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.XonChar = 17;
    dcb.XoffChar = 19;
}

// An event object that closes with its owner.
class EventHandle {
public:
    EventHandle() : m_handle(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~EventHandle() {
        if (m_handle)
            CloseHandle(m_handle);
    }
    EventHandle(const EventHandle&) = delete;
    EventHandle& operator=(const EventHandle&) = delete;
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// One overlapped transfer, waited for: the bytes moved, or the system's error.
struct Transfer {
    bool ok = false;
    DWORD moved = 0;
    DWORD error = 0;
};

Transfer finish(HANDLE device, BOOL started, OVERLAPPED& overlapped, DWORD wait_ms) {
    Transfer result;
    if (!started) {
        const DWORD error = GetLastError();
        if (error != ERROR_IO_PENDING) {
            result.error = error;
            return result;
        }
        if (WaitForSingleObject(overlapped.hEvent, wait_ms) != WAIT_OBJECT_0) {
            // Still pending: abandon it; the caller purges the direction.
            result.error = WAIT_TIMEOUT;
            return result;
        }
    }
    if (GetOverlappedResult(device, &overlapped, &result.moved, FALSE))
        result.ok = true;
    else
        result.error = GetLastError();
    return result;
}

} // namespace

QString device_for_com(int number) {
    const QString configured = qEnvironmentVariable(qPrintable(QStringLiteral("TANKDEF_COM%1").arg(number)));
    if (!configured.isEmpty())
        return configured;
    return QStringLiteral("\\\\.\\COM%1").arg(number);
}

namespace {

// "COM3", followed by the system's name of the device when it gives one: "COM3 (\Device\Serial2)".
QString chooser_entry(const std::vector<ComAssignment>& ports, int number) {
    const std::optional<ComAssignment> port = find_com(ports, number);
    if (!port)
        return QStringLiteral("COM%1").arg(number);
    // The device TANKDEF_COM<n> names, as on Linux.
    if (port->source == ComAssignment::Source::Configured)
        return QStringLiteral("COM%1 (%2)").arg(number).arg(port->device);
    if (port->record.description.isEmpty())
        return QStringLiteral("COM%1").arg(number);
    return QStringLiteral("COM%1 (%2)").arg(number).arg(port->record.description);
}

} // namespace

QString chooser_entry(int number) {
    return chooser_entry(current_ports(), number);
}

// Receives the reading thread's notification on the user-interface thread.
class PortNotifier : public QObject {
public:
    explicit PortNotifier(std::function<void()> on_notification)
        : m_on_notification(std::move(on_notification)) {}

protected:
    bool event(QEvent* event) override {
        if (event->type() != port_notification_event())
            return QObject::event(event);
        m_on_notification();
        return true;
    }

private:
    std::function<void()> m_on_notification;
};

struct ComPort::Impl {
    explicit Impl(ComPort* owner) : q(owner), notifier([this] { on_notification(); }) {}

    ComPort* q;
    PortNotifier notifier;
    HANDLE handle = INVALID_HANDLE_VALUE;
    quint16 com = 0;
    QString device_path; // a device given directly; empty: the device of `com`
    QString device;      // the device of the current or last open
    qint32 baud = limits::kBaudAtCreation;
    bool open = false;
    bool tracing = false;
    QString trace_name = port_texts::kDefaultTraceName;
    PortChooser chooser;
    PortProbe probe;
    std::function<void()> wait_turn;
    ComPort::OutputProbe output_probe;
    std::deque<quint8> rx; // the receive buffer between the device and the event
    quint64 session = 0;   // a new one at every open and close; stale announcements see the change
    quint64 taken = 0;     // bytes ReadChar has handed out, to tell whether a handler took any
    bool announce_pending = false;
    bool lost_pending = false;
    TraceRing trace;

    // Shared with the reading thread.
    std::thread reader;
    std::atomic<bool> stopping{false};
    std::atomic<bool> notified{false};
    std::mutex incoming_mutex;
    QByteArray incoming;  // bytes read from the driver that the user-interface thread has not taken
    DWORD read_error = 0; // the reading thread's failure, 0 while it reads

    void open_sequence();
    void close_sequence(bool forced);
    void close_device();
    void read_loop();
    void notify();
    void on_notification();
    void pull();
    void schedule_announce();
    void announce(quint64 at_session);
    void report_lost(const QString& text);
    QString lost_text(const QString& system_text) const;
    void lose(quint64 at_session, const QString& text);
    void push_out(const QByteArray& text);
    qint64 output_queue() const;
};

ComPort::ComPort(QObject* parent) : QObject(parent), m_impl(std::make_unique<Impl>(this)) {}

ComPort::~ComPort() {
    if (!m_impl->open)
        return;
    try {
        m_impl->close_sequence(true);
    } catch (...) {
        // Nobody is left to tell; the device is released regardless.
    }
}

quint16 ComPort::ComNumber() const {
    return m_impl->com;
}

void ComPort::setComNumber(quint16 number) {
    if (number == m_impl->com)
        return;
    if (!m_impl->open) {
        m_impl->com = number;
        return;
    }
    m_impl->close_sequence(false);
    m_impl->com = number;
    m_impl->open_sequence();
}

qint32 ComPort::Baud() const {
    return m_impl->baud;
}

void ComPort::setBaud(qint32 baud) {
    if (m_impl->open) {
        DCB dcb{};
        dcb.DCBlength = sizeof(dcb);
        if (!GetCommState(m_impl->handle, &dcb))
            raise_error(system_text(GetLastError()));
        program_line(dcb, baud);
        if (!SetCommState(m_impl->handle, &dcb))
            raise_error(system_text(GetLastError()));
    }
    m_impl->baud = baud;
}

bool ComPort::Open() const {
    return m_impl->open;
}

void ComPort::setOpen(bool open) {
    if (open == m_impl->open)
        return;
    if (open)
        m_impl->open_sequence();
    else
        m_impl->close_sequence(false);
}

void ComPort::WriteString(const QByteArray& text) {
    if (!m_impl->open)
        m_impl->open_sequence();
    if (text.isEmpty())
        return;
    if (limits::kQueueSize - m_impl->output_queue() < text.size())
        raise_error(port_texts::kTooSmall);
    m_impl->push_out(text);
}

void ComPort::Drain(int ms) {
    if (!m_impl->open)
        return;
    QElapsedTimer clock;
    clock.start();
    const auto pending = [this] {
        return m_impl->output_probe ? m_impl->output_probe() : m_impl->output_queue();
    };
    while (pending() > 0 && clock.elapsed() < ms)
        precise_sleep(std::chrono::milliseconds(1));
}

void ComPort::setOutputProbe(OutputProbe probe) {
    m_impl->output_probe = std::move(probe);
}

void ComPort::setWaitTurn(std::function<void()> turn) {
    m_impl->wait_turn = std::move(turn);
}

int ComPort::ReadChar() {
    if (!m_impl->open)
        m_impl->open_sequence();
    if (m_impl->rx.empty())
        raise_error(port_texts::kEmpty);
    const quint8 byte = m_impl->rx.front();
    m_impl->rx.pop_front();
    ++m_impl->taken;
    return byte;
}

int ComPort::Count() const {
    return int(m_impl->rx.size());
}

QString ComPort::traceName() const {
    return m_impl->trace_name;
}

void ComPort::setTraceName(const QString& name) {
    m_impl->trace_name = name;
}

void ComPort::setPortChooser(PortChooser chooser) {
    m_impl->chooser = std::move(chooser);
}

void ComPort::setPortProbe(PortProbe probe) {
    m_impl->probe = std::move(probe);
}

QString ComPort::devicePath() const {
    return m_impl->device_path;
}

void ComPort::setDevicePath(const QString& path) {
    if (path == m_impl->device_path)
        return;
    if (!m_impl->open) {
        m_impl->device_path = path;
        return;
    }
    m_impl->close_sequence(false);
    m_impl->device_path = path;
    m_impl->open_sequence();
}

QStringList ComPort::chooserEntries() const {
    const std::vector<ComAssignment> ports = current_ports();
    QStringList entries;
    for (int number = 1; number <= limits::kChooserPorts; ++number) {
        const bool exists = m_impl->probe ? m_impl->probe(number) : probe_port(number);
        if (exists)
            entries << chooser_entry(ports, number);
    }
    return entries;
}

bool ComPort::probe_port(int number) {
    const QByteArray name = device_for_com(number).toLocal8Bit();
    const HANDLE trial = CreateFileA(name.constData(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (trial == INVALID_HANDLE_VALUE)
        // Held by another program still counts: the port is there, only busy.
        return GetLastError() == kSystemDenied;
    // A name the system knows but no device answers to takes no queue sizes.
    const bool port = SetupComm(trial, limits::kChooserQueueSize, limits::kChooserQueueSize);
    CloseHandle(trial);
    return port;
}

void ComPort::Impl::open_sequence() {
    if (device_path.isEmpty() && com == 0) {
        const QStringList entries = q->chooserEntries();
        const std::optional<QString> answer = chooser ? chooser(entries) : dialogs().choose_port(entries);
        const std::optional<quint16> number = answer ? com_number_of(*answer) : std::nullopt;
        if (!number)
            raise_error(port_texts::kNotSet);
        com = *number;
    }
    if (!device_path.isEmpty() && !names_serial_line(device_path))
        raise_error(QStringLiteral("\"%1\" is not a serial line").arg(device_path));
    const QString path = device_path.isEmpty() ? device_for_com(com) : device_path;
    device = path;
    const QByteArray name = path.toLocal8Bit();
    handle = CreateFileA(name.constData(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        raise_error(open_error_text(GetLastError()));
    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    // Every read waits for a first byte at most kReadSliceMs; writes have no timeout of the driver's.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadTotalTimeoutConstant = kReadSliceMs;
    const bool programmed =
        SetupComm(handle, limits::kQueueSize, limits::kQueueSize) && GetCommState(handle, &dcb) &&
        (program_line(dcb, baud), SetCommState(handle, &dcb)) && SetCommTimeouts(handle, &timeouts) &&
        PurgeComm(handle, PURGE_RXCLEAR | PURGE_TXCLEAR);
    if (!programmed) {
        const DWORD error = GetLastError();
        CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
        raise_error(system_text(error));
    }
    trace.clear();
    tracing = true;
    rx.clear();
    {
        const std::lock_guard lock(incoming_mutex);
        incoming.clear();
        read_error = 0;
    }
    ++session;
    announce_pending = false;
    lost_pending = false;
    stopping = false;
    notified = false;
    reader = std::thread([this] { read_loop(); });
    open = true;
}

void ComPort::Impl::close_sequence(bool forced) {
    if (tracing) {
        tracing = false;
        if (forced) {
            try {
                write_trace_file(trace, trace_name);
            } catch (const TankdefError&) {
                // The device goes regardless; its trace is lost with it.
            }
        } else {
            write_trace_file(trace,
                             trace_name); // a failure leaves the port open; the next close finds no trace
        }
    }
    open = false;
    rx.clear();
    ++session;
    announce_pending = false;
    lost_pending = false;
    close_device();
}

void ComPort::Impl::close_device() {
    stopping = true;
    if (handle != INVALID_HANDLE_VALUE)
        PurgeComm(handle, PURGE_RXABORT | PURGE_TXABORT | PURGE_RXCLEAR | PURGE_TXCLEAR);
    if (reader.joinable())
        reader.join();
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
    const std::lock_guard lock(incoming_mutex);
    incoming.clear();
}

void ComPort::Impl::read_loop() {
    EventHandle done;
    QByteArray chunk(kReadChunk, Qt::Uninitialized);
    while (!stopping) {
        qsizetype waiting = 0;
        {
            const std::lock_guard lock(incoming_mutex);
            waiting = incoming.size();
        }
        // The driver's queue keeps what the receive buffer and this queue have no room for.
        if (waiting >= limits::kQueueSize) {
            precise_sleep(std::chrono::milliseconds(1));
            continue;
        }
        // One byte, or nothing after kReadSliceMs.
        OVERLAPPED overlapped{};
        overlapped.hEvent = done.get();
        ResetEvent(done.get());
        Transfer first =
            finish(handle, ReadFile(handle, chunk.data(), 1, nullptr, &overlapped), overlapped, INFINITE);
        if (!first.ok && first.error == kSystemTimeout)
            continue;
        if (!first.ok) {
            if (!stopping) {
                const std::lock_guard lock(incoming_mutex);
                read_error = first.error;
            }
            notify();
            return;
        }
        if (first.moved == 0)
            continue;
        DWORD moved = first.moved;
        // What else waits in the driver's queue comes at once.
        DWORD errors = 0;
        COMSTAT status{};
        if (ClearCommError(handle, &errors, &status) && status.cbInQue > 0) {
            const DWORD room = DWORD(qMin<qsizetype>(kReadChunk - 1, limits::kQueueSize - waiting - 1));
            const DWORD want = qMin<DWORD>(status.cbInQue, room);
            if (want > 0) {
                overlapped = OVERLAPPED{};
                overlapped.hEvent = done.get();
                ResetEvent(done.get());
                const Transfer rest =
                    finish(handle, ReadFile(handle, chunk.data() + 1, want, nullptr, &overlapped), overlapped,
                           INFINITE);
                if (rest.ok)
                    moved += rest.moved;
            }
        }
        {
            const std::lock_guard lock(incoming_mutex);
            incoming.append(chunk.constData(), moved);
        }
        notify();
    }
}

void ComPort::Impl::notify() {
    // One notification in flight at a time; the user-interface thread takes everything waiting.
    if (!notified.exchange(true))
        post_port_notification(&notifier);
}

void ComPort::Impl::on_notification() {
    notified = false;
    if (!open)
        return;
    pull();
    DWORD error = 0;
    {
        const std::lock_guard lock(incoming_mutex);
        error = read_error;
    }
    if (error != 0)
        report_lost(lost_text(system_text(error)));
    schedule_announce();
}

void ComPort::Impl::pull() {
    if (!open)
        return;
    const qsizetype room = limits::kReceiveBuffer - qsizetype(rx.size());
    if (room <= 0)
        return;
    QByteArray bytes;
    {
        const std::lock_guard lock(incoming_mutex);
        bytes = incoming.left(room);
        incoming.remove(0, bytes.size());
    }
    if (bytes.isEmpty())
        return;
    if (tracing)
        trace.add('R', bytes.constData(), bytes.size());
    rx.insert(rx.end(), bytes.begin(), bytes.end());
}

void ComPort::Impl::schedule_announce() {
    if (announce_pending || rx.empty() || !open)
        return;
    announce_pending = true;
    const quint64 at_session = session;
    post_work(q, [this, at_session] { announce(at_session); });
}

void ComPort::Impl::announce(quint64 at_session) {
    if (at_session != session)
        return; // dropped by a close
    announce_pending = false;
    pull();
    if (rx.empty())
        return;
    const quint64 taken_before = taken;
    const QPointer<ComPort> alive(q);
    Q_EMIT q->TriggerAvail(quint16(rx.size()));
    if (!alive || at_session != session)
        return;
    pull();
    // Bytes the handler left stay for a later event; announce again only if it takes bytes at all, so a
    // handler that takes none does not spin the loop (new bytes announce themselves).
    if (taken != taken_before)
        schedule_announce();
}

QString ComPort::Impl::lost_text(const QString& system_text) const {
    if (!device_path.isEmpty())
        return QStringLiteral("%1 is no longer available: %2").arg(device_path, system_text);
    return QStringLiteral("COM%1 (%2) is no longer available: %3").arg(com).arg(device, system_text);
}

void ComPort::Impl::report_lost(const QString& text) {
    // Only the first report counts; the close runs from the loop, never inside a write of ours.
    if (lost_pending)
        return;
    lost_pending = true;
    const quint64 at_session = session;
    post_work(q, [this, at_session, text] { lose(at_session, text); });
}

void ComPort::Impl::lose(quint64 at_session, const QString& text) {
    if (at_session != session || !open)
        return;
    close_sequence(true);
    Q_EMIT q->PortLost(text);
}

qint64 ComPort::Impl::output_queue() const {
    DWORD errors = 0;
    COMSTAT status{};
    if (handle == INVALID_HANDLE_VALUE || !ClearCommError(handle, &errors, &status))
        return 0;
    return qint64(status.cbOutQue);
}

void ComPort::Impl::push_out(const QByteArray& text) {
    // The write is waited for (at most kWriteDrainMs): the transmitter's pauses take no events, so its
    // character must be with the driver before the pause starts. A caller's waiting loop keeps turning.
    EventHandle done;
    OVERLAPPED overlapped{};
    overlapped.hEvent = done.get();
    const BOOL started = WriteFile(handle, text.constData(), DWORD(text.size()), nullptr, &overlapped);
    Transfer result;
    if (started || GetLastError() != ERROR_IO_PENDING || !wait_turn) {
        result = finish(handle, started, overlapped, limits::kWriteDrainMs);
    } else {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            const qint64 left = limits::kWriteDrainMs - clock.elapsed();
            const DWORD slice = DWORD(qBound<qint64>(0, left, qint64(limits::kWaitTurnMs)));
            if (WaitForSingleObject(done.get(), slice) == WAIT_OBJECT_0) {
                result.ok = GetOverlappedResult(handle, &overlapped, &result.moved, FALSE);
                result.error = result.ok ? 0 : GetLastError();
                break;
            }
            if (left <= 0) {
                result.error = WAIT_TIMEOUT;
                break;
            }
            wait_turn(); // the window keeps answering while the driver is full
        }
    }
    if (!result.ok && result.error == WAIT_TIMEOUT) {
        // Nothing of an unfinished write may go out later, out of order: it is aborted and waited for.
        PurgeComm(handle, PURGE_TXABORT | PURGE_TXCLEAR);
        WaitForSingleObject(done.get(), INFINITE);
        DWORD moved = 0;
        GetOverlappedResult(handle, &overlapped, &moved, FALSE);
        result.moved = moved;
    }
    if (tracing)
        trace.add('T', text.constData(), qMin<qsizetype>(result.moved, text.size()));
    if (!result.ok) {
        if (result.error != WAIT_TIMEOUT)
            report_lost(lost_text(system_text(result.error)));
        raise_error(port_texts::kRefused);
    }
}
