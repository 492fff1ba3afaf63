// Runs the built hostemu program as a user would, and collects what it
// printed and its exit status. For the end-to-end tests (hostemu_*_test).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#else
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <process.h>
#include <windows.h>

#include "files/windows_arguments.h"
#endif

namespace hostemu_test {

// The status stays -1 until a run sets it.
struct ProgramRun {
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Binary mode keeps line endings as written; a file that cannot be opened gives an empty string.
inline std::string ReadFile(const std::filesystem::path &file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Truncates any existing file.
inline void WriteFile(const std::filesystem::path &file, const std::string &text) {
  std::ofstream(file, std::ios::binary) << text;
}

// getline drops each newline, so "a\nb\n" gives {"a","b"} while "a\n\nb" keeps the empty middle
// line.
inline std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// A folder of its own for each test, removed at the end.
class ScratchFolder {
 public:
  // Must be built inside a running test, since outside one current_test_info gives null.
  // Parameterised names contain '/', so "P/Suite.Case/0" becomes "P_Suite.Case_0" and stays a
  // single folder name.
  ScratchFolder() {
    const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    for (char &c : name) {
      if (c == '/')
        c = '_';
    }
    // The process id keeps test processes running at the same time out of each other's folders.
    path_ = std::filesystem::path(testing::TempDir()) / ("hostemu-" + std::to_string(ProcessId()) + "-" + name);
    // Clears whatever an earlier run with the same name left behind.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path &path() const { return path_; }
  std::filesystem::path operator/(const std::string &name) const { return path_ / name; }

  static int ProcessId() {
#ifdef _WIN32
    return _getpid();
#else
    return static_cast<int>(getpid());
#endif
  }

 private:
  std::filesystem::path path_;
};

#ifdef _WIN32

// Started directly, not through cmd.exe, whose quoting no argument can escape.
inline int RunProgram(const std::vector<std::string> &command, const std::filesystem::path &out,
                      const std::filesystem::path &err) {
  std::wstring line;
  for (const std::string &argument : command)
    hostemu::appendWindowsArgument(line, std::filesystem::path(argument).wstring());
  // Marks the two file handles inheritable, which the child needs for them to become its standard
  // output and error.
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE outFile = CreateFileW(out.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS, 0, nullptr);
  HANDLE errFile = CreateFileW(err.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = outFile;
  startup.hStdError = errFile;
  PROCESS_INFORMATION process{};
  // If either file cannot be created or the process does not start, this stays DWORD(-1) and is
  // returned as -1.
  DWORD status = DWORD(-1);
  if (outFile != INVALID_HANDLE_VALUE && errFile != INVALID_HANDLE_VALUE &&
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  // Closing these only after the wait leaves the child's output complete in the files.
  for (HANDLE file : {outFile, errFile}) {
    if (file != INVALID_HANDLE_VALUE)
      CloseHandle(file);
  }
  return static_cast<int>(status);
}

#else

inline std::string Quote(const std::string &argument) {
  std::string quoted = "'";
  for (char c : argument) {
    if (c == '\'') {
      // Closes the quote, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

inline int RunProgram(const std::vector<std::string> &command, const std::filesystem::path &out,
                      const std::filesystem::path &err) {
  std::string line;
  for (const std::string &argument : command)
    line += (line.empty() ? "" : " ") + Quote(argument);
  // The shell redirects standard output and standard error into the two files, truncating them.
  line += " >" + Quote(out.string()) + " 2>" + Quote(err.string());
  const int raw = std::system(line.c_str());
  // A normal exit returns its code; death by a signal returns 128 plus the signal, so signal 9
  // gives 137.
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

#endif

// Runs HOSTEMU_PROGRAM with arguments; scratch holds what it printed.
inline ProgramRun RunHostemu(const ScratchFolder &scratch, const std::vector<std::string> &arguments) {
  // One counter shared by every call in the process numbers the files, so several runs in one
  // scratch folder never overwrite each other's output.
  static int runs = 0;
  std::string tag = std::to_string(++runs);
  std::filesystem::path out = scratch / ("stdout-" + tag);
  std::filesystem::path err = scratch / ("stderr-" + tag);
  std::vector<std::string> command{HOSTEMU_PROGRAM};
  command.insert(command.end(), arguments.begin(), arguments.end());
  ProgramRun run;
  run.status = RunProgram(command, out, err);
  run.out = ReadFile(out);
  run.err = ReadFile(err);
  return run;
}

// The two flavours of the module, as built for Linux.
struct Flavour {
  const char *name;
  const char *module;
};
// Each flavour pairs a test-name suffix, which FlavourName returns, with the path of the module
// built for it.
inline const Flavour kFlavours[] = {{"kwantel", KWANTEL_WINDOWS_MODULE}, {"KwantelR2025", KWANTEL_MACOS_MODULE}};

inline std::string FlavourName(const testing::TestParamInfo<Flavour> &info) {
  return info.param.name;
}

}  // namespace hostemu_test
