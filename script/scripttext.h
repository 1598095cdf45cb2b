#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace qtx {

// The text a runner works on: its lines, the caret line and the selection. The script
// window's editor adapts its control to this; CScriptBuffer keeps it in memory.
class CScriptText {
public:
    virtual ~CScriptText() = default;
    virtual std::size_t LineCount() const = 0;
    // Line n as the editor holds it, without its line end; past the end an empty text.
    virtual std::string Line(std::size_t n) const = 0;
    virtual std::size_t CaretLine() const = 0;
    // The caret at the start of line n.
    virtual void SetCaret(std::size_t n) = 0;
    virtual void Select(std::size_t n, std::size_t column, std::size_t length) = 0;

    // At most one line, and that one without characters.
    bool Empty() const { return LineCount() <= 1 && Line(0).empty(); }
};

class CScriptBuffer : public CScriptText {
public:
    struct Selection {
        std::size_t line = 0, column = 0, length = 0;
    };

    CScriptBuffer() = default;
    explicit CScriptBuffer(std::vector<std::string> lines) : lines(std::move(lines)) {}

    std::size_t LineCount() const override { return lines.empty() ? 1 : lines.size(); }
    std::string Line(std::size_t n) const override { return n < lines.size() ? lines[n] : ""; }
    std::size_t CaretLine() const override { return selection.line; }
    void SetCaret(std::size_t n) override { selection = {n, 0, 0}; }
    void Select(std::size_t n, std::size_t column, std::size_t length) override {
        selection = {n, column, length};
    }

    std::vector<std::string> lines;
    Selection selection;
};

} // namespace qtx
