#pragma once
#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

namespace qtx {

// The local time now in strftime's format.
std::string LocalTimeNow(const char* format);

// The verdict word of a box run's exit status.
const char* VerdictOf(int status);

// Seconds from start until now.
double SecondsSince(std::chrono::steady_clock::time_point start);

// A box run's end event: its status and verdict, how many lines ran, the numbers of those
// that failed, how long it took, why it ended so.
nlohmann::json EndEvent(int status, std::size_t lines, nlohmann::json failed, double seconds,
                        const std::string& reason);

// The production record of one box run, gathered from the run's events (start, line,
// message, end): when and where, the box and the part, every file that went down with its
// size and SHA-256, every checksum report's value, every line's result, the verdict.
class CRunRecord {
public:
    CRunRecord();

    // The box and its port before the run's start event names them.
    void Name(const std::string& box, const std::string& port);
    void Take(const nlohmann::json& event);
    bool Ended() const { return ended; }
    // The lines run so far, and the numbers of those that failed.
    std::size_t LinesRun() const { return record["lines"].size(); }
    nlohmann::json FailedLines() const;
    // The record; a run without its end event (its process died) ends with status and
    // reason.
    nlohmann::json Finish(int status, const std::string& reason);

private:
    nlohmann::json record;
    bool ended = false;
};

} // namespace qtx
