#pragma once
#include "runner/options.h"

namespace qtx {

// One script on one box in this process: qtxrun without a station, and each box of one.
// Returns the exit status.
int RunBox(const RunOptions& options);

} // namespace qtx
