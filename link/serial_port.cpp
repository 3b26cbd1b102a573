#include "link/serial_port.h"

#include "core/constants.h"
#include "core/dialogs.h"
#include "core/errors.h"
#include "core/event_hold.h"
#include "core/file_io.h"
#include "link/port_catalogue.h"
#include "link/port_common.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSerialPort>
#include <QThread>

#include <deque>
#include <mutex>

#include <cerrno>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

const QString kNotALineText = QStringLiteral("\"%1\" is not a serial line");

// The device to open for COM n: symbolic links resolved, so two names of one device share Qt's lock file
// and the second open is refused like any other program holding the port.
QString resolve_device(const QString& name) {
    const QFileInfo info(name);
    if (name.isEmpty() || !info.exists())
        raise_error(port_texts::kBadId);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? name : canonical;
}

QString resolve_device(int number) {
    return resolve_device(device_for_com(number));
}

// A device path given directly (typed by the operator, or a command-line program's): opened only when it
// is a serial line, never the program's own terminal or a device that is no line at all.
QString resolve_typed_device(const QString& path) {
    const QString device = resolve_device(path);
    if (!names_serial_line(device))
        raise_error(kNotALineText.arg(path));
    return device;
}

// Whether this user may open the device at all; a refusal for want of rights is not "held by another".
bool accessible(const QString& path, QString* system_text = nullptr) {
    if (::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0)
        return true;
    if (system_text)
        *system_text = qt_error_string(errno);
    return false;
}

QString open_error_text(QSerialPort::SerialPortError error, const QString& system_text, const QString& path) {
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return port_texts::kBadId;
    case QSerialPort::PermissionError: {
        QString denied;
        if (accessible(path, &denied))
            return port_texts::kHeld;
        return QStringLiteral("%1. This user may not use serial ports: join the 'dialout' group "
                              "(sudo usermod -aG dialout $USER) and log in again.")
            .arg(denied);
    }
    default:
        return system_text;
    }
}

// The device's own output queue, which the free room of the 4096-byte output queue is counted against.
qint64 driver_output_queue(QSerialPort& port) {
    int queued = 0;
    if (::ioctl(int(port.handle()), TIOCOUTQ, &queued) == 0 && queued > 0)
        return queued;
    return 0;
}

} // namespace

QString device_for_com(int number) {
    const QString configured = qEnvironmentVariable(qPrintable(QStringLiteral("TANKDEF_COM%1").arg(number)));
    if (!configured.isEmpty())
        return configured;
    const std::optional<ComAssignment> port = find_com(current_ports(), number);
    return port ? port->device : QString();
}

namespace {

QString chooser_entry(const std::vector<ComAssignment>& ports, int number) {
    const std::optional<ComAssignment> port = find_com(ports, number);
    const int language = chooser_language();
    const QString none = language == 0 ? QStringLiteral("nessun dispositivo") : QStringLiteral("no device");
    return QStringLiteral("COM%1 (%2)").arg(number).arg(port ? port_summary(*port, language) : none);
}

// COM n has a device and it is there, free or held by another program. A trial open would be refused to
// users outside 'dialout' and would pulse the modem lines of a device in use.
bool present(const std::vector<ComAssignment>& ports, int number) {
    const std::optional<ComAssignment> port = find_com(ports, number);
    return port && QFileInfo::exists(port->device);
}

} // namespace

QString chooser_entry(int number) {
    return chooser_entry(current_ports(), number);
}

struct ComPort::Impl {
    explicit Impl(ComPort* owner) : q(owner) {}

    ComPort* q;
    QSerialPort port;
    quint16 com = 0;
    QString device_path; // a device given directly; empty: the device of `com`
    QString device;      // the device of the current or last open
    bool locked = false; // our flock on the open device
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

    void open_sequence();
    void close_sequence(bool forced);
    void raise_modem_lines();
    void take_lock();
    void release_lock();
    void write_trace_file();
    void pull();
    void schedule_announce();
    void announce(quint64 at_session);
    void on_error(QSerialPort::SerialPortError error);
    void report_lost(const QString& text);
    QString lost_text(const QString& system_text) const;
    void lose(quint64 at_session, const QString& text);
    void push_out(const QByteArray& text);
};

ComPort::ComPort(QObject* parent) : QObject(parent), m_impl(std::make_unique<Impl>(this)) {
    connect(&m_impl->port, &QSerialPort::readyRead, this, [this] {
        m_impl->pull();
        m_impl->schedule_announce();
    });
    connect(&m_impl->port, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError error) { m_impl->on_error(error); });
}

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
    if (m_impl->open && !m_impl->port.setBaudRate(baud)) {
        const QString text = m_impl->port.errorString();
        m_impl->port.clearError();
        raise_error(text);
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
    const qint64 queued = m_impl->port.bytesToWrite() + driver_output_queue(m_impl->port);
    if (limits::kQueueSize - queued < text.size())
        raise_error(port_texts::kTooSmall);
    m_impl->push_out(text);
}

void ComPort::Drain(int ms) {
    if (!m_impl->open)
        return;
    QElapsedTimer clock;
    clock.start();
    const auto pending = [this] {
        return m_impl->output_probe ? m_impl->output_probe()
                                    : m_impl->port.bytesToWrite() + driver_output_queue(m_impl->port);
    };
    while (pending() > 0 && clock.elapsed() < ms) {
        if (m_impl->port.bytesToWrite() > 0)
            m_impl->port.waitForBytesWritten(int(ms - clock.elapsed()));
        else
            QThread::msleep(1);
    }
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
    const std::vector<ComAssignment> ports = current_ports(); // one look at the machine for the whole list
    QStringList entries;
    for (int number = 1; number <= limits::kChooserPorts; ++number) {
        const bool exists = m_impl->probe ? m_impl->probe(number) : present(ports, number);
        if (exists)
            entries << chooser_entry(ports, number);
    }
    return entries;
}

bool ComPort::probe_port(int number) {
    return present(current_ports(), number);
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
    const QString path = device_path.isEmpty() ? resolve_device(com) : resolve_typed_device(device_path);
    device = path;
    port.setPortName(path);
    port.setBaudRate(baud);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    // Qt's own read buffer plays the device input queue: when the receive buffer is full, at most this
    // much more is taken from the driver and the rest waits there.
    port.setReadBufferSize(limits::kQueueSize);
    if (!port.open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError error = port.error();
        const QString text = port.errorString();
        port.clearError();
        raise_error(open_error_text(error, text, path));
    }
    try {
        take_lock();
        raise_modem_lines();
    } catch (...) {
        release_lock();
        port.close();
        port.clearError();
        throw;
    }
    trace.clear();
    tracing = true;
    rx.clear();
    ++session;
    announce_pending = false;
    lost_pending = false;
    open = true;
}

void ComPort::Impl::raise_modem_lines() {
    using Setter = bool (QSerialPort::*)(bool);
    for (const Setter set :
         {Setter(&QSerialPort::setDataTerminalReady), Setter(&QSerialPort::setRequestToSend)}) {
        if ((port.*set)(true))
            continue;
        const QString text = port.errorString();
        port.clearError();
        // A device without modem-control lines (a pseudo-terminal) refuses the request; the line works.
        if (text == qt_error_string(ENOTTY))
            continue;
        raise_error(text);
    }
}

void ComPort::Impl::close_sequence(bool forced) {
    if (tracing) {
        tracing = false;
        if (forced) {
            try {
                write_trace_file();
            } catch (const TankdefError&) {
                // The device goes regardless; its trace is lost with it.
            }
        } else {
            write_trace_file(); // a failure leaves the port open; the next close finds no trace
        }
    }
    open = false;
    port.clear(QSerialPort::AllDirections);
    rx.clear();
    ++session;
    announce_pending = false;
    lost_pending = false;
    release_lock();
    port.close();
    port.clearError();
}

void ComPort::Impl::take_lock() {
    // Qt's lock file and TIOCEXCL do not stop a program that locks the device with flock (nor root,
    // whom TIOCEXCL does not bind); the lock of that convention keeps two programs off one line too.
    if (::flock(int(port.handle()), LOCK_EX | LOCK_NB) == 0) {
        locked = true;
        return;
    }
    // A device that takes no locks at all is used without one, as before.
    if (errno == EWOULDBLOCK)
        raise_error(port_texts::kHeld);
}

void ComPort::Impl::release_lock() {
    if (locked)
        ::flock(int(port.handle()), LOCK_UN);
    locked = false;
}

void ComPort::Impl::write_trace_file() {
    ::write_trace_file(trace, trace_name);
}

void ComPort::Impl::push_out(const QByteArray& text) {
    // QSerialPort only buffers and writes from the event loop; the transmitter's pauses take no events,
    // so the bytes go to the driver here, and nothing of Qt's (readyRead above all) runs meanwhile.
    const int fd = int(port.handle());
    qsizetype done = 0;
    int failure = 0;
    QElapsedTimer clock;
    clock.start();
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            const qint64 left = limits::kWriteDrainMs - clock.elapsed();
            if (left <= 0) {
                failure = EAGAIN;
                break;
            }
            pollfd ready{fd, POLLOUT, 0};
            const int slice = wait_turn ? int(qMin<qint64>(left, limits::kWaitTurnMs)) : int(left);
            if (::poll(&ready, 1, slice) == 0 && wait_turn)
                wait_turn(); // the window keeps answering while the driver is full
            continue;
        }
        failure = n < 0 ? errno : EIO;
        break;
    }
    if (tracing)
        trace.add('T', text.constData(), done);
    if (failure != 0) {
        if (failure == EIO || failure == ENXIO || failure == ENODEV)
            report_lost(lost_text(qt_error_string(failure)));
        raise_error(port_texts::kRefused);
    }
}

void ComPort::Impl::pull() {
    if (!open)
        return;
    const qint64 room = limits::kReceiveBuffer - qint64(rx.size());
    if (room <= 0)
        return;
    const QByteArray bytes = port.read(room);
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

void ComPort::Impl::on_error(QSerialPort::SerialPortError error) {
    if (!open)
        return;
    if (error == QSerialPort::ResourceError || error == QSerialPort::ReadError)
        report_lost(lost_text(port.errorString()));
}

QString ComPort::Impl::lost_text(const QString& system_text) const {
    // A device node that is gone says more than the system text, which after a hang-up can be stale.
    const bool removed = !QFileInfo::exists(device);
    const QString reason = removed ? QStringLiteral("the device was removed") : system_text;
    if (!device_path.isEmpty())
        return QStringLiteral("%1 is no longer available: %2").arg(device_path, reason);
    return QStringLiteral("COM%1 (%2) is no longer available: %3").arg(com).arg(device, reason);
}

void ComPort::Impl::report_lost(const QString& text) {
    // A vanished device reports again at every turn of the loop; only the first report counts, and the
    // close runs from the loop, never inside QSerialPort's own notification or inside a write of ours.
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
