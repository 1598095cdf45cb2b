#pragma once
#include <QRect>

#include "devinfo/profilestore.h"

namespace qtx {

// The profile's placement records keep what a window-placement record of the platform the
// profile comes from holds: length 44, flags, show command, the minimised and maximised
// positions and the normal rectangle with right and bottom exclusive.
enum PlacementShow { kShowHidden = 0, kShowNormal = 1, kShowMinimized = 2, kShowMaximized = 3 };
enum PlacementFlags { kSetMinPosition = 1, kRestoreToMaximized = 2 };

WindowPlacement MakePlacement(const QRect& normal, int showCommand, int flags = 0);
QRect NormalRect(const WindowPlacement& placement);
// The rectangle moved (and shrunk when needed) so that it lies inside area, at least of the
// minimum size; a rectangle already inside is kept as it is.
QRect FitInto(const QRect& rect, const QRect& area, const QSize& minimum);
// For top-level windows: onto the screen of this run nearest to the rectangle.
QRect FitOnScreens(const QRect& rect, const QSize& minimum);

} // namespace qtx
