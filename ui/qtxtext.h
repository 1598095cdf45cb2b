#pragma once
#include <QString>
#include <string>

namespace qtx {

// The application title: the main window's caption and the caption of boxes without one.
inline constexpr const char* kApplicationTitle = "WinQtxRE";

// Texts of the core are UTF-8 (file names) or ASCII (reports).
inline QString Qt8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string Std8(const QString& text) {
    return text.toStdString();
}

} // namespace qtx
