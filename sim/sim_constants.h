#pragma once

// The controller's limits as the simulator reads them. The simulator keeps its own copy on purpose: it
// checks the program against an independent reading of the controller, not against the program's own.
namespace sim_limits {

inline constexpr int kDescriptionWidth = 16; // description field of the configuration
inline constexpr int kAddressWidth = 5;      // address field of the configuration
inline constexpr int kNumberWidth = 5;       // number and relay fields of the configuration
inline constexpr int kFoldAbove = 40000;     // values above this are sent as value - 65536
inline constexpr int kWordModulus = 65536;   // 16-bit two's complement on the wire
inline constexpr int kSmsFieldCount = 4;     // three numbers and the station name
inline constexpr int kRelayCount = 16;
inline constexpr int kProductCount = 25;
inline constexpr int kUnitCount = 2;
inline constexpr int kTableRows = 2000;      // rows of one strapping table
inline constexpr int kTableEndValue = 65000; // "65000" closes a table

inline constexpr int kBurstLength = 20; // characters the controller takes in one burst
// A gap of at least this long ends a burst. The program pauses 100 ms after every 20 characters and a
// transmitter that does not pause shows gaps near 0 ms on a pseudo-terminal; the simulator measures the
// gaps when its thread reads the bytes, which can be late by tens of milliseconds on a loaded machine.
// 50 ms lies well clear of both, so a late read does not turn a real pause into a false flag and a
// missing pause is still flagged. (The controller itself wants 79 ms; the program's 100 ms keeps that.)
inline constexpr int kBurstPauseMs = 50;
inline constexpr int kLineByteMicros = 1042;      // one byte (10 bits) at 9600 baud
inline constexpr int kSimMaxLine = 1024;          // characters one request line may hold before it is dropped
inline constexpr int kSimSplitPauseMicros = 2000; // pause between the bytes of a reply sent one at a time
inline constexpr int kSimOverlongLine = 300;      // length of the lines of the "overlong" fault
inline constexpr int kSimLongTable = 2500;        // rows sent by the "table-2500" fault

} // namespace sim_limits
