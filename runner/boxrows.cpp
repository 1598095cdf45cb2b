// The live rows of the boxes on a terminal and the plain event lines elsewhere.
#include "runner/boxrows.h"

#include <algorithm>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/text.h"

namespace qtx {

namespace {

constexpr auto kDrawInterval = std::chrono::milliseconds(100);
// a running box's elapsed time goes on while it waits for a long operation's answer
constexpr auto kTickInterval = std::chrono::seconds(1);
constexpr int kBarWidth = 10;

// The text cut to width characters from its end, so a long path keeps its distinctive tail.
std::string Tail(const std::string& text, std::size_t width) {
    return text.size() <= width ? text : "~" + text.substr(text.size() - (width - 1));
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string Padded(std::string text, std::size_t width) {
    text.resize(std::max(text.size(), width), ' ');
    return text;
}

std::string Elapsed(CBoxRows::Clock::duration span) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span).count();
    char text[16];
    std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

const char* ColourOf(const std::string& verdict) {
    return verdict == "PASS" ? "\x1b[32m" : verdict == "STOPPED" ? "\x1b[33m" : "\x1b[31m";
}

int TerminalWidth(std::FILE* out) {
    winsize size{};
    if (::ioctl(::fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

} // namespace

CBoxRows::CBoxRows(Style style, bool verbose, std::FILE* out)
    : style(style), verbose(verbose), out(out) {}

std::size_t CBoxRows::Add(const std::string& name, const std::string& port) {
    Row& row = rows.emplace_back();
    row.name = name;
    row.port = port;
    dirty = true;
    return rows.size() - 1;
}

void CBoxRows::Take(std::size_t box, const nlohmann::json& event) {
    Row& row = rows.at(box);
    const std::string kind = event.value("event", "");
    std::string line; // the plain line of this event
    if (kind == "start") {
        if (const std::string port = event.value("port", ""); !port.empty())
            row.port = port;
        row.device = event.value("device", "");
        if (!row.device.empty())
            line = "started: " + event.value("model", "") + " " + event.value("firmware", "") +
                   ", " + row.device + " on " + row.port;
    } else if (kind == "step") {
        row.line = event.value("line", 0u);
        row.command = std::string(Trim(event.value("text", ""), " \t"));
        row.percent = -1;
    } else if (kind == "progress") {
        row.percent = event.value("percent", 0);
    } else if (kind == "line") {
        const bool ok = event.value("ok", false);
        line = "line " + std::to_string(event.value("line", 0u)) + " " +
               std::string(Trim(event.value("text", ""), " \t")) + ": " + (ok ? "OK" : "FAILED");
        if (verbose)
            for (const std::string& report : SplitLines(event.value("report", "")))
                line += "\n  " + report;
    } else if (kind == "end") {
        row.ended = Clock::now();
        row.verdict = event.value("verdict", "FAIL");
        row.reason = event.value("reason", "");
        row.percent = -1;
        line = row.verdict + " (status " + std::to_string(event.value("status", 0)) + ")" +
               (row.reason.empty() ? "" : ": " + row.reason);
    }
    if (style == Style::Lines && !line.empty())
        for (const std::string& text : SplitLines(line))
            std::fprintf(out, "qtxrun: %s: %s\n", row.name.c_str(), text.c_str());
    if (style == Style::Table && verbose && kind == "line") { // the reports above the rows
        std::string text;
        for (const std::string& piece : SplitLines(line))
            text += (text.empty() ? "" : "\n") + ("qtxrun: " + row.name + ": " + piece);
        Print(text);
    }
    dirty = true;
}

void CBoxRows::Print(const std::string& text) {
    if (style == Style::Quiet)
        return;
    if (style == Style::Table && drawn > 0)
        std::fprintf(out, "\x1b[%zuA\r\x1b[J", drawn);
    std::fprintf(out, "%s\n", text.c_str());
    if (style == Style::Table && drawn > 0) {
        drawn = 0;
        Draw();
    }
    std::fflush(out);
}

int CBoxRows::NextDrawInMs() const {
    const bool running =
        std::any_of(rows.begin(), rows.end(), [](const Row& row) { return row.verdict.empty(); });
    if (style != Style::Table || (!dirty && !running))
        return -1;
    const auto due = lastDraw + (dirty ? kDrawInterval : kTickInterval) - Clock::now();
    return static_cast<int>(
        std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(due).count()));
}

void CBoxRows::Tick() {
    if (NextDrawInMs() == 0)
        Draw();
}

void CBoxRows::Finish() {
    if (style == Style::Table)
        Draw();
}

std::string CBoxRows::Format(const Row& row, int width) const {
    // the port column takes what the others leave up to a by-id name's distinctive tail
    // (serial number and interface), so a wide terminal shows why a box failed
    constexpr int kFixed = 10 + 1 + 1 + 10 + 1 + 16 + 1 + kBarWidth + 8 + 6;
    const auto portWidth = static_cast<std::size_t>(std::clamp(width - kFixed - 8, 8, 22));
    std::string text = Padded(Tail(row.name, 10), 10) + " " +
                       Padded(Tail(row.port, portWidth), portWidth) + " " +
                       Padded(Tail(row.device, 10), 10) + " ";
    const std::string step = row.line ? std::to_string(row.line) + " " + row.command : "";
    text += Padded(step.substr(0, 16), 16) + " ";
    if (row.percent >= 0) {
        const int filled = row.percent * kBarWidth / 100;
        text += std::string(static_cast<std::size_t>(filled), '#') +
                std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + " " +
                Padded(std::to_string(row.percent) + "%", 4) + "  ";
    } else {
        text += std::string(kBarWidth + 7, ' ');
    }
    text += Elapsed((row.verdict.empty() ? Clock::now() : row.ended) - row.started) + " ";
    text.resize(std::min(text.size(), static_cast<std::size_t>(std::max(0, width - 7))));
    if (row.verdict.empty())
        return text + "RUN";
    std::string after = row.reason.empty() ? "" : " " + row.reason;
    const int room = width - static_cast<int>(text.size() + row.verdict.size());
    after.resize(static_cast<std::size_t>(std::clamp(room, 0, static_cast<int>(after.size()))));
    // the colour codes take no columns
    return text + ColourOf(row.verdict) + row.verdict + "\x1b[0m" + after;
}

void CBoxRows::Draw() {
    const int width = TerminalWidth(out) - 1;
    std::string screen;
    if (drawn > 0)
        screen += "\x1b[" + std::to_string(drawn) + "A";
    for (const Row& row : rows)
        screen += "\r\x1b[2K" + Format(row, width) + "\n";
    std::fputs(screen.c_str(), out);
    std::fflush(out);
    drawn = rows.size();
    dirty = false;
    lastDraw = Clock::now();
}

} // namespace qtx
