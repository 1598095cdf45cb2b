// The open and save file dialogs.
#include "ui/filedialogs.h"

#include <QFileDialog>
#include <QStringList>

namespace qtx {

namespace {

// The dialog's own model compares names with patterns whatever their case; the desktop's
// native dialogs may not, so the program keeps to its own.
const QFileDialog::Options kOptions = QFileDialog::DontUseNativeDialog;

QString Run(QFileDialog& dialog, const QString& initial) {
    if (!initial.isEmpty())
        dialog.selectFile(initial);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

} // namespace

QString QtFileFilter(const char* filter) {
    const QStringList pieces = QString::fromLatin1(filter).split('|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < pieces.size(); i += 2) {
        if (pieces[i].isEmpty())
            break;
        // Qt takes the patterns from the text's parentheses, which therefore name them.
        QString text = pieces[i];
        if (const qsizetype open = text.lastIndexOf('('); open > 0 && text.endsWith(')'))
            text = text.left(open).trimmed();
        QStringList patterns;
        for (const QString& p : pieces[i + 1].split(';', Qt::SkipEmptyParts))
            patterns << (p.trimmed() == "*.*" ? QString("*") : p.trimmed());
        filters << text + " (" + patterns.join(' ') + ")";
    }
    return filters.join(";;");
}

QString AskOpenFile(QWidget* parent, const QString& title, const char* filter,
                    const QString& initial) {
    QFileDialog dialog(parent, title, {}, QtFileFilter(filter));
    dialog.setOptions(kOptions);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return Run(dialog, initial);
}

QString AskSaveFile(QWidget* parent, const QString& title, const char* filter,
                    const QString& initial, const QString& defaultSuffix) {
    QFileDialog dialog(parent, title, {}, QtFileFilter(filter));
    dialog.setOptions(kOptions);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    return Run(dialog, initial);
}

} // namespace qtx
