// The command-form table: what each command's form shows and inserts into a script.
#include "script/commandforms.h"

#include "devinfo/mcuinfo.h"

namespace qtx {

namespace {

constexpr std::string_view range = "[Start Address], [End Address] ";

// The first column is the menu command, the second the code that FindCommandForm compares. Command
// 32858 stands twice, so it alone does not identify a form; the code does.
constexpr CommandForm forms[] = {
    {32807, 48, "I, ", "[Environment setting file name] "},
    {32808, 49, "T, ", "[Baudrate], [Byte size], [Parity], [Stop bits], [Default] "},
    {32858, kFormEraseWhole, "E ", ""},
    {32858, kFormEraseBlock, "E, ", "[Block Start Address]"},
    {32810, 16, "B, ", range},
    {32811, 17, "R, ", range},
    {32812, 20, "P, ", range},
    {32813, 18, "V, ", range},
    {32850, 21, "K, ", "[Block Start Address], [Attribute(R/W)] "},
    {32851, 135, "Y, ", range},
    {32856, 133, "N, ", "[File Name] "},
    {32814, 256, "1, ", range},
    {32815, 257, "2, ", range},
    {32816, 258, "3, ", range},
    {32868, 259, "4, ", range},
    {32869, 260, "5, ", range},
    {32870, 261, "6, ", range},
    {32817, 32, "C, ", range},
    {32818, 33, "F, ", "[Start Address], [End Address], [Data] "},
    {32819, 35, "M, ", "[Start Address], [End Address], [Destination Address] "},
    {32820, 34, "S, ", "[Address / + / - ], [Data] "},
    {32821, 36, "D, ", range},
    {32822, 39, "O ", ""},
    {32852, 37, "X, ", range},
    {32823, 144, "L, ", "[File Name (*.hex, *.s)], [HEX Offset] "},
    {32824, 146, "H, ", "[File Name], [HEX Type], [Start Address], [End Address], [HEX Offset] "},
    {32825, 131, "A ", ""},
    {32826, 272, "Q ", ""},
    {32863, 768, "LOGON, ", "[File Name] "},
    {32862, 769, "LOGOFF ", ""},
    {32864, 1025, "PAUSE", ""},
    {0, 137, "STATUS ", ""}, // no command reaches it
};

} // namespace

// The span refers to the static table and stays valid for the whole run.
std::span<const CommandForm> CommandForms() {
    return forms;
}

std::optional<CommandForm> FindCommandForm(std::uint32_t code, const CMcuInfo& record) {
    if (code == kFormEraseWhole || code == kFormEraseBlock)
        code = !record.blockSetCmd ? kFormEraseWhole : kFormEraseBlock;
    for (const CommandForm& form : forms)
        if (form.code == code)
            return form;
    return std::nullopt;
}

} // namespace qtx
