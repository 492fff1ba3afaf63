// Running this program again in a process of its own, with what it prints
// kept in files: the way `hostemu round` rounds many files at once. The only
// code of the batch that differs between systems.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace hostemu::cli {

struct ProgramEnd {
  bool started = false;
  int status = 0;   // the exit status, when started
  std::string why;  // when not started, or ended by a signal
};

// Runs program with arguments (argv[1] on), its standard output into output
// and its standard error into errors, and waits for it.
ProgramEnd runProgram(const std::filesystem::path &program, const std::vector<std::string> &arguments,
                      const std::filesystem::path &output, const std::filesystem::path &errors);

// Whether standard error is a terminal (a progress line is shown there).
bool errorsGoToTerminal();

}  // namespace hostemu::cli
