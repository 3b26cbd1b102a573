/*
 * Keeps the last kTraceSize bytes moved on the line, each tagged with its direction, and turns
 * them into the trace file's text. TraceRing's add, clear and take share one mutex, so receiving
 * threads can add while another thread drains the ring. take hands the bytes back oldest first and
 * empties the ring. write_trace_file drains through take before writing, so the ring is emptied
 * even when the file cannot be written.
 */
#include "link/port_common.h"

#include "core/constants.h"
#include "core/errors.h"
#include "core/file_io.h"

#include <QRegularExpression>

namespace {

// Visible ASCII stands as itself; the blank and every other byte become two upper-case hex digits
// in brackets: 0x0A gives "[0A]", 0x20 gives "[20]".
QByteArray trace_item(quint8 byte) {
    if (byte >= 0x21 && byte <= 0x7E)
        return QByteArray(1, char(byte));
    return "[" + QByteArray::number(byte, 16).toUpper().rightJustified(2, '0') + "]";
}

} // namespace

TraceRing::TraceRing() : m_slots(std::size_t(limits::kTraceSize)) {}

void TraceRing::clear() {
    std::lock_guard lock(m_mutex);
    m_next = 0;
    m_count = 0;
}

void TraceRing::add(char direction, const char* data, qsizetype size) {
    std::lock_guard lock(m_mutex);
    for (qsizetype i = 0; i < size; ++i) {
        m_slots[m_next] = TraceEntry{direction, quint8(data[i])};
        // Once the ring is full, the next byte lands on the oldest entry and m_count stays at the
        // slot count.
        m_next = (m_next + 1) % m_slots.size();
        if (m_count < m_slots.size())
            ++m_count;
    }
}

std::vector<TraceEntry> TraceRing::take() {
    std::lock_guard lock(m_mutex);
    std::vector<TraceEntry> out;
    out.reserve(m_count);
    // The oldest entry sits m_count slots behind m_next: with 4 slots, m_next 1 and m_count 4,
    // reading starts at (1 + 4 - 4) % 4 = 1.
    const std::size_t first = (m_next + m_slots.size() - m_count) % m_slots.size();
    for (std::size_t i = 0; i < m_count; ++i)
        out.push_back(m_slots[(first + i) % m_slots.size()]);
    m_next = 0;
    m_count = 0;
    return out;
}

QByteArray format_trace(const std::vector<TraceEntry>& entries) {
    QByteArray out;
    char block = 0;
    int column = 0;
    for (const TraceEntry& entry : entries) {
        if (entry.direction != block) {
            if (block != 0)
                out += "\r\n\r\n";
            out += entry.direction == 'T' ? "Transmit: \r\n" : "Receive: \r\n";
            block = entry.direction;
            column = 0;
        }
        const QByteArray item = trace_item(entry.byte);
        column += int(item.size());
        // An item is never split across lines: one that would pass kTraceColumns starts the next
        // line, and the column restarts at its own width.
        if (column > limits::kTraceColumns) {
            out += "\r\n";
            column = int(item.size());
        }
        out += item;
    }
    return out;
}

std::optional<quint16> com_number_of(const QString& entry) {
    // The lookahead refuses a sixth digit, so "COM123456" matches nothing instead of reading
    // 12345. The range check then drops 0 and anything above 65535, such as "COM70000".
    static const QRegularExpression pattern(QStringLiteral("^COM(\\d{1,5})(?!\\d)"));
    const QRegularExpressionMatch match = pattern.match(entry);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const uint number = match.captured(1).toUInt(&ok);
    if (!ok || number == 0 || number > 0xFFFF)
        return std::nullopt;
    return quint16(number);
}

void write_trace_file(TraceRing& trace, const QString& trace_name) {
    const std::vector<TraceEntry> entries = trace.take();
    if (entries.empty())
        return;
    // "APRO.TRC" is picked by the program, not named by the user: a link planted there is replaced, never
    // written through. A name the user gave may be a link to the file wanted. In a folder the user may not
    // write, an APRO.TRC the user may write is rewritten in place.
    const WriteRules rules{
        trace_name == port_texts::kDefaultTraceName ? LinkRule::ReplaceLink : LinkRule::WriteTarget, true};
    const FileWrite written = write_whole_file(trace_name, format_trace(entries), rules);
    if (written.status != FileWrite::Status::Written) {
        raise_error(QStringLiteral("Cannot write the trace file \"%1\": %2. The trace was discarded and "
                                   "the port is still open.")
                        .arg(trace_name, written.system_text));
    }
}
