#pragma once
#include <QFont>

namespace qtx {

// The font itself when it is fixed-pitch, else the system's fixed-pitch font at its size
// and weight, so that dump cells and log columns line up whatever face was stored or
// configured.
QFont FixedPitchFont(const QFont& font);

} // namespace qtx
