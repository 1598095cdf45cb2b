#pragma once
#include <memory>

class QPlainTextEdit;
class QPrinter;

namespace qtx {

// Print Setup, Print and Print Preview of a text view (the log and the script views). The
// printer and what the user chose for it are kept for the view's life.
class CTextPrinting {
public:
    explicit CTextPrinting(QPlainTextEdit& view);
    ~CTextPrinting();
    CTextPrinting(const CTextPrinting&) = delete;
    CTextPrinting& operator=(const CTextPrinting&) = delete;

    static bool Handles(int command);
    void OnCommand(int command);

private:
    QPrinter& Printer();

    QPlainTextEdit& view;
    std::unique_ptr<QPrinter> printer;
};

} // namespace qtx
