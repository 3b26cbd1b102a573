/*
 * Turns raw link bytes into one readable log line: CR, LF and TAB become named tags, printable
 * ASCII stays as itself, and every other byte becomes two hex digits in angle brackets, all after
 * the time and direction. Lines are written only while logging is enabled.
 */
#include "link/traffic_log.h"

#include "core/tipi.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char kFirstPrintable = ' ';
constexpr char kLastPrintable = '~';

} // namespace

QByteArray traffic_text(QByteArrayView bytes) {
    QByteArray out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        switch (c) {
        case '\r':
            out += "<CR>";
            continue;
        case '\n':
            out += "<LF>";
            continue;
        case '\t':
            out += "<TAB>";
            continue;
        default:
            break;
        }
        // '<' is escaped as well, so a literal one never looks like the start of a tag: it comes
        // out as "<3C>".
        if (c >= kFirstPrintable && c <= kLastPrintable && c != '<') {
            out += c;
            continue;
        }
        // The cast to unsigned keeps a byte such as 0xE9 from indexing with a negative value: 0xE9
        // >> 4 gives 14 and 0xE9 & 0x0F gives 9, so it prints "<E9>".
        const auto byte = static_cast<unsigned char>(c);
        out += '<';
        out += kHexDigits[byte >> 4];
        out += kHexDigits[byte & 0x0F];
        out += '>';
    }
    return out;
}

QByteArray traffic_log_line(const QTime& time, TrafficDirection direction, QByteArrayView bytes) {
    QByteArray line = time.toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1();
    line += direction == TrafficDirection::Sent ? " D - " : " R - ";
    line += traffic_text(bytes);
    return line;
}

void log_traffic(TrafficDirection direction, QByteArrayView bytes) {
    if (!log_enabled)
        return;
    write_log_line(traffic_log_line(QTime::currentTime(), direction, bytes));
}
