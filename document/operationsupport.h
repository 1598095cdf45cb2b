#pragma once
// Shared by the document's flash, macro and RAM buffer operations.
#include <cstdint>

#include "document/document.h"
#include "document/partrunner.h"

namespace qtx {

enum class EndSound { None, Program, Verify };

// Where every target operation and macro ends: the sound after a success. Returns ok.
bool EndTargetOperation(EndSound sound, bool ok);

// The outcome of a one-report operation, its report written when asked.
bool Flushed(CWinQTXDoc& doc, bool ok, bool writeLog);

// Walks parts with the document's log.
CPartRunner DocumentRunner(CWinQTXDoc& doc);

// Refuses start..end with a host-side word in the report form of the key (Blank, Read,
// Verify, Program): the header with its range and the result text; nothing is sent.
bool RefuseRange(CWinQTXDoc& doc, std::uint32_t key, std::uint32_t word, std::uint32_t start,
                 std::uint32_t end, bool writeLog);

// The table-driven step of Blank, Read, Verify or Program for a part (SplitCommand when the
// record has an optimization mode).
bool TableStep(CProgrammer& link, std::uint8_t command, const Part& part, StepFlags flags);
// The area list a table-driven command works on.
AreaListKind AreaKindOf(std::uint8_t command);

} // namespace qtx
