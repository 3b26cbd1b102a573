#pragma once

#include "core/constants.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <functional>

// Text of the wire is single-byte, Windows-1252 ("€" is 0x80); a character without a byte there travels
// as '?'. One byte for each UTF-16 unit.
QByteArray to_byte_text(const QString& text);
QString from_byte_text(QByteArrayView bytes);
// Whether the UTF-16 unit has a byte of its own in Windows-1252 (and so is not sent as '?').
bool has_own_byte(char16_t c);

// Channel n's letter on the wire, chr(64 + n): "A" for channel 1, "@" for channel 0; a number past one byte
// wraps as the controller's 8-bit character would.
QChar channel_letter(int channel);

// The name an array gives in an error: a string literal as a template argument.
template <std::size_t L> struct ArrayName {
    constexpr ArrayName(const char (&text)[L]) { std::copy_n(text, L, chars); }
    char chars[L];
};

// Raises the error of an index outside array[1..size].
[[noreturn]] void raise_index_error(const char* array, int index, int size);

// An array numbered 1..N, as the protocol and the operator count: stations[1], tank_tables[1], rx_lines[1].
template <typename T, int N, ArrayName Name> class OneBased {
public:
    static constexpr int size() { return N; }
    T& operator[](int index) { return m_items[checked(index)]; }
    const T& operator[](int index) const { return m_items[checked(index)]; }
    T* begin() { return m_items; }
    T* end() { return m_items + N; }
    const T* begin() const { return m_items; }
    const T* end() const { return m_items + N; }

private:
    static int checked(int index) {
        // Never a write past the array: the handler that asked ends with an error and the program goes on.
        if (index < 1 || index > N) [[unlikely]]
            raise_index_error(Name.chars, index, N);
        return index - 1;
    }
    T m_items[N];
};

// A single-byte text of at most N characters held in place; storing a longer text keeps its first N.
template <int N> struct ShortText {
    static_assert(N > 0 && N < 256, "the length is held in one byte");
    unsigned char length;
    char chars[N];

    void assign(QByteArrayView text) {
        length = static_cast<unsigned char>(text.size() < N ? text.size() : N);
        if (length > 0)
            std::memcpy(chars, text.data(), length);
    }
    QByteArray bytes() const { return QByteArray(chars, length); }
    QString text() const { return from_byte_text(QByteArrayView(chars, length)); }
    friend bool operator==(const ShortText& a, const ShortText& b) {
        return a.length == b.length && std::memcmp(a.chars, b.chars, a.length) == 0;
    }
};

using RxLine = ShortText<limits::kRxLineLength>;

// The reply buffer of one communication line.
struct TStationRec {
    qint32 rx_state;  // 0 nothing yet, 1 waiting or line ended, 2 complete reply waiting
    qint32 rx_mode;   // 0 lines only shown, 2 lines stored
    QString rx_frame; // frame of the request in progress
    OneBased<RxLine, limits::kRxLineCount, "rx_lines"> rx_lines;
    qint32 rx_line_count;    // entries of rx_lines in use
    qint32 rx_lines_dropped; // lines that found rx_lines full since the last reset
};

// One row of a strapping table: whole numbers held as floats; -1, -1 marks an empty row.
struct TStrapRow {
    double level;
    double volume;
    friend bool operator==(const TStrapRow&, const TStrapRow&) = default;
};

struct TTankTableRec {
    OneBased<TStrapRow, limits::kTableRows, "rows"> rows;
    qint32 row_count;
};

// The process-wide state shared by the device link and the main window. Zero at start-up.
extern OneBased<TStationRec, limits::kStationCount, "stations"> stations;
extern qint32 cur_station;
extern OneBased<TTankTableRec, limits::kTankTableCount, "tank_tables"> tank_tables;

extern qint32 device_connected; // 1 once the controller identified itself on the port as last opened
extern qint32 channel_count;    // channels the controller reported

// The traffic log: one line per call, ended by a line feed; the device link gives the lines.
extern bool log_enabled;
void write_log_line(const QByteArray& line);
void set_log_file(const QString& path); // opens the file for writing and switches the log on
// Switches the log off and closes its file; nothing happens when none is open.
void close_log_file();
// What a failed write of the log does. Without a handler it raises TankdefError with the reason. With one,
// the log is switched off and closed and the handler is told the reason instead, so a full disk never
// breaks the exchange that was being logged (the window turns its entry off and tells the operator).
void set_log_failure_handler(std::function<void(const QString& reason)> handler);

// Every row of table 1 to -1, -1.
void clear_table_rows(TTankTableRec& table);

// Back to the zeroed start-up state; for tests, fuzzers and benchmarks that run many sessions.
void reset_shared_state();
