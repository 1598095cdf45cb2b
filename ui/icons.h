#pragma once
#include <QIcon>

namespace qtx {

// The desktop theme's icon themeName where the theme has one, else the icon bundledName of
// resources/icons/ ("download" for :/icons/download.svg); null when neither is given.
// Parsing an SVG costs a fraction of a millisecond and the menus never show their icons, so
// the files are read only when the icon is first drawn; all callers of one pair share one icon.
QIcon DeferredIcon(const char* bundledName, const char* themeName = "");

// The program's own icon.
QIcon ApplicationIcon();

} // namespace qtx
