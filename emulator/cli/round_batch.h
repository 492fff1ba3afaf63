// `hostemu round IN... -o DIR`: each file rounded as `hostemu round IN -o
// DIR/NAME` would, each in a process of its own, as many at once as there
// are cores. A progress line on stderr when it is a terminal; each file's
// output and summary as it finishes; one bad file does not stop the others.
#pragma once

#include "cli/round_command.h"

#include <filesystem>
#include <vector>

namespace hostemu::cli {

// The exit status: 0 when every file was done, else the highest status of
// a file that failed.
int roundFiles(const RoundOptions &options, const std::vector<std::filesystem::path> &inputs,
               const std::filesystem::path &folder);

}  // namespace hostemu::cli
