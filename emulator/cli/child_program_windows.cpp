/*
 * Starts a program as a separate Windows process, with standard input from NUL and standard output
 * and error going into files that are created or replaced. It then waits for the process and
 * reports its exit code in a ProgramEnd. The file compiles only under _WIN32, as the counterpart
 * of the POSIX file, and offers the same two functions.
 */
#ifdef _WIN32

#include "cli/child_program.h"
#include "files/windows_arguments.h"

#include <io.h>
#include <windows.h>

#include <cstdio>

namespace hostemu::cli {
namespace {

HANDLE openForChild(const std::filesystem::path &file, bool write) {
  // The handle is made inheritable so that CreateProcessW, called with inheritance on, can give it
  // to the child as a standard handle; shared read and write let other processes open the file
  // meanwhile.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(file.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ProgramEnd runProgram(const std::filesystem::path &program, const std::vector<std::string> &arguments,
                      const std::filesystem::path &output, const std::filesystem::path &errors) {
  ProgramEnd end;
  std::wstring line;
  // CreateProcessW takes a single command line, so appendWindowsArgument quotes the program and
  // each argument (read as UTF-8) into it, so the child can split them back as given.
  appendWindowsArgument(line, program.wstring());
  for (const std::string &argument : arguments)
    appendWindowsArgument(line, std::filesystem::u8path(argument).wstring());
  HANDLE out = openForChild(output, true);
  HANDLE err = openForChild(errors, true);
  HANDLE in = openForChild("NUL", false);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  const BOOL made =
      CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  // Once the process is created, it holds its own inherited copies of these handles, so they are
  // closed here whether or not it started; a handle that failed to open is skipped.
  for (HANDLE handle : {out, err, in}) {
    if (handle != INVALID_HANDLE_VALUE)
      CloseHandle(handle);
  }
  if (!made) {
    end.why = "cannot start " + program.string() + ": system error " + std::to_string(GetLastError());
    return end;
  }
  end.started = true;
  WaitForSingleObject(process.hProcess, INFINITE);
  // code starts at 1, so a failed GetExitCodeProcess still reports a failure; once the process has
  // started, why stays empty here.
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  end.status = static_cast<int>(code);
  return end;
}

bool errorsGoToTerminal() {
  return _isatty(_fileno(stderr)) != 0;
}

}  // namespace hostemu::cli

#endif
