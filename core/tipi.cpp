#include "core/tipi.h"

#include "core/errors.h"

#include <QFile>

#include <memory>

// Not value-initialised: static storage starts zeroed anyway, and "{}" made the start-up code clear all
// 46 MB of line buffers by hand, which put every page of them in memory although only line 1 is used.
OneBased<TStationRec, limits::kStationCount, "stations"> stations;
qint32 cur_station = 1;
OneBased<TTankTableRec, limits::kTankTableCount, "tank_tables"> tank_tables{};

qint32 device_connected = 0;
qint32 channel_count = 0;

bool log_enabled = false;

QChar channel_letter(int channel) {
    return QChar(char16_t(static_cast<unsigned char>(64 + channel)));
}

namespace {
std::unique_ptr<QFile>& log_file() {
    static std::unique_ptr<QFile> file;
    return file;
}
std::function<void(const QString&)>& log_failure_handler() {
    static std::function<void(const QString&)> handler;
    return handler;
}
} // namespace

void set_log_file(const QString& path) {
    auto file = std::make_unique<QFile>(path);
    // Bytes as they are on every system: a frame's own CR stays, the line ends with LF alone.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        raise_error(file->errorString());
    log_file() = std::move(file);
    log_enabled = true;
}

void write_log_line(const QByteArray& line) {
    if (!log_enabled || !log_file())
        return;
    QFile& file = *log_file();
    if (file.write(line) < 0 || file.write("\n") < 0 || !file.flush()) {
        const QString reason = file.errorString();
        if (!log_failure_handler())
            raise_error(reason);
        close_log_file();
        // A copy: the handler may replace itself while it runs.
        const auto handler = log_failure_handler();
        handler(reason);
    }
}

void close_log_file() {
    log_enabled = false;
    if (log_file()) {
        // Lines are flushed one by one; what a failed last flush kept back is dropped with the file.
        log_file()->close();
        log_file().reset();
    }
}

void set_log_failure_handler(std::function<void(const QString& reason)> handler) {
    log_failure_handler() = std::move(handler);
}

namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F. The five bytes it leaves unassigned stand for the
// control characters of the same number, as Windows itself maps them.
constexpr char16_t kHighControls[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
constexpr char16_t kFirstHigh = 0x80;
constexpr char16_t kPastHigh = 0xA0;

char byte_of(char16_t c) {
    if (c < kFirstHigh || (c >= kPastHigh && c < 0x100))
        return char(c);
    for (char16_t b = 0; b < kPastHigh - kFirstHigh; ++b)
        if (kHighControls[b] == c)
            return char(kFirstHigh + b);
    return '?';
}

} // namespace

bool has_own_byte(char16_t c) {
    return c == u'?' || byte_of(c) != '?';
}

QByteArray to_byte_text(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    // One byte per UTF-16 unit, so a fixed-width field keeps its width whatever was typed into it.
    for (QChar c : text)
        out.append(byte_of(c.unicode()));
    return out;
}

QString from_byte_text(QByteArrayView bytes) {
    QString out = QString::fromLatin1(bytes);
    for (QChar& c : out)
        if (c.unicode() >= kFirstHigh && c.unicode() < kPastHigh)
            c = QChar(kHighControls[c.unicode() - kFirstHigh]);
    return out;
}

void raise_index_error(const char* array, int index, int size) {
    raise_error(QStringLiteral("Internal error: index %1 is outside %2[1..%3]. The action was stopped there.")
                    .arg(index)
                    .arg(QString::fromLatin1(array))
                    .arg(size));
}

void clear_table_rows(TTankTableRec& table) {
    for (TStrapRow& row : table.rows)
        row = {-1.0, -1.0};
}

void reset_shared_state() {
    for (TStationRec& station : stations) {
        station.rx_state = rx_states::kNothing;
        station.rx_mode = rx_modes::kShowOnly;
        station.rx_frame.clear();
        station.rx_line_count = 0;
        station.rx_lines_dropped = 0;
    }
    // Only line 1 and table 1 are ever written; clearing the rest would touch 50 MB for nothing.
    for (RxLine& line : stations[1].rx_lines)
        line.length = 0;
    cur_station = 1;
    for (TStrapRow& row : tank_tables[1].rows)
        row = {0.0, 0.0};
    tank_tables[1].row_count = 0;
    device_connected = 0;
    channel_count = 0;
    log_enabled = false;
    log_file().reset();
}
