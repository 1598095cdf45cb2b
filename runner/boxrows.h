#pragma once
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qtx {

// What a run shows of its boxes on standard error: on a terminal one live row per box
// (name, port, device, line and command, progress, elapsed time, verdict), redrawn at most
// ten times a second and left on the screen; elsewhere one plain line per start, line and
// end; with Quiet nothing. Text lines (messages, prompts) go above the rows.
class CBoxRows {
public:
    enum class Style { Table, Lines, Quiet };
    using Clock = std::chrono::steady_clock;

    CBoxRows(Style style, bool verbose, std::FILE* out = stderr);

    // A row for a box; its index is what Take names.
    std::size_t Add(const std::string& name, const std::string& port);
    void Take(std::size_t box, const nlohmann::json& event);
    // A line of text above the rows (without its line end).
    void Print(const std::string& text);
    // Redraws the rows when something changed and the last drawing is old enough, or a
    // second after the last while a box runs.
    void Tick();
    // Milliseconds until Tick has something to draw, -1 when nothing waits.
    int NextDrawInMs() const;
    // The last drawing, left on the screen.
    void Finish();

    Style style;

private:
    struct Row {
        std::string name;
        std::string port;
        std::string device;
        std::size_t line = 0;
        std::string command;
        int percent = -1; // -1: no job with progress in this line
        Clock::time_point started = Clock::now();
        Clock::time_point ended;
        std::string verdict; // empty while the box runs
        std::string reason;
    };
    std::string Format(const Row& row, int width) const;
    void Draw();

    bool verbose;
    std::FILE* out;
    std::vector<Row> rows;
    std::size_t drawn = 0; // rows on the screen below the cursor's line start
    bool dirty = false;
    Clock::time_point lastDraw{};
};

} // namespace qtx
