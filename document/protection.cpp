// The document's block lock bits, protect bits, custom read and program, and follow-up writes.
#include "document/operationsupport.h"
#include "document/parts.h"
#include "platform/userport.h"
#include "report/reporttables.h"
#include "report/results.h"

namespace qtx {
namespace {

constexpr std::size_t kProtectStatusBits = 16;

// Area type of the first ROM area part of a block; 0 when the block lies in none.
std::uint32_t FirstPartRomType(const CMcuInfo& record, std::uint32_t start, std::uint32_t end) {
    const std::vector<Part> parts = SplitByRomAreas(record, start, end);
    return parts.empty() ? 0 : parts.front().romType;
}

// The bits a protection write keeps, and the value written into them. Flash bits can only
// be cleared, so a value with every kept bit 1 protects nothing.
struct ProtectValue {
    std::uint32_t kept = 0;
    std::uint32_t value = 0;
    bool ProtectsNothing() const { return value == kept; }
};

ProtectValue ProtectValueOf(const CMcuInfo& record) {
    if (record.protectTypeSetting != 0) {
        std::uint32_t chosen = 0;
        const std::size_t count = std::min(record.protectBits.size(), kProtectStatusBits);
        for (std::size_t i = 0; i < count; ++i)
            if (record.protectStatusSetting & (1u << i))
                chosen |= record.protectBits[i].bit;
        const std::uint32_t kept = record.dataType == 0   ? 0x1FF
                                   : record.dataType == 1 ? 0x3FF
                                                          : 0xFFFF;
        return {kept, ~chosen & kept};
    }
    const std::uint32_t kept = record.dataType == 0 || record.dataType == 2 ? 0xFF
                               : record.dataType == 1                       ? 0x1FF
                                                                            : 0xFFFF;
    return {kept, ~std::uint32_t(record.readProtectBit) & kept};
}

// A Custom Read or Custom Program that did not get to the box: its report with the address
// and the data text, and the protected blocks when those refused it.
bool RefuseCustom(CWinQTXDoc& doc, std::uint32_t key, std::uint32_t address, std::uint32_t data,
                  bool writeLog) {
    CProgrammer& link = doc.link;
    theReporter.ReportWithKey(link.result, key, {0, 0, address, link.CustomDataText(data)},
                              link.readProtectBlocks);
    return Flushed(doc, false, writeLog);
}

bool CustomCell(CWinQTXDoc& doc, std::uint32_t key, std::uint32_t address, std::uint32_t data,
                bool writeLog) {
    CProgrammer& link = doc.link;
    link.readProtectBlocks.clear();
    bool first = false;
    if (!link.CheckValueTable(address, data) || !doc.CheckReadyTable(first, address, address))
        return RefuseCustom(doc, key, address, data, writeLog);
    std::uint32_t value = 0;
    const bool ok = key == kReportCustomRead ? link.CustomRead(address, value)
                                             : link.CustomProgram(address, data);
    return Flushed(doc, ok, writeLog);
}

} // namespace

bool CWinQTXDoc::BlockRead(std::uint32_t blockStart, std::uint32_t blockEnd, std::uint32_t address,
                           std::uint32_t& lockState, bool writeLog, StepFlags flags) {
    CWaitCursor wait;
    std::uint8_t lockByte = 0xFF;
    // The table-driven form goes without a readiness check, each block a sequence of its own.
    const bool ok = device.fromInfoFile
                        ? link.BlockReadTable(blockStart, blockEnd, address, lockByte, {true, true},
                                              FirstPartRomType(device, blockStart, blockEnd))
                        : link.BlockRead(blockStart, blockEnd, address, lockByte, flags);
    if (ok)
        lockState = lockByte;
    return Flushed(*this, ok, writeLog);
}

bool CWinQTXDoc::BlockWrite(std::uint32_t blockStart, std::uint32_t blockEnd, std::uint32_t address,
                            std::uint32_t /*lockValue*/, bool writeLog, StepFlags flags) {
    CWaitCursor wait;
    const bool ok = device.fromInfoFile
                        ? link.BlockSetTable(blockStart, blockEnd, address, {true, true},
                                             FirstPartRomType(device, blockStart, blockEnd))
                        : link.BlockSet(blockStart, blockEnd, address, flags);
    return Flushed(*this, ok, writeLog);
}

bool CWinQTXDoc::ProtectBitWrite(bool writeLog) {
    CWaitCursor wait;
    const ProtectValue protect = ProtectValueOf(device);
    if (protect.ProtectsNothing()) {
        link.result = kResultParameterError;
        theReporter.ReportProtectionBitWrite(link.result);
        return Flushed(*this, false, writeLog);
    }
    if (device.dataType == 0 || device.dataType == 1) {
        std::uint32_t unused = 0; // the box wants the check code first; its answer tells nothing
        link.CheckCode(device.readProtectAddress, device.readProtectBit, unused);
    }
    return Flushed(*this, link.ProtectionBitWrite(device.readProtectAddress, protect.value),
                   writeLog);
}

bool CWinQTXDoc::CustomRead(std::uint32_t address, bool writeLog) {
    CWaitCursor wait;
    return CustomCell(*this, kReportCustomRead, address, 0, writeLog);
}

bool CWinQTXDoc::CustomProgram(std::uint32_t address, std::uint32_t data, bool writeLog) {
    CWaitCursor wait;
    return CustomCell(*this, kReportCustomProgram, address, data, writeLog);
}

bool CWinQTXDoc::WriteFollowUps(std::size_t dialog, std::uint32_t start, std::uint32_t end,
                                bool withChecksum, bool writeLog) {
    if (withChecksum && device.fromInfoFile && device.writeChecksumChecked.at(dialog) &&
        !ChecksumProgram(start, end, writeLog))
        return false;
    return !device.writeProtectChecked.at(dialog) || ProtectBitWrite(writeLog);
}

} // namespace qtx
