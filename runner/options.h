#pragma once
#include <string>
#include <vector>

namespace qtx {

// What qtxrun's command line asks for.
struct RunOptions {
    std::string port; // "1".."6" or a device path; empty: the environment's port
    std::string log;
    bool check = false;
    bool help = false;
    bool version = false;
    std::string script;
};

// arguments: the command line without the program name. On failure error says what is
// wrong, without the program's name.
bool ParseRunOptions(const std::vector<std::string>& arguments, RunOptions& options,
                     std::string& error);

// The text of qtxrun --help.
std::string RunUsage();

} // namespace qtx
