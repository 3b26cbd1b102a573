#pragma once

#include <QString>

// Texts that come from a profile, a table file or the controller are printed through here, so a control
// character or an escape sequence in them reaches the terminal as visible text, never as a command to it.

// `text` with CR, LF and TAB shown as <CR>, <LF>, <TAB>, any other control character (C0, DEL, C1) as
// <xx> (its code in two hexadecimal digits), and an invisible format character (a bidirectional override,
// a zero-width character, a line or paragraph separator) or an unpaired surrogate as <U+xxxx>.
QString visible_text(const QString& text);

// The same for bytes read from a file, taken as Latin-1: a byte of 128 and above also shows as <xx>.
QString visible_bytes(const QByteArray& bytes);

// A text of the program's own, which may hold line breaks, with every line's values made visible: each
// line between LFs goes through visible_text and the LFs stay.
QString visible_lines(const QString& text);

// A count of table rows as a sentence says it: "1 row", "40 rows".
QString rows_text(qsizetype rows);
