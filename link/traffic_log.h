#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QTime>

// The traffic log's lines. Each is the local time of day to the millisecond, a blank, "D - " for bytes
// sent or "R - " for a line received, and the bytes as text: printable ASCII as it is, carriage return,
// line feed and tab as <CR>, <LF> and <TAB>, every other byte (controls, "<" itself, bytes above 126) as
// <xx> with two upper-case hexadecimal digits, so that the log reads back to the exact bytes.
//   10:42:07.315 D - GA<CR>
//   10:42:07.402 R - 00100<TAB>01234

// The bytes as the log shows them.
QByteArray traffic_text(QByteArrayView bytes);

enum class TrafficDirection { Sent, Received };

// One whole line of the log, without its line end.
QByteArray traffic_log_line(const QTime& time, TrafficDirection direction, QByteArrayView bytes);

// Writes one line of the log now (nothing while the log is off).
void log_traffic(TrafficDirection direction, QByteArrayView bytes);
