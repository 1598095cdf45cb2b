#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qtx {

class CMcuInfo;

// A command's text and argument template as the script window inserts them.
struct CommandForm {
    int commandId;                     // the menu or tool command that asks for it; 0 for none
    std::uint32_t code;                // the operation code that keys the form
    std::string_view command;          // inserted first
    std::string_view argumentTemplate; // inserted after it and selected; may be empty
};

// Keys of the Erase form: the two erase report codes.
inline constexpr std::uint32_t kFormEraseWhole = 0x100013;
inline constexpr std::uint32_t kFormEraseBlock = 0x110013;

std::span<const CommandForm> CommandForms();
// The form for code on the device (Erase takes a block address only where blocks can be set).
std::optional<CommandForm> FindCommandForm(std::uint32_t code, const CMcuInfo& record);

} // namespace qtx
