#pragma once

// What the serial port of every platform shares: its error texts, the byte trace ring and the trace file.

#include "link/serial_port.h"

#include <QString>

#include <mutex>
#include <vector>

namespace port_texts {

inline const QString kBadId = QStringLiteral("ie_BadId - Specified comport doesn't exist");
inline const QString kHeld = QStringLiteral("ie_Open - device already open");
inline const QString kNotSet = QStringLiteral("The ComNumber property of the TApdComPort has not been set");
inline const QString kTooSmall = QStringLiteral("Output buffer too small for block");
inline const QString kRefused = QStringLiteral("Failed to put entire block");
inline const QString kEmpty = QStringLiteral("Buffer is empty");
inline const QString kDefaultTraceName = QStringLiteral("APRO.TRC");

} // namespace port_texts

// The byte ring: the last kTraceSize bytes moved in either direction. Receiving threads add to it too.
class TraceRing {
public:
    TraceRing();

    void clear();
    void add(char direction, const char* data, qsizetype size);
    // Oldest first; the ring is left empty.
    std::vector<TraceEntry> take();

private:
    std::mutex m_mutex;
    std::vector<TraceEntry> m_slots;
    std::size_t m_next = 0;
    std::size_t m_count = 0;
};

// Writes the ring's entries to the trace file `name` (nothing when it is empty; the ring is emptied either
// way); raises the file's error, saying the trace was discarded and the port is still open.
void write_trace_file(TraceRing& trace, const QString& name);
