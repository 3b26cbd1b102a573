/*
 * Encodes the controller's serial protocol for the simulator and decodes what the program sends.
 * Free functions turn channels, strapping-table rows and SMS records into reply lines, and parse
 * "W", "C" and "T" data back, returning nullopt on any wrong field count, width or digit. Numbers
 * travel as zero-filled 16-bit words: to_word wraps any value into 0..65535 and fold_word turns
 * words above 40000 back into negatives. FrameAssembler is fed timestamped chunks and walks them
 * byte by byte, counting bursts across chunks, collecting a line until CR or a "$", and switching
 * to table mode after a "C" line until the end line. Finished frames come back from feed() in
 * arrival order.
 */
#include "sim/sim_protocol.h"

#include <algorithm>

namespace sim {

namespace {

// A "W" payload's field counts, not counting the empty text after its last "$": the numbers start
// at field 4 and the relays at field 12, so 12 + 4 = 16 fields with four relays and 12 + 16 = 28
// with sixteen.
constexpr int kConfigFieldsFourRelays = 16;
constexpr int kConfigFieldsSixteenRelays = 28;
constexpr int kFirstNumberField = 4; // 0-based position of the HH alarm in the payload
constexpr int kFirstRelayField = 12; // 0-based position of relay N.1 in the payload
// 18 digits stay below 10^18, so the value * 10 accumulation in parse_filled_number cannot
// overflow a qint64, whose maximum is about 9.22e18.
constexpr int kMaxDigits = 18;       // more digits than this cannot be a value of the controller's
constexpr qint64 kTableValueLimit = sim_limits::kWordModulus - 1;

// Truncates to width, then pads with fill on the left or the right; for example "12" at width 5
// filled left with '0' gives "00012", and a 20-character description at width 16 loses its last 4.
QByteArray fixed_text(const QString& text, int width, char fill, bool fill_left) {
    QByteArray bytes = text.toLatin1().left(width);
    const QByteArray padding(width - bytes.size(), fill);
    return fill_left ? padding + bytes : bytes + padding;
}

} // namespace

// Pads to at least width and never truncates; a negative value gets its zeros before the sign, so
// -5 at width 5 gives "000-5", which parse_filled_number reads back as -5.
QByteArray zero_fill(qint64 value, int width) {
    QByteArray text = QByteArray::number(value);
    if (text.size() < width)
        text.prepend(QByteArray(width - text.size(), '0'));
    return text;
}

// C++ % keeps the sign of the dividend, hence the second addition: -1 % 65536 is -1, plus 65536 is
// 65535, and % 65536 leaves 65535; 70000 gives 4464.
int to_word(qint64 value) {
    const qint64 modulus = sim_limits::kWordModulus;
    return int(((value % modulus) + modulus) % modulus);
}

// Words above 40000 stand for negatives: 65535 becomes -1 and 40001 becomes -25535, while 40000
// itself stays positive.
int fold_word(int word) {
    return word > sim_limits::kFoldAbove ? word - sim_limits::kWordModulus : word;
}

// Accepts leading zeros, then an optional "-", then digits: "000" is 0, "00-12" is -12, "-12" is
// -12; an empty text, a bare "-" or "00-" and any other character give nullopt.
std::optional<qint64> parse_filled_number(QByteArrayView text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == '0')
        ++i;
    const bool zeros = i > 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    const QByteArrayView digits = text.sliced(i);
    if (digits.isEmpty() && (negative || !zeros))
        return std::nullopt;
    if (digits.size() > kMaxDigits)
        return std::nullopt;
    qint64 value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// Number 1 is 'A', and n in general is chr(64 + n).
char channel_letter(int number) {
    return char('A' + number - 1);
}

// The inverse of channel_letter, 0-based: with 2 channels 'A' gives 0 and 'B' gives 1, while 'C'
// or anything below 'A' gives nullopt.
std::optional<int> channel_index(char letter, int channels) {
    const int index = letter - 'A';
    if (index < 0 || index >= channels)
        return std::nullopt;
    return index;
}

// The letter carries the channel count and an "H" marks sixteen relays: 2 channels with 16 relays
// give "IBH", with 4 relays "IB".
QByteArray identification_line(int channels, int relays) {
    QByteArray line = "I";
    line += channel_letter(channels);
    if (relays == sim_limits::kRelayCount)
        line += 'H';
    return line;
}

// The reply's fields joined by "$": product and unit as two digits each plus "00" (product 3, unit
// 1 give "030100"), and the address filled with '0' on the left to 5 characters.
QByteArray config_line(const SimChannel& c, char letter, int relays, bool closing_dollar) {
    QByteArrayList fields;
    fields << "R" << QByteArray(1, letter)
           << fixed_text(c.description, sim_limits::kDescriptionWidth, ' ', false)
           << zero_fill(c.product, 2) + zero_fill(c.unit, 2) + "00"
           << fixed_text(c.address, sim_limits::kAddressWidth, '0', true);
    // Stored numbers may be negative, so each is wrapped before filling: -1 becomes 65535 and is
    // sent as "65535".
    const auto word = [](qint64 v) { return zero_fill(to_word(v), sim_limits::kNumberWidth); };
    for (int n : c.numbers)
        fields << word(n);
    for (int r = 0; r < 4; ++r)
        fields << word(c.relays[std::size_t(r)]);
    fields << word(c.hidden_17) << word(c.hidden_18) << word(c.tank_height) << word(c.capacity);
    // Relays 5 to 16 follow the four extra words only when sixteen relays are reported.
    if (relays == sim_limits::kRelayCount) {
        for (int r = 4; r < sim_limits::kRelayCount; ++r)
            fields << word(c.relays[std::size_t(r)]);
    }
    QByteArray line = fields.join('$');
    if (closing_dollar)
        line += '$';
    return line;
}

// One "level TAB volume" line per row, each filled to 5 digits (level 12, volume 340 give
// "00012\t00340"), then the end marker in both columns.
QList<QByteArray> table_lines(const std::vector<SimRow>& rows) {
    QList<QByteArray> lines;
    lines.reserve(qsizetype(rows.size()) + 1);
    for (const SimRow& row : rows)
        lines << zero_fill(row.level, sim_limits::kNumberWidth) + kTAB +
                     zero_fill(row.volume, sim_limits::kNumberWidth);
    lines << kTableEnd.toByteArray() + kTAB + kTableEnd.toByteArray();
    return lines;
}

// Every field, the station included, ends with ";", the same shape parse_sms_record requires.
QByteArray sms_line(const SimSms& sms) {
    QByteArray line;
    for (const QString& number : sms.numbers)
        line += number.toLatin1() + ';';
    line += sms.station.toLatin1() + ';';
    return line;
}

// Takes the text after "W"; every check failing gives nullopt, so the caller either stores the
// whole write or nothing.
std::optional<ConfigWrite> parse_config_payload(QByteArrayView payload, int channels) {
    QByteArrayList fields = payload.toByteArray().split('$');
    // Every field, the last one included, is followed by "$": the text after the last one is empty.
    if (fields.takeLast().size() != 0)
        return std::nullopt;
    const int count = int(fields.size());
    if (count != kConfigFieldsFourRelays && count != kConfigFieldsSixteenRelays)
        return std::nullopt;
    ConfigWrite write;
    write.relay_count = count == kConfigFieldsFourRelays ? 4 : sim_limits::kRelayCount;
    if (fields[0].size() != 1)
        return std::nullopt;
    const auto index = channel_index(fields[0][0], channels);
    if (!index)
        return std::nullopt;
    write.channel = *index;
    SimChannel& v = write.values;
    if (fields[1].size() != sim_limits::kDescriptionWidth)
        return std::nullopt;
    v.description = QString::fromLatin1(fields[1]);
    const QByteArray& codes = fields[2];
    // The min() keeps the slice inside a codes field shorter than 2 bytes; the full length of 6
    // and the "00" tail are checked once both codes are parsed.
    const auto product =
        parse_filled_number(QByteArrayView(codes).first(std::min<qsizetype>(2, codes.size())));
    const auto unit =
        codes.size() >= 4 ? parse_filled_number(QByteArrayView(codes).sliced(2, 2)) : std::nullopt;
    if (codes.size() != 6 || !product || !unit || codes.sliced(4) != "00")
        return std::nullopt;
    v.product = int(*product);
    v.unit = int(*unit);
    if (fields[3].size() != sim_limits::kAddressWidth)
        return std::nullopt;
    v.address = QString::fromLatin1(fields[3]);
    for (int i = 0; i < kNumberFieldCount; ++i) {
        const auto n = parse_filled_number(fields[kFirstNumberField + i]);
        if (!n)
            return std::nullopt;
        // Wrapping then folding makes "65535" and "-1" store the same -1.
        v.numbers[std::size_t(i)] = fold_word(to_word(*n));
    }
    for (int r = 0; r < write.relay_count; ++r) {
        const auto code = parse_filled_number(fields[kFirstRelayField + r]);
        if (!code)
            return std::nullopt;
        // Relay codes are kept as unsigned words and never folded.
        v.relays[std::size_t(r)] = to_word(*code);
    }
    return write;
}

// Only the first relay_count relays are overwritten, so a four-relay write leaves relays 5 to 16
// as they were; hidden_17, hidden_18, tank_height and capacity are untouched.
void apply_config_write(SimChannel& channel, const ConfigWrite& write) {
    const SimChannel& v = write.values;
    channel.description = v.description;
    channel.product = v.product;
    channel.unit = v.unit;
    channel.address = v.address;
    channel.numbers = v.numbers;
    for (int r = 0; r < write.relay_count; ++r)
        channel.relays[std::size_t(r)] = v.relays[std::size_t(r)];
}

// More than 2000 lines refuse the whole table; each line needs exactly one TAB and both values
// within -65535..65535.
std::optional<std::vector<SimRow>> parse_table_rows(const QList<QByteArray>& lines) {
    if (lines.size() > sim_limits::kTableRows)
        return std::nullopt;
    std::vector<SimRow> rows;
    rows.reserve(std::size_t(lines.size()));
    for (const QByteArray& line : lines) {
        const QByteArrayList parts = line.split(kTAB);
        if (parts.size() != 2)
            return std::nullopt;
        const auto level = parse_filled_number(parts[0]);
        const auto volume = parse_filled_number(parts[1]);
        if (!level || !volume || std::abs(*level) > kTableValueLimit || std::abs(*volume) > kTableValueLimit)
            return std::nullopt;
        rows.push_back({int(*level), int(*volume)});
    }
    return rows;
}

// "a;b;c;St;" splits into five parts; the last must be empty and exactly four must remain.
std::optional<SimSms> parse_sms_record(QByteArrayView record) {
    QByteArrayList fields = record.toByteArray().split(';');
    if (fields.takeLast().size() != 0 || fields.size() != sim_limits::kSmsFieldCount)
        return std::nullopt;
    SimSms sms;
    for (int i = 0; i < 3; ++i)
        sms.numbers[std::size_t(i)] = QString::fromLatin1(fields[i]);
    sms.station = QString::fromLatin1(fields[3]);
    return sms;
}

QString frame_kind_name(FrameKind kind) {
    switch (kind) {
    case FrameKind::Dollar:
        return "$";
    case FrameKind::Identify:
        return "N";
    case FrameKind::ReadConfig:
        return "R";
    case FrameKind::WriteConfig:
        return "W";
    case FrameKind::ReadTable:
        return "G";
    case FrameKind::WriteTable:
        return "C";
    case FrameKind::ReadSms:
        return "S";
    case FrameKind::WriteSms:
        return "T";
    case FrameKind::Unknown:
        break;
    }
    return "unknown";
}

// Arrival times are per chunk, not per byte: the burst count restarts only when a chunk comes 50
// ms or more after the previous one, so 21 bytes in chunks 10 ms apart reach 21 and flag the
// frame.
std::vector<Frame> FrameAssembler::feed(QByteArrayView chunk, qint64 arrival_us) {
    if (!m_have_chunk || arrival_us - m_last_chunk_us >= qint64(sim_limits::kBurstPauseMs) * 1000)
        m_burst = 0;
    m_have_chunk = true;
    m_last_chunk_us = arrival_us;
    std::vector<Frame> out;
    for (char c : chunk) {
        ++m_burst;
        take(c, arrival_us, out);
    }
    return out;
}

void FrameAssembler::reset() {
    m_mode = Mode::Line;
    m_line.clear();
    m_frame = Frame{};
    m_frame_open = false;
    m_table_overflow = false;
    m_have_chunk = false;
    m_burst = 0;
}

void FrameAssembler::take(char c, qint64 at_us, std::vector<Frame>& out) {
    // A line feed outside a frame belongs to nothing; the program ends no request with one.
    if (c == kLF && !m_frame_open)
        return;
    // A "$" can be part only of a "W" payload, a "T" record or nothing: anywhere else the program has
    // started a new request, and whatever was typed before it is dropped as an unknown command.
    if (c == '$') {
        // A "$" inside a table ends the "C" frame as incomplete; after emit_frame the line is
        // empty in line mode, so the same "$" then becomes a Dollar frame below.
        if (m_mode == Mode::Table) {
            m_frame.complete = false;
            emit_frame(FrameKind::WriteTable, out);
        } else if (!m_line.isEmpty() && m_line[0] != 'W' && m_line[0] != 'T') {
            m_frame.body = m_line;
            emit_frame(FrameKind::Unknown, out);
        }
    }
    if (!m_frame_open) {
        m_frame = Frame{};
        m_frame.first_us = at_us;
        m_frame_open = true;
    }
    m_frame.last_us = at_us;
    m_frame.raw += c;
    m_frame.longest_burst = std::max(m_frame.longest_burst, m_burst);
    if (m_burst > sim_limits::kBurstLength)
        m_frame.burst_violation = true;

    if (m_mode == Mode::Table) {
        take_in_table(c, out);
        return;
    }
    // A "$" at the start of a line is the "$" request on its own.
    if (c == '$' && m_line.isEmpty()) {
        emit_frame(FrameKind::Dollar, out);
        return;
    }
    if (c == kLF)
        return;
    if (c == kCR) {
        finish_line(out);
        return;
    }
    m_line += c;
    // A line reaching 1024 characters without a CR is emitted as unknown at once, so a runaway
    // sender cannot grow it further.
    if (m_line.size() >= sim_limits::kSimMaxLine) {
        m_frame.body = m_line;
        emit_frame(FrameKind::Unknown, out);
    }
}

void FrameAssembler::take_in_table(char c, std::vector<Frame>& out) {
    if (c == kLF)
        return;
    if (c != kCR) {
        if (m_line.size() < sim_limits::kSimMaxLine)
            m_line += c;
        else
            m_table_overflow = true;
        return;
    }
    // An end line that overflowed while being read does not close the table.
    if (m_line.startsWith(kTableEnd) && !m_table_overflow) {
        emit_frame(FrameKind::WriteTable, out);
        return;
    }
    // One line more than the controller holds is enough to refuse the table; the rest is not kept. A line
    // too long to keep is kept as one that reads as no row.
    if (m_frame.lines.size() <= sim_limits::kTableRows)
        m_frame.lines << (m_table_overflow ? QByteArray("?") : m_line);
    m_line.clear();
    m_table_overflow = false;
}

// m_burst and the chunk timing are left alone, so burst counting runs on across frames.
void FrameAssembler::emit_frame(FrameKind kind, std::vector<Frame>& out) {
    m_frame.kind = kind;
    out.push_back(std::move(m_frame));
    m_frame = Frame{};
    m_frame_open = false;
    m_line.clear();
    m_mode = Mode::Line;
    m_table_overflow = false;
}

// "N" and "S" must match exactly; "R", "G" and "C" need exactly one letter after them; "W" and "T"
// take the rest of the line. A bare CR gives an unknown frame with an empty body.
void FrameAssembler::finish_line(std::vector<Frame>& out) {
    const QByteArray line = m_line;
    if (line == "N") {
        emit_frame(FrameKind::Identify, out);
    } else if (line == "S") {
        emit_frame(FrameKind::ReadSms, out);
    } else if (line.size() == 2 && (line[0] == 'R' || line[0] == 'G')) {
        m_frame.body = line.sliced(1);
        emit_frame(line[0] == 'R' ? FrameKind::ReadConfig : FrameKind::ReadTable, out);
    } else if (line.size() == 2 && line[0] == 'C') {
        // The table follows on the next lines; the frame ends with its "65000" line.
        m_frame.body = line.sliced(1);
        // The frame stays open, so the table lines and the end line join its raw bytes.
        m_mode = Mode::Table;
        m_line.clear();
    } else if (!line.isEmpty() && (line[0] == 'W' || line[0] == 'T')) {
        m_frame.body = line.sliced(1);
        emit_frame(line[0] == 'W' ? FrameKind::WriteConfig : FrameKind::WriteSms, out);
    } else {
        m_frame.body = line;
        emit_frame(FrameKind::Unknown, out);
    }
}

} // namespace sim
