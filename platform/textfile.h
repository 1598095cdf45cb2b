#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/system.h"

namespace qtx {

// A Windows text file read line by line: the line end (LF, or CR LF; every CR before the
// line end, so that a file saved twice as CR LF reads the same) is dropped, NUL and any
// other bytes stay in the line, a last line without LF counts, and the lines end at the
// end of the file or at a read error. The last line read can be handed back, so that a
// reader that stops at a line of another kind leaves it for the next reader.
class CTextLines {
public:
    // What a line of more than maxLength bytes (a CR before the LF counted) does. Either way
    // no more than maxLength bytes of it are held, and its tail never reads as a line.
    enum class LongLine {
        Skip, // passed over whole
        End,  // ends the lines: Next answers false and Overlong() tells
    };

    CTextLines(std::size_t maxLength, LongLine longLine);
    ~CTextLines();
    CTextLines(const CTextLines&) = delete;
    CTextLines& operator=(const CTextLines&) = delete;

    // Only a regular file, opened without blocking: a FIFO or a device would block or never
    // end. False with Error() set: the errno of the open, EISDIR for a folder,
    // kErrorNotRegularFile for anything else.
    bool Open(const std::filesystem::path& path);
    // The errno of a failed open or of the read error that ended the lines; 0 when none.
    int Error() const { return error; }
    // The lines ended at a line longer than the limit (LongLine::End); LineNumber() is its.
    bool Overlong() const { return overlong; }

    // False, the line untouched, when no line is left.
    bool Next(std::string& line);
    // Number of the line Next gave last, counting from 1 and counting skipped lines.
    std::size_t LineNumber() const { return lineNumber; }
    void HandBack() { handedBack = true; }

private:
    // The bytes up to the next LF; false when none are left.
    bool ReadRawLine(std::string& text, bool& tooLong);
    bool Fill();

    std::size_t maxLength;
    LongLine longLine;
    bool overlong = false;
    int fd = -1;
    int error = 0;
    char buffer[16384];
    std::size_t position = 0;
    std::size_t filled = 0;
    bool atEnd = false;
    std::string reading; // reused for every raw line
    std::string current;
    std::size_t lineNumber = 0;
    std::size_t rawLines = 0;
    bool handedBack = false;
};

// The longest line of an Intel HEX or S-record file: an Intel record of 255 data bytes (521
// characters) and the CR of its line end. A longer line is no record of either format.
constexpr std::size_t kHexLineLimit = 522;

// Every text file the program writes: WriteLine ends each line with CR LF, Write puts bytes
// as they are (lines kept exactly as received). Output is gathered in a buffer, so a file of
// short lines costs a few large writes. A write error sticks: later calls do nothing and
// Close reports it.
class CTextWriter {
public:
    enum class Creation {
        Truncate,  // a new file, or an existing one emptied
        Exclusive, // only a new file, never through a symbolic link
        // The file is written as a new temporary file beside it and put in its place only
        // by a Close that succeeds (after fsync), so the old file stays whole until then.
        // A symbolic link is written through (the link stays); the old file's mode (and,
        // where allowed, owner) carry over. A target that exists and is not a regular
        // file (a device) is written directly, as Truncate does.
        Replace,
    };

    CTextWriter() = default;
    // Closes; an error then goes unreported, so call Close. A replacement not closed is
    // abandoned without a trace.
    ~CTextWriter();
    CTextWriter(const CTextWriter&) = delete;
    CTextWriter& operator=(const CTextWriter&) = delete;

    // False with Error() set: the errno of the open, EISDIR for a folder.
    bool Create(const std::filesystem::path& path, Creation creation = Creation::Truncate);
    bool IsOpen() const { return fd >= 0; }
    int Error() const { return error; }

    bool Write(std::string_view bytes);
    bool WriteLine(std::string_view text);
    // Writes what is buffered and closes; false when any write of the file failed. A
    // replacement then takes the target's place; when that fails, the old file is untouched
    // and Abandon decides what becomes of the new one.
    bool Close();
    // Ends a replacement without replacing: what was written is kept as the partial file
    // (the target's name + ".partial", replacing an older one) or removed. The target stays
    // as it was. Other creations are closed as they are. The partial file's path, empty
    // when none was kept.
    std::filesystem::path Abandon(bool keepPartial);

private:
    bool Flush();
    bool CreateReplacement(const std::filesystem::path& path);

    int fd = -1;
    int error = 0;
    std::filesystem::path target;    // of a replacement, links resolved
    std::filesystem::path temporary; // of a replacement until it is renamed or removed
    std::string buffer;
};

} // namespace qtx
