#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace qtx {

// A Windows text file read line by line: the line end (LF, or CR LF; every CR before the
// line end, so that a file saved twice as CR LF reads the same) is dropped, NUL and any
// other bytes stay in the line, a last line without LF counts, and the lines end at the
// end of the file or at a read error. The last line read can be handed back, so that a
// reader that stops at a line of another kind leaves it for the next reader.
class CTextLines {
public:
    static constexpr std::size_t unlimited = static_cast<std::size_t>(-1);

    // Lines of more than maxLength bytes (a CR before the LF counted) are skipped whole, so
    // that the tail of a long line never reads as a line of its own.
    explicit CTextLines(std::size_t maxLength = unlimited);
    ~CTextLines();
    CTextLines(const CTextLines&) = delete;
    CTextLines& operator=(const CTextLines&) = delete;

    // Only a regular file: a FIFO or a device would block or never end. False with Error()
    // set: the errno of the open, EISDIR for a folder, EINVAL for anything else.
    bool Open(const std::filesystem::path& path);
    // The errno of a failed open or of the read error that ended the lines; 0 when none.
    int Error() const { return error; }

    // False, the line untouched, when no line is left.
    bool Next(std::string& line);
    // Number of the line Next gave last, counting from 1 and counting skipped lines.
    std::size_t LineNumber() const { return lineNumber; }
    void HandBack() { handedBack = true; }

private:
    // The bytes up to the next LF; false when none are left.
    bool ReadRawLine(std::string& text, bool& overlong);
    bool Fill();

    std::size_t maxLength;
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

// Every text file the program writes: WriteLine ends each line with CR LF, Write puts bytes
// as they are (lines kept exactly as received). Output is gathered in a buffer, so a file of
// short lines costs a few large writes. A write error sticks: later calls do nothing and
// Close reports it.
class CTextWriter {
public:
    enum class Creation {
        Truncate,  // a new file, or an existing one emptied
        Exclusive, // only a new file, never through a symbolic link
    };

    CTextWriter() = default;
    ~CTextWriter(); // closes; an error then goes unreported, so call Close
    CTextWriter(const CTextWriter&) = delete;
    CTextWriter& operator=(const CTextWriter&) = delete;

    // False with Error() set: the errno of the open, EISDIR for a folder.
    bool Create(const std::filesystem::path& path, Creation creation = Creation::Truncate);
    bool IsOpen() const { return fd >= 0; }
    int Error() const { return error; }

    bool Write(std::string_view bytes);
    bool WriteLine(std::string_view text);
    // Writes what is buffered and closes; false when any write of the file failed.
    bool Close();

private:
    bool Flush();

    int fd = -1;
    int error = 0;
    std::string buffer;
};

} // namespace qtx
