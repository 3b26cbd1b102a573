/*
 * Turns text from a profile, a table file or the controller into text that shows control
 * characters, invisible format characters and lone surrogates as visible markers. visible_bytes
 * reads each byte as a Latin-1 character and hands the bytes below 128 to visible_text.
 * visible_lines applies visible_text between line feeds and keeps the line feeds.
 */
#include "cli/cli_text.h"

#include <QByteArray>
#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr char16_t kDelete = 0x7F;
constexpr char16_t kLastC1 = 0x9F;
constexpr char16_t kFirstHigh = 0x80;

// For example, code 0x1b gives "<1B>"; the whole result is uppercased.
QString hex_code(uint code) {
    return u"<%1>"_s.arg(code, 2, 16, QChar(u'0')).toUpper();
}

QString code_point(uint code) {
    return u"<U+%1>"_s.arg(QString::number(code, 16).toUpper().rightJustified(4, u'0'));
}

// C0 controls, DEL and the C1 range from 0x7F to 0x9F.
bool is_control(char16_t c) {
    return c < 0x20 || (c >= kDelete && c <= kLastC1);
}

QString visible_control(char16_t c) {
    switch (c) {
    case u'\r':
        return u"<CR>"_s;
    case u'\n':
        return u"<LF>"_s;
    case u'\t':
        return u"<TAB>"_s;
    default:
        return hex_code(c);
    }
}

} // namespace

QString visible_text(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (is_control(c.unicode())) {
            out += visible_control(c.unicode());
        } else if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const uint code = QChar::surrogateToUcs4(c, text[i + 1]);
            if (QChar::category(code) == QChar::Other_Format)
                out += code_point(code);
            else
                out += QStringView(text).mid(i, 2);
            ++i;
        } else if (c.isSurrogate() || c.category() == QChar::Other_Format ||
                   c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph) {
            out += code_point(c.unicode());
        } else {
            out += c;
        }
    }
    return out;
}

QString visible_bytes(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    for (const char byte : bytes) {
        // Each byte is one character, so a UTF-8 sequence such as C3 A9 shows as "<C3><A9>".
        const auto c = char16_t(static_cast<unsigned char>(byte));
        if (c >= kFirstHigh)
            out += hex_code(c);
        else
            out += visible_text(QString(QChar(c)));
    }
    return out;
}

QString visible_lines(const QString& text) {
    // Only LF separates lines; a CR left in a line shows as <CR>.
    QStringList lines = text.split(u'\n');
    for (QString& line : lines)
        line = visible_text(line);
    return lines.join(u'\n');
}

QString rows_text(qsizetype rows) {
    return rows == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(rows);
}
