#pragma once
#include <QString>

class QWidget;

namespace qtx {

// A file filter of the form "text (patterns)|pattern;...|...||" in Qt's form. Patterns match names
// whatever their case (the files come from systems where "KX2BT105.UDP" is a "*.udp"), and "*.*"
// matches every name, also one without a dot.
QString QtFileFilter(const char* filter);

// The open dialog of an existing file and the save dialog that asks before overwriting;
// the chosen path, or an empty text for Cancel. defaultSuffix goes onto a name typed
// without one.
QString AskOpenFile(QWidget* parent, const QString& title, const char* filter,
                    const QString& initial = {});
QString AskSaveFile(QWidget* parent, const QString& title, const char* filter,
                    const QString& initial = {}, const QString& defaultSuffix = {});

} // namespace qtx
