// The fixed-pitch font of the log and dump windows.
#include "ui/fixedfont.h"

#include <QFontDatabase>
#include <QFontInfo>

namespace qtx {

namespace {

bool FixedPitch(const QFont& font) {
    return QFontInfo(font).fixedPitch();
}

// The candidate's face with the size, weight and slant the caller asked for.
QFont WithMetricsOf(QFont face, const QFont& font) {
    if (font.pixelSize() > 0)
        face.setPixelSize(font.pixelSize());
    else if (font.pointSizeF() > 0)
        face.setPointSizeF(font.pointSizeF());
    face.setWeight(font.weight());
    face.setItalic(font.italic());
    return face;
}

} // namespace

QFont FixedPitchFont(const QFont& font) {
    if (FixedPitch(font))
        return font;
    QFont system = WithMetricsOf(QFontDatabase::systemFont(QFontDatabase::FixedFont), font);
    if (FixedPitch(system))
        return system;
    // The configured fixed font is not fixed-pitch either: the first installed face that is.
    QFont generic = WithMetricsOf(QFont(QStringLiteral("monospace")), font);
    generic.setStyleHint(QFont::TypeWriter);
    if (FixedPitch(generic))
        return generic;
    for (const QString& family : QFontDatabase::families())
        if (QFontDatabase::isFixedPitch(family) && !QFontDatabase::isPrivateFamily(family))
            return WithMetricsOf(QFont(family), font);
    return system;
}

} // namespace qtx
