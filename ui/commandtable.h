#pragma once
#include <span>

namespace qtx {

// Which menu of the main frame carries a command; None for tool-bar numbers and commands
// reached only by key or from a frame's own tool bar.
enum class MenuGroup { None, File, Edit, Device, Macro, Ram, Window, Help };

// One command of the application: its menu text (with mnemonic and the key after "\t"),
// key, its status-bar prompt ("long\nshort") and its icon (a bundled SVG, looked up in the
// desktop's theme first when a theme name is given).
struct CCommandInfo {
    int id;
    const char* text;
    const char* key; // a QKeySequence text; empty for none
    const char* prompt;
    MenuGroup menu;
    const char* icon;      // resource name under :/icons, empty for none
    const char* themeIcon; // desktop icon-theme name, empty for none
    int ownDialog;         // the dialog of a command that is no operation; 0 for none
};

std::span<const CCommandInfo> Commands();
// nullptr for a number the table does not know.
const CCommandInfo* FindCommand(int id);
// The dialog resource the command opens: an operation's from the catalogue, else its own; 0
// for none.
int DialogOf(const CCommandInfo& command);
// The main tool bar 194 in order; 0 marks a separator.
std::span<const int> MainToolBar();

} // namespace qtx
