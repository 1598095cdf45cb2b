#pragma once
#include <string>
#include <vector>

#include "runner/options.h"

namespace qtx {

// One box of a station, as its line or --box named it.
struct StationBox {
    std::string name;  // for rows, events, records and the {box} of log names
    std::string port;  // as given
    std::string path;  // the device the box's run opens
    std::string where; // "FILE line N" or "--box PORT", for messages
    std::string log;   // the box's log file
};

// The boxes of --box and --station FILE, each port resolved and checked: a line that cannot
// be read, a port that is not a character device or is named twice (after links are
// followed), a name given twice. False with error naming the line.
bool ReadStationBoxes(const RunOptions& options, std::vector<StationBox>& boxes,
                      std::string& error);

// The log name of a box: pattern with {box}, {n} and {date} put in.
std::string ExpandLogPattern(const std::string& pattern, const std::string& box, unsigned n,
                             const std::string& date);

// The script on every box at once, one child process per box; the parent starts them,
// watches their events, draws the rows and sums up. Returns the station's exit status.
int RunStation(const RunOptions& options);

} // namespace qtx
