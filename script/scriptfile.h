#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "script/scripttext.h"

namespace qtx {

class CScriptRunner;

// Far more than a line runs (kScriptLineLength); a longer line makes the file unreadable, so
// that memory follows this limit and never the file.
constexpr std::size_t kScriptFileLineLimit = 64 * 1024;

// A script file's lines as the editor shows them: every line read gets its line end, so the
// text ends with an empty last line. False with the system's text (or the overlong line's
// number) in error.
bool LoadScriptFile(const std::filesystem::path& path, std::vector<std::string>& lines,
                    std::string& error);
// Writes each line end as CR LF, a CR, 01h or 01h pair at a line end as one line end, and a
// last line without line end without one. The old file is replaced only once the new one is
// complete and on disk, keeping its mode; a symbolic link is written through. False with
// the system's text in error.
bool SaveScriptFile(const std::filesystem::path& path, const CScriptText& text, std::string& error);

// Both with their failure shown under "Error:".
bool OpenScript(const std::filesystem::path& path, CScriptBuffer& text);
bool SaveScript(const std::filesystem::path& path, const CScriptText& text);

// The script named on the command line, at the script window's first display: the flag is
// cleared, the file loaded as Open loads it and run from its first line. False when the
// flag was clear or the file could not be loaded (its error shown under "Error:").
bool RunOnStart(bool& runOnStart, const std::filesystem::path& path, CScriptBuffer& text,
                CScriptRunner& runner);

} // namespace qtx
