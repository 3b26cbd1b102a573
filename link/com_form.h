#pragma once

#include "link/device_view.h"
#include "link/requests.h"
#include "link/serial_port.h"

#include <QObject>

#include <array>
#include <deque>
#include <functional>
#include <optional>

class ProgressView;
class QTimer;

// The device-link holder: owns the port and the reply timer, and runs every request to the controller, one
// at a time. A request is outstanding from its "$" until its last line has been decoded; one asked for
// meanwhile waits its turn, in the order asked, and every line the controller sends is decoded as the reply
// of the outstanding request only. Each request ends with a typed result (`finished`).
class Tcf : public QObject {
    Q_OBJECT
public:
    explicit Tcf(QObject* parent = nullptr);
    ~Tcf() override;

    // The window and the progress window the link shows its effects on; set once after both exist. A
    // program without a window leaves them unset.
    void attach(DeviceView* view, ProgressView* progress);

    // The port, as the window drives it: close it, or open COM `number` (0 asks through the chooser) at
    // the controller's line rate. Both raise TankdefError as the port does. Closing or opening ends the
    // outstanding request at once and drops the waiting ones.
    void close();
    void reopen(quint16 number);
    // The same for a device given by its path ("/dev/ttyUSB0"); only a serial line opens.
    void reopen_device(const QString& path);

    // The port and the reply timer themselves; the link and its tests reach them, the window does not.
    ComPort* port1 = nullptr;
    QTimer* tm_timeout = nullptr;

    // The exchange state of the outstanding request.
    qint32 com_state = com_states::kIdle; // 0 none, 1 "$" sent, 2 follow-up due or sent, 3 final, 4 "NORMALE"
    QByteArray cmd_letter;                // "N", "R", "W", "C", "G", "S" or "T"
    QByteArray cmd_address;               // channel letter chr(64 + n)
    QString cmd_payload;                  // data part of "W" and "C"
    std::array<QString, limits::kRxFieldCount> rx_fields; // [0] holds the line being received

    // Frame transmitter.
    void send_frame(const QByteArray& frame, qint32 no_echo);
    void tm_timeoutTimer();

    // Requests. Each starts at once when none is outstanding or waiting, and otherwise waits its turn; a
    // newer configuration read replaces a waiting one of the same origin, whatever its channel. Returns
    // the request's id, which its result carries.
    quint64 submit(RequestSpec request);
    // The window's requests by the names it knows them.
    quint64 send_handshake();
    quint64 read_channel(qint32 n);
    quint64 send_config(qint32 n, const QString& payload);
    quint64 read_table(qint32 n);
    quint64 send_table(qint32 n, const QString& payload);
    quint64 read_sms();
    quint64 write_sms();
    // A character typed in the console: no request; it waits while one is outstanding, else goes at once.
    void type_character(const QByteArray& one_char);

    // Ends request `id` as not answered: the outstanding one ends with NoAnswer and the next waiting one
    // starts; a waiting one is dropped. Nothing happens for an id that already ended.
    void abandon(quint64 id);
    // The outstanding request, if any, and how many wait.
    std::optional<quint64> outstanding() const;
    int waiting() const { return int(m_waiting.size()); }

    // Seconds of silence after which the outstanding request ends as "no answer" when another waits.
    void set_reply_timeout(double seconds);
    int reply_timeout_ms() const { return m_reply_timeout_ms; }
    // Milliseconds since the end of the last frame or the last byte received.
    qint64 silence_ms() const;

    // Receive path, command exchange and reply dispatcher.
    void port1TriggerAvail(quint16 count);
    void port1_oldReceiveCallBack(const QByteArray& data);
    void exchange_step();
    void dispatch_reply(qint32 line);

    // Seams for tests, fuzzers and benchmarks: where characters go, how the pauses wait, what time it is.
    using CharWriter = std::function<void(const QByteArray& one_char)>;
    using Waiter = std::function<void(double seconds)>;
    using Clock = std::function<qint64()>;   // milliseconds on a monotonic clock
    void set_char_writer(CharWriter writer); // nullptr: the port
    void set_waiter(Waiter waiter);          // nullptr: wait_seconds
    void set_clock(Clock clock);             // nullptr: the steady clock
    // The window's waits: every pause (and a write that waits for the driver) keeps the windows painted
    // and answering while the program's own handlers are held (core/event_hold.h); `each_turn` runs
    // between the loop's turns.
    void use_restricted_waits(std::function<void()> each_turn);

Q_SIGNALS:
    // A request ended; emitted once for every id `submit` returned.
    void finished(const RequestResult& result);
    // Table lines received, or the share of a table frame on the line.
    void progressed(const RequestProgress& progress);
    // A frame went out or bytes came in.
    void activity();

private:
    struct Pending {
        quint64 id = 0;
        RequestSpec request;
        QByteArray typed; // a console character instead of a request
    };

    void pause(double seconds);
    qint64 now() const;
    void note_activity();
    void arm_no_answer();
    void no_answer_check();
    bool for_window() const;
    // The SMS record of the outstanding "T": the caller's as it was asked, the window's fields as they stand.
    QStringList sms_texts() const;
    // The language a refusal of the outstanding request is worded in: the window's, English for a caller.
    int refusal_language() const;
    void start(const Pending& pending);
    void start_request(const QByteArray& letter);
    // The outstanding request is over; its result is told once the step that ended it is done.
    void conclude(RequestOutcome outcome, const QString& detail = {});
    void tell_concluded();
    // A request that never became outstanding ends with `outcome`.
    void drop(const Pending& pending, RequestOutcome outcome, const QString& detail);
    void end_all(RequestOutcome outcome, const QString& detail);
    void line_ended();
    void decode_identification(const QString& reply);
    void decode_channel_config(const QString& reply);
    void decode_sms(const QString& reply);
    void decode_table(qint32 line);

    DeviceView* m_view = nullptr;
    ProgressView* m_progress = nullptr;
    CharWriter m_writer;
    Waiter m_waiter;
    Clock m_clock;
    bool m_share_frame = false; // the frame going out is a table write: its share is told as it goes
    qint64 m_frame_total = 0;

    std::optional<Pending> m_current; // the outstanding request
    RequestResult m_result;           // what it decoded so far
    std::deque<Pending> m_waiting;
    std::deque<RequestResult> m_concluded; // ended, not yet told
    quint64 m_next_id = 1;
    bool m_telling = false;
    int m_reply_timeout_ms = 3000;
    qint64 m_last_activity = 0;
    QTimer* m_no_answer = nullptr;
};

extern Tcf* cf;
