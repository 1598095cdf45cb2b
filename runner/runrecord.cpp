// The production record of one box run, gathered from its events.
#include "runner/runrecord.h"

#include <ctime>
#include <unistd.h>
#include <utility>

#include "runner/headlessrun.h"

namespace qtx {

using nlohmann::json;

namespace {

std::string HostName() {
    // Zero-filled and offered one byte short, so the text ends within the array even when the host
    // name is cut.
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

} // namespace

std::string LocalTimeNow(const char* format) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[64];
    // The length comes from strftime's return value. A result that doesn't fit the 64 bytes gives
    // 0 and so an empty string.
    return std::string(text, std::strftime(text, sizeof text, format, &local));
}

// Measured on the steady clock, so setting the system time during a run doesn't falsify the
// duration.
double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

nlohmann::json EndEvent(int status, std::size_t lines, nlohmann::json failed, double seconds,
                        const std::string& reason) {
    return {{"event", "end"},
            {"status", status},
            {"verdict", VerdictOf(status)},
            {"lines", lines},
            {"failed", std::move(failed)},
            {"seconds", seconds},
            {"reason", reason}};
}

// Any status other than kRunOk and kRunStopped is a FAIL, a box that could not be started
// included.
const char* VerdictOf(int status) {
    return status == kRunOk ? "PASS" : status == kRunStopped ? "STOPPED" : "FAIL";
}

// The arrays must exist from the start: LinesRun and FailedLines are const, and a const json's
// operator[] needs the key to be there.
CRunRecord::CRunRecord()
    : record{{"date", LocalTimeNow("%Y-%m-%dT%H:%M:%S%z")},
             {"host", HostName()},
             {"files", nlohmann::json::array()},
             {"checksums", nlohmann::json::array()},
             {"lines", nlohmann::json::array()},
             {"messages", nlohmann::json::array()}} {}

void CRunRecord::Name(const std::string& box, const std::string& port) {
    record["box"] = box;
    record["port"] = port;
}

// Events of other kinds pass without effect. Later values replace earlier ones, so a start event
// overrides what Name put in.
void CRunRecord::Take(const nlohmann::json& event) {
    const std::string kind = event.value("event", "");
    if (kind == "start") {
        for (const char* key : {"box", "port", "model", "firmware", "unit", "device"})
            if (event.contains(key))
                record[key] = event[key];
    } else if (kind == "line") {
        // A line event must carry line, ok and result, because operator[] on a const json has no
        // fallback for an absent key.
        const nlohmann::json& number = event["line"];
        json entry{{"line", number}, {"ok", event["ok"]}, {"result", event["result"]}};
        if (!event.value("ok", true)) // why, in the words of the log
            entry["report"] = event.value("report", "");
        record["lines"].push_back(std::move(entry));
        if (event.contains("file"))
            record["files"].push_back(event["file"]);
        for (const nlohmann::json& value : event.value("checksums", nlohmann::json::array()))
            record["checksums"].push_back({{"line", number}, {"value", value}});
    } else if (kind == "message") {
        record["messages"].push_back(event.value("caption", "") + " " + event.value("text", ""));
    } else if (kind == "end") {
        // The end event's "lines" is left out on purpose: it is a count and would overwrite the
        // array of line results.
        for (const char* key : {"box", "status", "verdict", "failed", "seconds", "reason"})
            if (event.contains(key))
                record[key] = event[key];
        ended = true;
    }
}

nlohmann::json CRunRecord::FailedLines() const {
    nlohmann::json failed = nlohmann::json::array();
    for (const nlohmann::json& line : record["lines"])
        if (!line.value("ok", true))
            failed.push_back(line["line"]);
    return failed;
}

nlohmann::json CRunRecord::Finish(int status, const std::string& reason) {
    // After an end event both arguments are ignored, and the verdict that event brought stands.
    if (!ended) {
        record["status"] = status;
        record["verdict"] = VerdictOf(status);
        record["reason"] = reason;
    }
    return record;
}

} // namespace qtx
