#pragma once

namespace qtx {

// The program's own version (the top CMakeLists.txt sets it), shown by --version and About.
inline constexpr const char* kProgramVersion = QTX_VERSION;

} // namespace qtx
