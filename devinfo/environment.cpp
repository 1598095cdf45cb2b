// The environment: setting and ID-code files, the profile's section, what it sets in the record.
#include "devinfo/environment.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "devinfo/mcuinfo.h"
#include "platform/system.h"
#include "platform/text.h"
#include "platform/textfile.h"
#include "platform/userport.h"

namespace qtx {

namespace {

constexpr std::string_view unjustFileText = "It is unjust environment setting file";

// Generous for one line of settings; what lies beyond is never looked at.
constexpr std::size_t firstLineLimit = 64 * 1024;

void ShowFileError(int error) {
    UserPort().ShowMessage(SystemErrorText(error), "Error:", MessageIcon::Error,
                           MessageButtons::Ok);
}

// The settings files are written as one line without a line end.
bool WriteLineFile(const std::filesystem::path& path, std::string_view line) {
    // Non-blocking: a named pipe without a reader fails instead of waiting forever. Both
    // files carry the ID code in the clear: a new one is its owner's alone.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        ShowFileError(errno);
        return false;
    }
    while (!line.empty()) {
        ssize_t done = write(fd, line.data(), line.size());
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0) {
            int error = errno;
            close(fd);
            ShowFileError(error);
            return false;
        }
        line.remove_prefix(static_cast<std::size_t>(done));
    }
    if (close(fd) != 0) {
        ShowFileError(errno);
        return false;
    }
    return true;
}

// The first line as a text-mode reader sees it: without its line end and ending at a NUL
// byte. False with error set when the file cannot be read; hasLine false when the file is
// empty. A first line too long for settings reads as an empty one.
bool ReadFirstLine(const std::filesystem::path& path, std::string& line, bool& hasLine,
                   int& error) {
    line.clear();
    hasLine = false;
    CTextLines text(firstLineLimit, CTextLines::LongLine::Skip);
    if (!text.Open(path)) {
        error = text.Error();
        return false;
    }
    hasLine = text.Next(line);
    if (text.Error() != 0) {
        error = text.Error();
        line.clear();
        return false;
    }
    if (hasLine && text.LineNumber() != 1)
        line.clear();
    line.resize(std::min(line.size(), line.find('\0')));
    return true;
}

} // namespace

CEnvironment& Environment() {
    static CEnvironment environment;
    return environment;
}

void CEnvironment::ClearSettings() {
    CEnvironment cleared;
    cleared.protectType = protectType;
    cleared.protectStatus = protectStatus;
    cleared.aplStartWav = std::move(aplStartWav);
    cleared.aplEndWav = std::move(aplEndWav);
    cleared.programEndWav = std::move(programEndWav);
    cleared.verifyEndWav = std::move(verifyEndWav);
    *this = std::move(cleared);
}

void CEnvironment::ApplyToRecord(CMcuInfo& record) const {
    record.userOffset = offsetAddress;
    record.idCodeFormat = static_cast<std::int32_t>(idCodeFormat);
    record.idCode = idCode;
    if (record.blockSetCmd || record.lockTypeSelectable)
        record.lockType = lockType;
    else
        record.lockType = record.lockTypeHigh == 1 ? 8 : 0;
    record.clockTiming = record.clockSelectable ? static_cast<std::uint8_t>(clockTiming) : 0;
    if (record.protectBitWrite && record.protectInfoValid) {
        record.protectTypeSetting = ProtectTypeFor(record, protectType);
        record.protectStatusSetting = protectStatus;
    }
}

std::uint32_t ProtectTypeFor(const CMcuInfo& record, int chosen) {
    return record.protectMode == 0   ? static_cast<std::uint32_t>(chosen)
           : record.protectMode == 1 ? 0
                                     : 1;
}

bool CEnvironment::WriteEnvironmentFile(const std::filesystem::path& path,
                                        const CMcuInfo& record) const {
    if (path.empty())
        return false;
    const std::uint32_t before[] = {record.deviceNo, record.userOffset, record.lockType,
                                    record.clockTiming,
                                    static_cast<std::uint32_t>(record.idCodeFormat)};
    const std::uint32_t after[] = {record.idCodeAddress, static_cast<std::uint32_t>(firmRewrite),
                                   static_cast<std::uint32_t>(idAreaCheck)};
    std::string line;
    for (std::uint32_t value : before)
        line += FormatHex(value, true) + ",";
    line += record.idCode;
    for (std::uint32_t value : after) {
        line += ',';
        line += FormatHex(value, true);
    }
    return WriteLineFile(path, line);
}

bool CEnvironment::ReadEnvironmentFile(const std::filesystem::path& path, std::string& logText) {
    std::string line;
    bool hasLine = false;
    int error = 0;
    if (!ReadFirstLine(path, line, hasLine, error)) {
        logText = SystemErrorText(error) + "\n";
        return false;
    }
    // Eight numbers around the ID code: the first five and the last three fields, so that
    // an ID code with a comma cannot shift the numbers after it. The code itself ends at its
    // comma, as in an ID-code file.
    std::vector<std::string_view> fields = Split(line, ',');
    bool valid = hasLine && fields.size() >= 9;
    std::uint32_t numbers[8] = {};
    for (std::size_t i = 0; valid && i < 8; ++i)
        valid = ReadHexNumber(fields[i < 5 ? i : fields.size() - 8 + i], numbers[i]);
    if (!valid) {
        logText = std::string(unjustFileText) + "\n";
        return false;
    }
    const std::string_view idField = fields[5];

    int keptPort = commPort;
    int keptBaudRate = baudRate;
    ClearSettings();
    commPort = keptPort;
    baudRate = keptBaudRate;
    unitNo = 0;
    deviceNo = static_cast<std::uint8_t>(numbers[0]);
    offsetAddress = numbers[1];
    lockType = static_cast<std::uint8_t>(numbers[2]);
    clockTiming = static_cast<std::uint8_t>(numbers[3]);
    idCodeFormat = static_cast<std::uint8_t>(numbers[4]);
    idCode = idField;
    idCodeAddress = numbers[5];
    firmRewrite = static_cast<int>(numbers[6]);
    idAreaCheck = static_cast<int>(numbers[7]);
    return true;
}

std::string EnvironmentSection(std::uint8_t unitNo, std::uint8_t deviceNo) {
    if (unitNo == 0 && deviceNo == 0)
        return "DEFAULT";
    return FormatHex(unitNo, false) + "," + FormatHex(deviceNo, false);
}

bool WriteIdFile(const std::filesystem::path& path, std::uint32_t idCodeFormat,
                 const std::string& idCode) {
    return WriteLineFile(path, FormatHex(idCodeFormat, false) + "," + idCode);
}

bool ReadIdFile(const std::filesystem::path& path, std::uint32_t& idCodeFormat,
                std::string& idCode) {
    std::string line;
    bool hasLine = false;
    int error = 0;
    if (!ReadFirstLine(path, line, hasLine, error)) {
        ShowFileError(error);
        return false;
    }
    if (!hasLine)
        return false;
    std::size_t comma = line.find(',');
    std::uint32_t format = 0;
    ReadHexNumber(line.substr(0, comma), format); // no number reads as ASCII, as any but 1
    idCodeFormat = format == 1 ? 1 : 0;
    idCode = comma == std::string::npos ? std::string() : Split(line, ',')[1];
    return true;
}

} // namespace qtx
