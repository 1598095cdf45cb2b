// The firmware and map files of an update, read whole and checked before they are sent.
#include "hexfile/updatefile.h"

#include "hexfile/hexformat.h"
#include "hexfile/hexrecord.h"
#include "platform/textfile.h"

namespace qtx {

std::uint32_t CUpdateFile::Load(const std::filesystem::path& path, std::uint8_t format) {
    CTextLines text(kHexLineLimit, CTextLines::LongLine::End);
    if (!text.Open(path))
        return kResultFileOpenFailed;
    CHexDecoder decoder(format);
    CHexRecord record;
    bool ended = false;
    for (std::string line; text.Next(line); lines.push_back(std::move(line))) {
        if (line.empty())
            continue;
        if (decoder.Decode(line, record) != RecordFault::None) {
            faultLine = text.LineNumber();
            return kResultHexFormatError;
        }
        ended = record.kind == RecordKind::End;
    }
    if (text.Error() != 0)
        return kResultFileOpenFailed;
    if (text.Overlong())
        faultLine = text.LineNumber();
    return text.Overlong() || !ended ? std::uint32_t{kResultHexFormatError} : 0;
}

bool CUpdateFile::Next(std::string& line) {
    if (next == lines.size())
        return false;
    line = lines[next++];
    return true;
}

} // namespace qtx
