#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One entry of the byte trace: 'T' for a byte sent, 'R' for a byte received.
struct TraceEntry {
    char direction;
    quint8 byte;
    friend bool operator==(const TraceEntry&, const TraceEntry&) = default;
};

// The trace file's bytes for these entries, oldest first: blocks headed "Transmit: " / "Receive: ",
// printable bytes as themselves, every other byte as "[hh]", data lines of at most 78 columns.
QByteArray format_trace(const std::vector<TraceEntry>& entries);

// The device that COM n names: TANKDEF_COM<n> when set, otherwise on Windows "\\.\COMn" and on Linux the
// device the machine's port numbering gives it (link/port_catalogue.h); empty when there is none.
QString device_for_com(int number);

// The chooser's entry for COM n: "COM3", followed on POSIX by the device and what it is,
// "COM2 (/dev/ttyUSB0, FT232R USB UART)".
QString chooser_entry(int number);
// The number that follows "COM" at the start of a chooser entry; nothing when there is none.
std::optional<quint16> com_number_of(const QString& entry);

// The serial port the program talks through: a QSerialPort with the controller's fixed line settings,
// bytes read one at a time from an 8192-byte buffer, the port chooser and the byte trace file.
class ComPort : public QObject {
    Q_OBJECT
public:
    explicit ComPort(QObject* parent = nullptr);
    ~ComPort() override;

    quint16 ComNumber() const;
    void setComNumber(quint16 number); // on an open port: close, change, open again
    // A device opened by its path instead of by COM number ("/dev/ttyUSB0"); empty: the COM number.
    // Only a serial line is opened this way, never the program's own terminal. Like setComNumber on an
    // open port.
    QString devicePath() const;
    void setDevicePath(const QString& path);
    qint32 Baud() const;
    void setBaud(qint32 baud);
    bool Open() const;
    void setOpen(bool open); // runs the open or close sequence; raises TankdefError on failure

    // Puts the bytes on the line before it returns; opens a closed port first (AutoOpen).
    void WriteString(const QByteArray& text);
    // Waits at most `ms` for the bytes written to leave the driver, so that a close does not discard them.
    void Drain(int ms);
    // How many written bytes have not left yet, as Drain asks it; tests stand in for a slow line with it
    // (a pseudo-terminal hands every byte over at once). nullptr: Qt's buffer and the driver's queue.
    using OutputProbe = std::function<qint64()>;
    void setOutputProbe(OutputProbe probe);
    // What a write does while the driver's queue is full: one turn of the caller's waiting loop. Without
    // one it only waits on the device.
    void setWaitTurn(std::function<void()> turn);
    // The next received byte, taken out of the receive buffer; raises "Buffer is empty" when none waits.
    int ReadChar();
    // Bytes waiting in the receive buffer (at most 8192).
    int Count() const;

    QString traceName() const;
    void setTraceName(const QString& name);

    // Port chooser seam: given the chooser's entries ("COM3", ...), the entry the operator confirmed,
    // or nothing for Cancel. Without one the port asks through dialogs(); tests answer directly.
    using PortChooser = std::function<std::optional<QString>(const QStringList& entries)>;
    void setPortChooser(PortChooser chooser);
    // Which numbers exist (free or held by another program), for the chooser's list. Tests inject it.
    using PortProbe = std::function<bool(int number)>;
    void setPortProbe(PortProbe probe);
    QStringList chooserEntries() const;

    // The probe the program uses: COM n names a device that is there, free or held by another program.
    static bool probe_port(int number);

Q_SIGNALS:
    // Received bytes are waiting; delivered through the event loop, never inside a handler of ours.
    void TriggerAvail(quint16 count);
    // The device vanished while open; the close sequence has already run.
    void PortLost(const QString& error);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
