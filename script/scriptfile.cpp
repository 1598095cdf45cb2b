// Script files: open, save and the script run at start.
#include "script/scriptfile.h"

#include "platform/system.h"
#include "platform/textfile.h"
#include "platform/userport.h"
#include "script/runner.h"

namespace qtx {

bool LoadScriptFile(const std::filesystem::path& path, std::vector<std::string>& lines,
                    std::string& error) {
    CTextLines reader(kScriptFileLineLimit, CTextLines::LongLine::End);
    if (!reader.Open(path)) {
        error = SystemErrorText(reader.Error());
        return false;
    }
    // Lines gather in a local vector, so a failure halfway leaves the caller's lines as they were.
    std::vector<std::string> read;
    std::string line;
    while (reader.Next(line))
        read.push_back(line);
    // The loop ends in the same way at the end of the file and on a failure; only these checks
    // tell them apart.
    if (reader.Overlong()) {
        error = "Line " + std::to_string(reader.LineNumber()) + " is longer than " +
                std::to_string(kScriptFileLineLimit) + " characters.";
        return false;
    }
    if (reader.Error() != 0) {
        error = SystemErrorText(reader.Error());
        return false;
    }
    // SaveScriptFile writes the last line without a line end, so this empty entry gives the file's
    // own last line its line end: lines A and B become three entries and are saved with two line
    // ends.
    read.emplace_back();
    lines = std::move(read);
    return true;
}

bool SaveScriptFile(const std::filesystem::path& path, const CScriptText& text,
                    std::string& error) {
    CTextWriter writer;
    if (!writer.Create(path, CTextWriter::Creation::Replace)) {
        error = SystemErrorText(writer.Error());
        return false;
    }
    const std::size_t count = text.LineCount();
    bool dropLeadingMark = false;
    for (std::size_t n = 0; n < count; ++n) {
        std::string line = text.Line(n);
        // The lines "A 01h" and "01h B" are written as "A" and "B". The first line of the text
        // keeps a leading 01h, since no line end precedes it.
        if (dropLeadingMark && !line.empty() && line.front() == '\x01')
            line.erase(0, 1);
        // A CR or 01h before the line end and a 01h after it belong to that one line end.
        if (n + 1 < count && !line.empty() && (line.back() == '\r' || line.back() == '\x01'))
            line.pop_back();
        dropLeadingMark = true;
        // A failed write only ends the loop; the result then rests on Close below.
        if (n + 1 < count ? !writer.WriteLine(line) : !writer.Write(line))
            break;
    }
    if (!writer.Close()) {
        error = SystemErrorText(writer.Error());
        writer.Abandon(false);
        return false;
    }
    return true;
}

namespace {
bool ShowFileError(const std::string& error) {
    UserPort().ShowMessage(error, "Error:", MessageIcon::Error, MessageButtons::Ok);
    return false;
}
} // namespace

bool OpenScript(const std::filesystem::path& path, CScriptBuffer& text) {
    CWaitCursor wait;
    std::string error;
    if (!LoadScriptFile(path, text.lines, error))
        return ShowFileError(error);
    // Moved only after a successful load: the old caret could lie beyond the new text, while a
    // failed load keeps both.
    text.SetCaret(0);
    return true;
}

bool SaveScript(const std::filesystem::path& path, const CScriptText& text) {
    CWaitCursor wait;
    std::string error;
    return SaveScriptFile(path, text, error) || ShowFileError(error);
}

bool RunOnStart(bool& runOnStart, const std::filesystem::path& path, CScriptBuffer& text,
                CScriptRunner& runner) {
    if (!runOnStart)
        return false;
    // Cleared before the load, so a file that cannot be loaded is not tried again by a later call.
    runOnStart = false;
    if (!OpenScript(path, text))
        return false;
    // Returns once the run has ended; failed script lines do not change the result below.
    runner.Restart();
    return true;
}

} // namespace qtx
