#pragma once
// The one line format of every wire trace of the project, the host's (QTX_TRACE=1) and the
// emulator's record alike, so that one tool reads both:
//   12.345 > $00837D<CR>
//   12.352 < &058300000428103C<CR>  result 000000
// milliseconds since the trace began with three decimals, ">" host to box, "<" box to
// host, printable ASCII as it is and every other byte as <CR>, <LF>, <ACK>, <SUB> or <xx>
// (two upper-case hex digits). It knows nothing of frames or of the rest of the project:
// the emulator shares it with the host, and nothing else.
#include <cstdint>
#include <string>

namespace qtx {

// Note: a line of words, not bytes, from one side's own steps ("=").
enum class TraceDirection { HostToBox, BoxToHost, Note };

// Starts line anew with the stamp of a piece `micros` after the trace began.
void BeginTraceLine(std::string& line, std::int64_t micros, TraceDirection direction);
void AppendTraceByte(std::string& line, unsigned char byte);
// Writes line and a line end in one write() where the descriptor takes it, so that lines of
// several writers on one descriptor stay whole, and clears it. False when a write failed
// (errno tells) or took nothing (errno 0).
bool WriteTraceLine(int fd, std::string& line);

} // namespace qtx
