#pragma once
#include <string>
#include <vector>

namespace qtx {

// What qtxrun's command line asks for.
struct RunOptions {
    std::string port;               // "1".."6" or a device path; empty: the environment's port
    std::vector<std::string> boxes; // --box, in order
    std::string station;            // --station FILE
    std::string environment;        // an environment setting file instead of "DEFAULT"
    unsigned baud = 0;              // 0: the environment's speed
    std::string log;
    std::string json;
    std::string record;
    bool quiet = false;
    bool verbose = false;
    bool check = false;
    bool verifyTransfers = false; // --verify-transfers; a run with --record verifies too
    // The transfers of this run end with the box's Check Sum.
    bool Verified() const { return verifyTransfers || !record.empty(); }
    bool help = false;
    bool version = false;
    // One box of a station: its name for the events; the profile is held in memory.
    std::string stationBox;
    bool listPorts = false; // --list-ports; --probe implies it
    bool probe = false;
    std::string script;

    bool Station() const { return !boxes.empty() || !station.empty(); }
};

// The COM number a port given as 1 to 6 names; 0 for anything else (a device path).
int ComNumberOf(const std::string& port);

// arguments: the command line without the program name. On failure error says what is
// wrong, without the program's name.
bool ParseRunOptions(const std::vector<std::string>& arguments, RunOptions& options,
                     std::string& error);

// The text of qtxrun --help.
std::string RunUsage();

} // namespace qtx
