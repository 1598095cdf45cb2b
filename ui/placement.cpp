// Window placements kept on the screens.
#include "ui/placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <limits>

namespace qtx {

// Converts between Qt rectangles and stored placement records, and moves rectangles back into
// view. Records hold exclusive right and bottom edges, so x 100 with width 800 is stored as 100
// and 900. FitOnScreens picks a screen and leaves the moving and shrinking to FitInto.
WindowPlacement MakePlacement(const QRect& normal, int showCommand, int flags) {
    WindowPlacement p;
    p.length = 44;
    p.flags = flags;
    p.showCommand = showCommand;
    p.minimizedX = p.minimizedY = -1;
    p.maximizedX = p.maximizedY = -1;
    p.left = normal.x();
    p.top = normal.y();
    p.right = normal.x() + normal.width(); // exclusive, unlike QRect::right()
    p.bottom = normal.y() + normal.height();
    return p;
}

QRect NormalRect(const WindowPlacement& p) {
    // Subtracts in 64 bits, since stored edges can lie too far apart for an int. Reversed edges
    // such as left 100 and right 50 give -50, which is clamped to width 0.
    const qint64 width = qint64{p.right} - p.left, height = qint64{p.bottom} - p.top;
    auto clampInt = [](qint64 v) {
        return static_cast<int>(std::clamp<qint64>(v, 0, std::numeric_limits<int>::max() / 2));
    };
    const int x = std::clamp(p.left, -(1 << 20), 1 << 20);
    const int y = std::clamp(p.top, -(1 << 20), 1 << 20);
    return QRect(x, y, clampInt(width), clampInt(height));
}

QRect FitInto(const QRect& rect, const QRect& area, const QSize& minimum) {
    if (area.isEmpty())
        return rect;
    QSize size = rect.size().expandedTo(minimum).boundedTo(area.size());
    size = size.expandedTo(minimum.boundedTo(area.size()));
    // The size no longer exceeds the area, so the bounds cannot cross. In an area 1920 wide from
    // 0, a width of 400 at x 1800 moves to 1520.
    const int x = std::clamp(rect.x(), area.left(), area.left() + area.width() - size.width());
    const int y = std::clamp(rect.y(), area.top(), area.top() + area.height() - size.height());
    return QRect(QPoint(x, y), size);
}

QRect FitOnScreens(const QRect& rect, const QSize& minimum) {
    const auto screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return rect;
    QRect best = screens.first()->availableGeometry();
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (QScreen* screen : screens) {
        const QRect area = screen->availableGeometry();
        if (area.contains(rect.center()))
            return FitInto(rect, area, minimum);
        const QPoint d = area.center() - rect.center();
        const qint64 distance = qint64{d.x()} * d.x() + qint64{d.y()} * d.y();
        // The strict comparison keeps the earlier screen on a tie.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = area;
        }
    }
    return FitInto(rect, best, minimum);
}

} // namespace qtx
