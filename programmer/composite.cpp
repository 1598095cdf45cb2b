// The programmer's composite exchanges: device setting, ID code, secret code, erase lists.
#include "programmer/programmer.h"

#include "platform/clock.h"

#include <algorithm>

namespace qtx {
namespace {

constexpr std::uint8_t kEraseWholeDevice = 0;
constexpr std::uint8_t kEraseOneBlock = 1;
// The two constants above are kinds placed in an outgoing erase request, while this one is matched
// against the kind of an entry in record.eraseInfo and is not sent.
constexpr std::uint8_t kEraseRangeKind = 4;
// Tested in the attribute of the range that holds a block's erase address. When set,
// EraseBlockList erases that block with bselOutput switched to 1.
constexpr std::uint32_t kBselAttributeBit = 0x02;
constexpr std::uint8_t kPageParam = 4;

// Neither title ends in a line break, because AppendBlock starts each entry with one. A list
// holding only its title therefore means no block was added.
constexpr const char* kErasedTitle = " [Erase block]";
constexpr const char* kFailedTitle = " [Erase error block]";

void AppendBlock(std::string& text, std::string_view block) {
    text += "\n  ";
    text += block;
}

bool IsEraseError(std::uint32_t result) {
    return HasStatusClass(result, StatusClass::EraseError);
}

} // namespace

// --- erases, basic family -----------------------------------------------------------------

// Erase requests keep the attribute the caller stored for the chosen range.
bool CProgrammer::EraseAll(std::uint32_t eraseAddress, StepFlags flags) {
    // Start, end and address are all the same value, as the whole-device kind needs no range. The
    // order of the steps matters: PrepareTarget first, then the optional area preparation, then
    // the erase itself.
    const TargetRequest request{kCommandErase, eraseAddress, eraseAddress, eraseAddress,
                                kEraseWholeDevice};
    if (!PrepareTarget(request, flags))
        return false;
    if (record.prepareArea == 4) {
        if (!PrepareEraseAll(flags))
            return FailTarget(request, result);
        // The preparation has already gone out with the caller's first flag, so the erase that
        // follows must not open the sequence a second time.
        flags.first = false;
    }
    bool ok = SendTarget(request, BasicModeByte(flags), CommandTimeout(kCommandErase));
    ReportTarget(request);
    return ok;
}

bool CProgrammer::EraseBlock(std::uint32_t blockStart, std::uint32_t blockEnd,
                             std::uint32_t eraseAddress, StepFlags flags) {
    // Bit 0 of the erase address is cleared, so 0x2001 is sent as 0x2000. The block bounds go out
    // unchanged.
    const TargetRequest request{kCommandErase, blockStart, blockEnd, eraseAddress & ~1u,
                                kEraseOneBlock};
    if (!PrepareTarget(request, flags))
        return false;
    if (record.prepareArea == 4) {
        // Only this block is prepared, where EraseAll and EraseBlockList prepare through
        // PrepareEraseAll. A failure is passed on with the result the preparation left behind.
        if (!PrepareErase(blockStart, blockEnd, flags))
            return FailTarget(request, result);
        flags.first = false;
    }
    bool ok = SendTarget(request, BasicModeByte(flags), CommandTimeout(kCommandErase));
    ReportTarget(request);
    return ok;
}

// Shared by both list erases. Without failures the block lists are dropped and the short report is
// used; with failures the failed list is shown, preceded by the erased list only if that holds a
// block, since both strings always carry their title.
void CProgrammer::ReportEraseBlocks(const std::string& erased, const std::string& failed,
                                    bool anyErased, bool anyFailed, ElapsedTime elapsed) {
    if (!anyFailed)
        theReporter.ReportEraseAll(result, elapsed);
    else
        theReporter.ReportEraseList(result, elapsed, anyErased ? erased + "\n" + failed : failed);
}

// Erases the listed blocks one by one and makes one report at the end, also when the loop stops
// early. An erase error ends the loop only if record.stopOnEraseError is set; any other error
// always ends it. A tolerated error is cleared from result, so the return value tells only of the
// error that stopped the loop, and the failed blocks appear just in the report.
bool CProgrammer::EraseBlockList(std::span<const EraseArea> areas, StepFlags flags) {
    // the whole-device entries are choices of the list, not blocks, wherever they stand
    std::vector<const EraseArea*> blocks;
    for (const EraseArea& area : areas)
        if (area.rangeText != kWholeEraseText)
            blocks.push_back(&area);
    const std::uint32_t first = blocks.empty() ? record.startAddress : blocks.front()->start;
    // Stands for the list as a whole in the shared preparation and in early failures. It carries
    // the start of the first real block, or the record's start address when there is none.
    const TargetRequest whole{kCommandErase, first, first, first, kEraseWholeDevice};
    if (blocks.empty()) // a list without blocks erases nothing: never report that as done
        return FailTarget(whole, kResultEraseImpossible);
    if (!PrepareTarget(whole, flags))
        return false;
    if (record.prepareArea == 4) {
        if (!PrepareEraseAll(flags))
            return FailTarget(whole, result);
        flags.first = false;
    }
    CStopwatch watch(record.showTime);
    std::string erased = kErasedTitle;
    std::string failed = kFailedTitle;
    bool anyErased = false;
    bool anyFailed = false;
    result = kResultOk;
    // the final block closes the sequence, also when it is the only one
    StepFlags step{flags.first, blocks.size() == 1};
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const EraseArea& area = *blocks[i];
        const TargetRequest request{kCommandErase, area.start, area.end, area.extra & ~1u,
                                    kEraseOneBlock};
        Clock().Sleep(kBlockPauseMs);
        // The request's address decides here, not the block's start and end. Both limits of a
        // range are inclusive, and one matching range with the attribute bit is enough.
        const bool switched =
            std::any_of(record.blockAttributes.begin(), record.blockAttributes.end(),
                        [&](const BlockAttribute& range) {
                            return range.first <= request.address &&
                                   request.address <= range.last &&
                                   (range.attribute & kBselAttributeBit) != 0;
                        });
        // SetDevice reads bselOutput straight from the record, not from the setting passed to it,
        // so the record itself must be changed for the switch and put back afterwards.
        const std::uint8_t bsel = record.bselOutput;
        if (switched) {
            record.bselOutput = 1;
            if (!SetDevice(OwnSetting())) {
                // RestoreDevice runs an exchange of its own and overwrites result. The cause of
                // the failed switch is kept so that it, and not the outcome of the restore, is
                // reported.
                const std::uint32_t switchResult = result;
                record.bselOutput = bsel;
                RestoreDevice();
                result = switchResult;
                break;
            }
        }
        bool ok = SendTarget(request, BasicModeByte(step), CommandTimeout(kCommandErase));
        // Saved for the same reason: a successful RestoreDevice below would otherwise hide an
        // erase error behind its own success.
        const std::uint32_t eraseResult = result;
        if (ok) {
            AppendBlock(erased, area.rangeText);
            anyErased = true;
        } else if (IsEraseError(result)) {
            AppendBlock(failed, area.rangeText);
            anyFailed = true;
        }
        if (switched) {
            record.bselOutput = bsel;
            if (!RestoreDevice())
                break; // the box no longer holds the recorded setting
            result = eraseResult;
        }
        // Goes on after a success, or after an erase error while stopOnEraseError is off. On a
        // break result keeps the error for the report and the return value.
        if (!ok && !(IsEraseError(result) && !record.stopOnEraseError))
            break;
        result = kResultOk;
        // Prepares the flags of the next block. After a failed block the next one opens a new
        // sequence, so it carries the first flag again.
        step.first = !ok;
        // The test looks one block ahead: with three blocks it becomes true after index 1, since 1
        // + 2 == 3, so that index 2 is sent as the last.
        step.last = i + 2 == blocks.size();
    }
    ReportEraseBlocks(erased, failed, anyErased, anyFailed, watch.Elapsed());
    return Succeeded(result);
}

bool CProgrammer::PrepareErase(std::uint32_t start, std::uint32_t end, StepFlags flags) {
    return SendTarget({kCommandPrepareErase, start, end}, BasicModeByte(flags),
                      CommandTimeout(kCommandPrepareErase));
}

// Prepares each attribute range separately, or the record's full address range if there are no
// ranges. The outcome is left in result for the callers, which hand it to FailTarget.
bool CProgrammer::PrepareEraseAll(StepFlags flags) {
    const auto& ranges = record.blockAttributes;
    if (ranges.empty())
        return PrepareErase(record.startAddress, record.endAddress, flags);
    // the erase that follows keeps the attribute its caller chose
    const std::uint8_t attribute = record.currentAttribute;
    StepFlags step = flags;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        // Each range is prepared under its own attribute, narrowed to a byte. The caller's value
        // is put back after the loop, also when the loop breaks.
        record.currentAttribute = static_cast<std::uint8_t>(ranges[i].attribute);
        PrepareErase(ranges[i].first, ranges[i].last, step);
        if (i > 0 && result == kResultWriteFailed)
            break;
        // Only the first range carries the caller's flags; the later ones neither open nor close
        // the sequence.
        step = {false, false};
    }
    record.currentAttribute = attribute;
    return Succeeded(result);
}

// --- erases, table-driven family ----------------------------------------------------------

bool CProgrammer::EraseAllTable(std::uint32_t eraseAddress, StepFlags flags,
                                std::uint32_t romType) {
    return RunTable({kCommandErase, 0, 0, eraseAddress, kEraseWholeDevice}, flags, romType);
}

bool CProgrammer::EraseBlockTable(std::uint32_t start, std::uint32_t end,
                                  std::uint32_t eraseAddress, std::uint32_t romType,
                                  StepFlags flags) {
    return RunTable({kCommandErase, start, end, eraseAddress, kEraseOneBlock}, flags, romType);
}

// Erases whole blocks: a block that the range touches only in part is sent with its own full
// bounds, so data outside the range is erased too. Erase errors are collected whatever
// stopOnEraseError says, and any other error stops the loop.
bool CProgrammer::EraseRangeTable(std::uint32_t start, std::uint32_t end, StepFlags flags) {
    CStopwatch watch(record.showTime);
    std::string erased = kErasedTitle;
    std::string failed = kFailedTitle;
    bool anyErased = false;
    bool anyFailed = false;
    // every range block that overlaps the range, not only those at its two ends
    std::vector<const EraseInfoEntry*> blocks;
    // Two inclusive ranges overlap when each starts no later than the other ends. For the range
    // 0x2800 to 0x47FF, a block 0x2000 to 0x2FFF is taken, as 0x2000 <= 0x47FF and 0x2800 <=
    // 0x2FFF, while a block starting at 0x4800 is not.
    for (const EraseInfoEntry& entry : record.eraseInfo)
        if (entry.kind == kEraseRangeKind && entry.start <= end && start <= entry.end)
            blocks.push_back(&entry);
    // nothing to erase is "erase impossible", never the outcome of an earlier exchange
    result = kResultEraseImpossible;
    StepFlags step{flags.first, false};
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const EraseInfoEntry& entry = *blocks[i];
        step.last = i + 1 == blocks.size();
        const TargetRequest request{kCommandErase, entry.start, entry.end, entry.address,
                                    kEraseOneBlock};
        // The ROM type is looked up for every block, because one range may cover blocks of
        // different types.
        bool ok = SendTarget(request, ExtendedModeByte(RomTypeAt(entry.start), step),
                             CommandTimeout(kCommandErase));
        Clock().Sleep(kBlockPauseMs);
        if (ok) {
            AppendBlock(erased, entry.name);
            anyErased = true;
            step.first = false;
        } else if (IsEraseError(result)) {
            AppendBlock(failed, entry.name);
            anyFailed = true;
            // Clearing the error lets the remaining blocks run. If nothing else fails the method
            // returns true, and the failed block shows only in the report. The next block then
            // opens a new sequence.
            result = kResultOk;
            step.first = true;
        } else {
            break;
        }
    }
    ReportEraseBlocks(erased, failed, anyErased, anyFailed, watch.Elapsed());
    return Succeeded(result);
}

bool CProgrammer::EraseNamedTable(std::string_view addresses, StepFlags flags) {
    CStopwatch watch(record.showTime);
    std::vector<ListItem> items;
    if (!CMcuInfo::SplitList(std::string(addresses), items))
        result = kResultEraseImpossible;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::uint32_t address = items[i].value;
        // The caller's flags are spread over the list: first goes only to the first address and
        // last only to the last. A single address gets both as they were passed.
        StepFlags step{i == 0 && flags.first, i + 1 == items.size() && flags.last};
        bool ok =
            SendTarget({kCommandErase, 0, 0, address, kEraseWholeDevice},
                       ExtendedModeByte(RomTypeAt(address), step), CommandTimeout(kCommandErase));
        Clock().Sleep(kBlockPauseMs);
        if (!ok)
            break;
    }
    theReporter.ReportEraseAll(result, watch.Elapsed());
    return Succeeded(result);
}

// --- device setting -----------------------------------------------------------------------

DeviceSetting CProgrammer::OwnSetting() const {
    return {record.startAddress, record.endAddress,    Map().RamBase(),
            record.deviceNo,     record.commAlgorithm, record.dataType,
            record.vddOutput,    record.clockTiming,   record.lockType};
}

// Sends one device setting and reports it. Some option bits come from the record rather than from
// the argument, so a caller that varies them has to change the record first. An address that does
// not fit is refused before anything is sent.
bool CProgrammer::SetDevice(const DeviceSetting& s) {
    // the RAM base is the record's offset plus the user's: their sum must fit as well
    if (!FitsAddressField(s.start) || !FitsAddressField(s.end) || !FitsAddressField(s.ramBase) ||
        !FitsAddressField(Map().RamOffset(0))) {
        result = kResultParameterError;
        theReporter.ReportWithKey(result, kCommandMcuSet, {});
        return false;
    }
    // Options are packed into one hex digit. With clockTiming 1, a start of 0x100000 and
    // voltageOption set, the value grows from 1 to 3 to 7; passwordAttr 2 would make it 15, the
    // digit F.
    std::uint32_t first = s.clockTiming;
    if ((s.start & 0x100000) != 0 || record.extendedAddress)
        first |= 2;
    if (record.voltageOption)
        first |= 4;
    if (record.passwordAttr == 2)
        first |= 8;
    std::uint32_t second = s.lockType;
    if (record.bselOutput == 1)
        second |= 2;
    if (record.idCodeType == 2)
        second |= 4;
    std::string payload = HexFields({{s.start, 6},
                                     {s.end, 6},
                                     {s.ramBase, 6},
                                     {s.deviceNo, 2},
                                     {s.commAlgorithm, 2},
                                     {s.dataType, 2},
                                     {s.vddOutput, 2},
                                     {first, 1},
                                     {second, 1}});
    ExchangeCommand(kCommandMcuSet, payload);
    theReporter.ReportWithKey(result, kCommandMcuSet, {});
    return Succeeded(result);
}

// Sends the recorded setting again after a temporary one. This replaces result, so a caller that
// still needs an earlier outcome must save it first.
bool CProgrammer::RestoreDevice() {
    return SetDevice(OwnSetting());
}

// Runs one command over a range whose parts need different algorithms. Each piece gets its own
// device setting followed by the command; the loop stops at the first failure, the recorded
// setting is restored in every case, and the pieces are reported as one command.
bool CProgrammer::SplitCommand(std::uint8_t command, std::uint32_t start, std::uint32_t end,
                               StepFlags flags, std::uint32_t romType) {
    const TargetRequest request{command, start, end};
    std::vector<WriteModeRange> pieces;
    record.WriteModeRanges(start, end, record.optimizationMode, pieces);
    if (pieces.empty()) // nothing to run: never pass off an earlier exchange's result
        return FailTarget(request, kResultParameterError);
    const std::uint8_t mode = ExtendedModeByte(romType, flags);
    CStopwatch watch(record.showTime);
    std::uint32_t sum = 0;
    Defect defect;
    for (const WriteModeRange& piece : pieces) {
        // A fresh copy for each piece, so only the algorithm differs and the record keeps the
        // value that RestoreDevice sends later.
        DeviceSetting setting = OwnSetting();
        setting.commAlgorithm = piece.algorithm;
        if (!SetDevice(setting))
            break;
        if (!SendTarget({command, piece.first, piece.last}, mode, kSplitStepTimeoutMs)) {
            // Kept aside because the restoring exchange still follows; it is put back into
            // lastDefect afterwards.
            defect = lastDefect;
            if (command == kCommandProgram && HasStatusClass(result, StatusClass::WriteDefect) &&
                record.programParam == kPageParam)
                result = kResultWriteDefectNoData;
            break;
        }
        // The piece checksums add up modulo 0x10000: 0xFFF0 plus 0x0020 gives 0x0010. A failed
        // piece adds nothing.
        sum = (sum + lastStep.checksum) & 0xFFFF;
    }
    const std::uint32_t commandResult = result;
    // A failed restore outranks the command's own outcome, even a success, because the device
    // setting is then no longer the recorded one.
    result = RestoreDevice() ? commandResult : kResultWriteFailed;
    const ElapsedTime e = watch.Elapsed();
    // lastStep so far describes a single piece. It is rebuilt with the total time and sum before
    // the report for the whole range is made.
    lastStep = MacroStep{command, e, 0, 0, sum};
    lastDefect = defect;
    if (result == kResultWriteDefectNoData) // only the text-data form knows the page defect
        theReporter.ReportTextData(result, command, e, start, end, 0, sum,
                                   TextDefect{defect.address, {}, {}}, {});
    else
        ReportTarget(request);
    return Succeeded(result);
}

// --- ID code ------------------------------------------------------------------------------

bool CProgrammer::SendIdCode(std::uint32_t idAddress, std::uint32_t idFormat,
                             std::string_view idText, StepFlags flags) {
    bool ok = record.fromInfoFile ? SendIdTable(idAddress, idFormat, idText, flags)
                                  : SendIdBasic(idAddress, idFormat, idText, flags);
    theReporter.ReportSecretCode(result);
    return ok;
}

// The mode byte follows the ID digits, so its position depends on the ID length. byteCount counts
// bytes, that is, two digits of idPart each.
bool CProgrammer::SendSecretCode(std::uint32_t idAddress, std::uint32_t idFormat,
                                 std::uint32_t byteCount, const std::string& idPart,
                                 std::uint8_t mode) {
    std::string payload = HexFields({{idAddress, 6}, {idFormat, 2}, {byteCount, 2}}) + idPart +
                          HexFields({{mode, 2}});
    return ExchangeCommand(kCommandSecretCode, payload);
}

namespace {

std::string CharacterCodes(std::string_view text) {
    std::string codes;
    for (char c : text)
        codes += CProgrammer::HexFields({{static_cast<unsigned char>(c), 2}});
    return codes;
}

// Byte count of an ID part in the seven bits the request gives it.
std::uint32_t HalfLength(const std::string& part) {
    return static_cast<std::uint32_t>(part.size() / 2) & 0x7F;
}

std::string Repeat(std::string_view piece, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

} // namespace

// Builds the ID in one of two layouts, chosen by idWidthClass: words of four digits, or plain
// bytes. idFormat counts only for a non-empty text in the byte layout; otherwise format 1 is sent.
bool CProgrammer::SendIdBasic(std::uint32_t idAddress, std::uint32_t idFormat,
                              std::string_view idText, StepFlags flags) {
    const std::uint8_t mode = BasicModeByte(flags);
    const bool wordFormat = record.idWidthClass != 0;
    std::string part;
    std::uint32_t formatField = 1;
    if (wordFormat) {
        const std::string_view filler = record.idWidthClass == 2 ? "03FF" : "01FF";
        // Every three digits become one word with a leading 0, and an incomplete group is filled
        // with F. "12345" becomes "12345F" and then 0123 045F; "1234" becomes 0123 04FF. Filler
        // words then complete the ID up to idCodeSize words.
        std::string digits(idText);
        if (digits.size() % 3 == 1)
            digits += "FF";
        else if (digits.size() % 3 == 2)
            digits += "F";
        std::size_t words = 0;
        for (std::size_t i = 0; i < digits.size(); i += 3, ++words)
            part += "0" + digits.substr(i, 3);
        for (; words < record.idCodeSize; ++words)
            part += filler;
        SendSecretCode(idAddress, formatField, 2u * record.idCodeSize, part, mode);
    } else {
        if (idText.empty()) {
            part = Repeat("FF", record.idCodeSize);
        } else {
            formatField = idFormat;
            // Format 1 takes the text as hex digits, any other format sends the character codes.
            // Only hex digits can be odd in number: "123" is sent as "123F".
            part = idFormat == 1 ? std::string(idText) : CharacterCodes(idText);
            if (part.size() % 2)
                part += "F";
            if (record.idCodeType == 1)
                while (part.size() < 2u * record.idCodeSize)
                    part += "FF";
        }
        SendSecretCode(idAddress, formatField, HalfLength(part), part, mode);
    }
    // With no ID entered, a collation failure says only that an ID is needed, so it is turned into
    // that result. The word layout is treated the same even when a text was given.
    if ((idText.empty() || wordFormat) && (HasStatusClass(result, StatusClass::IdCollation) ||
                                           HasStatusClass(result, StatusClass::IdUncollation)))
        result = kResultIdNotInput;
    return Succeeded(result);
}

bool CProgrammer::SendIdTable(std::uint32_t idAddress, std::uint32_t idFormat,
                              std::string_view idText, StepFlags flags) {
    const std::string text = idText.empty() ? Repeat("FF", record.idCodeSize) : std::string(idText);
    std::string part = idFormat == 1 ? text : CharacterCodes(text);
    if (part.size() % 2)
        part += "F";
    // Unlike the basic form, idFormat is sent as given and a short ID is not filled up to
    // idCodeSize.
    SendSecretCode(idAddress, idFormat, HalfLength(part), part,
                   ExtendedModeByte(RomTypeAt(idAddress), flags));
    if (idText.empty() && (HasStatusClass(result, StatusClass::IdCollation) ||
                           HasStatusClass(result, StatusClass::IdUncollation)))
        result = kResultIdNotInput;
    return Succeeded(result);
}

// --- boot download and line speed -----------------------------------------------------------

bool CProgrammer::BootDownload(const BootImage& image, StepFlags flags) {
    return TimedExchange([&] { BootConversation(image, flags); },
                         [&](ElapsedTime e) { theReporter.ReportBootDownload(result, e); });
}

// Sends a header frame, then one image line for each ACK, until a byte other than ACK arrives. The
// outcome is left in result, which BootDownload reports. An image without lines is refused before
// anything is sent.
void CProgrammer::BootConversation(const BootImage& image, StepFlags flags) {
    SetTimeouts(0, 0, CommandTimeout(kCommandBootDownload), 0, 0);
    if (image.lines.empty()) {
        result = kResultBootFileInvalid;
        return;
    }
    const std::uint8_t mode = record.fromInfoFile
                                  ? ExtendedModeByte(RomTypeAt(record.startAddress), flags)
                                  : BasicModeByte(flags);
    std::string frame;
    BuildFrame(kRequestStart, frame, kCommandBootDownload,
               HexFields({{image.count, 4}, {image.sum, 2}, {image.kind, 2}, {mode, 2}}));
    if (!SendFrame(frame)) {
        result = kResultWriteFailed;
        return;
    }
    for (std::size_t next = 0;;) {
        char byte = 0;
        if (!Read(&byte, 1)) {
            if (record.fromInfoFile)
                result = kResultReceptionError;
            return;
        }
        if (byte == kAck) {
            // An ACK asks for another line. With two lines, the first two ACKs fetch them and
            // bring next to 2; a third finds nothing left to send and ends the download as an
            // invalid file.
            if (next == image.lines.size()) {
                result = kResultBootFileInvalid;
                return;
            }
            if (!SendLine(image.lines[next++] + kBootLineEnd))
                return;
            continue;
        }
        if (byte != kResponseStart) {
            result = kResultBadStart;
            return;
        }
        // The start byte has already been read to tell the response from an ACK, so only the
        // remainder is read here and the byte is put back in front before validation.
        std::string rest;
        if (!ReadLine(rest, kResponseStart, kFrameTerminator, true)) {
            lastResponse.clear();
            return;
        }
        lastResponse = std::string(1, kResponseStart) + rest;
        ValidateResponse(lastResponse);
        return;
    }
}

// Codes count from 1, hence the inclusive upper limit. A speed without a code gives 0xFF, which
// ChangeSpeed passes on to the report and the request.
std::uint8_t CProgrammer::BaudCode(std::uint32_t baud) {
    for (std::uint8_t code = 1; code <= std::size(kBaudRates); ++code)
        if (BaudOfCode(code) == baud)
            return code;
    return 0xFF;
}

// Moves the box and the port to new line settings together. The request must leave at the old
// settings and the port may follow only afterwards. baudRate, byteSize, parity and stopBits change
// only on success, so until then they describe the line to fall back to.
bool CProgrammer::ChangeSpeed(int port, std::uint32_t baud, std::uint8_t newByteSize,
                              std::uint8_t newParity, std::uint8_t newStopBits,
                              std::uint32_t normalReadTimeout) {
    const int baudCode = BaudCode(baud);
    const int sizeCode = newByteSize == 7 ? 1 : newByteSize == 8 ? 2 : 0xFF;
    const int parityCode = newParity <= 2 ? newParity : 0xFF;
    const int stopCode = newStopBits == 0 ? 1 : newStopBits == 2 ? 2 : 0xFF;
    CStopwatch watch(record.showTime);
    // Captures by reference, so it reports result and the stopwatch as they stand at the time of
    // the call, including the restart below.
    auto report = [&] {
        theReporter.ReportCommunicationSet(result, watch.Elapsed(), baudCode, sizeCode, parityCode,
                                           stopCode);
    };
    auto refuse = [&] {
        result = kResultLinkSettingsFailed;
        report();
        return false;
    };
    auto restoreRecorded = [&] { return SetState(baudRate, byteSize, parity, stopBits); };

    if (port != PortNumber()) {
        Close();
        if (!Open(port) || !restoreRecorded() || !EscapeFunction(kEscapeSetDtr))
            return refuse();
    }
    // A trial run: the port must accept the new settings before the box is asked to change. They
    // are taken back at once, since the request still has to go out at the recorded speed.
    const bool accepted = SetState(baud, newByteSize, newParity, newStopBits);
    restoreRecorded();
    if (!accepted)
        return refuse();

    // Restarted so that the reported time covers the exchange and not the opening and testing of
    // the port.
    watch = CStopwatch(record.showTime);
    SetTimeouts(0, 0, CommandTimeout(kCommandCommunicationSet), 0, 0);
    std::string frame;
    BuildFrame(kRequestStart, frame, kCommandCommunicationSet,
               HexFields({{static_cast<std::uint32_t>(baudCode), 2},
                          {static_cast<std::uint32_t>(sizeCode), 2},
                          {static_cast<std::uint32_t>(parityCode), 2},
                          {static_cast<std::uint32_t>(stopCode), 2}}));
    // A USB adapter still holds bytes after the write: switched before they have left, the
    // tail of the request would go out at the new speed. A pseudo-terminal cannot show this.
    if (!SendFrame(frame) || !Drain()) {
        result = kResultWriteFailed;
    } else {
        // The pause lets the answer arrive at the old settings before the port follows them;
        // a request that keeps the settings (every start and every end at 9600) has nothing
        // to wait for.
        const bool sameLine = baud == baudRate && newByteSize == byteSize && newParity == parity &&
                              newStopBits == stopBits;
        if (!sameLine)
            Clock().Sleep(kSpeedSwitchPauseMs);
        if (!SetState(baud, newByteSize, newParity, newStopBits))
            result = kResultLinkSettingsFailed;
        else
            ReceiveResponse(kResponseStart);
    }
    // Reached after success and failure alike, so the longer wait of this command does not stay in
    // force for later reads.
    SetTimeouts(0, 0, normalReadTimeout, 0, 0);
    report();
    if (Succeeded(result)) {
        baudRate = baud;
        byteSize = newByteSize;
        parity = newParity;
        stopBits = newStopBits;
        return true;
    }
    // The recorded values were not touched, so this takes the port back to the settings in use
    // before the attempt.
    restoreRecorded();
    return false;
}

} // namespace qtx
