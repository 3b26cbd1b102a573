/*
 * Holds the message catalogue and looks texts up in it by a key whose ASCII letters are folded to
 * upper case; an unknown key comes back between '#' marks. Also gives a pause that sleeps on the
 * steady clock and adds what it asked and took to the pause record, and strips line feeds from
 * bytes or strings.
 */
#include "core/init_proc.h"

#include "core/pause_clock.h"

#include <chrono>

OneBased<TMsgRec, limits::kMsgTableSize, "msg_table"> msg_table{};
qint32 msg_count = 0;
qint32 msg_language = 0;

namespace {

QString fold_ascii_letters(const QString& text) {
    QString folded = text;
    for (QChar& c : folded) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    }
    return folded;
}

} // namespace

QString translate_msg(const QString& message, qint32 language) {
    const QString key = fold_ascii_letters(message);
    // Clamping msg_count to 0..kMsgTableSize keeps each msg_table[entry] inside 1..size, so a
    // stray count never raises the index error.
    const int count = qBound(0, msg_count, limits::kMsgTableSize);
    for (int entry = 1; entry <= count; ++entry) {
        const TMsgRec& record = msg_table[entry];
        if (fold_ascii_letters(record.fields[0].text()) != key)
            continue;
        // A key that is found but asked in a language outside 0..kMsgLanguages gives an empty
        // text, while an unknown key gives "#message#" whatever the language.
        if (language < 0 || language > limits::kMsgLanguages)
            return QString();
        return record.fields[language].text();
    }
    return QLatin1Char('#') + message + QLatin1Char('#');
}

void wait_seconds(double seconds) {
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    // Negative seconds count as zero, and rounding up with ceil keeps the deadline from falling
    // before the asked time.
    const auto wanted = std::chrono::duration<double>(seconds < 0 ? 0.0 : seconds);
    sleep_past(start + std::chrono::ceil<clock::duration>(wanted));
    record_pause(wanted.count(), std::chrono::duration<double>(clock::now() - start).count());
}

QByteArray strip_lf(const QByteArray& text) {
    QByteArray out = text;
    out.removeIf([](char c) { return c == '\n'; });
    return out;
}

QString strip_lf(const QString& text) {
    QString out = text;
    out.remove(QChar(u'\n'));
    return out;
}
