/*
 * Runs a check in a child process by starting this same program again with the check's arguments.
 * stdin and stdout go to NUL, stderr goes to a temporary file, and the path of a second temporary
 * file for the result is passed through an environment variable. In the child, prepareChild
 * installs crash handling, the check runs, and returnToParent writes the result to that file. The
 * parent waits up to the limit, terminates the child on timeout, then reads and deletes both files
 * and turns the exit code, the result and the first error line into a ChildOutcome.
 * runOnSmallStack runs a function on a thread with a reserved stack size and waits for it.
 */
#include "validate/child_process.h"

#include "files/windows_arguments.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace hostemu::validate {
namespace {

// The child finds the file for its result here, so that the module's console
// on stdout never mixes with it.
constexpr char kResultVariable[] = "HOSTEMU_CHILD_RESULT";

// Doubles the buffer until GetModuleFileNameA returns a length shorter than the buffer, because a
// length equal to the size means the path was cut. A 300-character path fails at 260 and fits at
// 520. Returns empty on failure.
std::string thisProgram() {
  std::string path(MAX_PATH, '\0');
  while (true) {
    DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0)
      return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// With 0 as the unique number, GetTempFileNameA creates the empty file itself, which reserves the
// name. Returns empty on failure.
std::string temporaryFile(const char *prefix) {
  char folder[MAX_PATH + 1];
  char name[MAX_PATH + 1];
  if (GetTempPathA(sizeof folder, folder) == 0 || GetTempFileNameA(folder, prefix, 0, name) == 0)
    return {};
  return name;
}

// Reads the whole file, or nothing if it cannot be opened, and deletes it afterwards. The stream's
// own block closes the file before the delete.
std::string readAndRemove(const std::string &path) {
  std::string text;
  {
    std::ifstream in(path, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  DeleteFileA(path.c_str());
  return text;
}

// The handle is inheritable, so CreateProcessA with handle inheritance on can pass it to the child
// as a standard handle. It shares read, write and delete access with other opens.
HANDLE inheritableFile(const char *path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::string exitText(DWORD code) {
  char text[64];
  // Codes below 0xC0000000 are read as ordinary exit statuses, and higher ones as exception codes.
  // An exception code gets a name when it is one of the seven below, e.g. "exception 0xC0000005
  // (access violation)".
  if (code < 0xC0000000u) {
    std::snprintf(text, sizeof text, "exit status %lu", static_cast<unsigned long>(code));
    return text;
  }
  const char *name = code == EXCEPTION_ACCESS_VIOLATION      ? " (access violation)"
                     : code == EXCEPTION_STACK_OVERFLOW      ? " (stack overflow)"
                     : code == EXCEPTION_ILLEGAL_INSTRUCTION ? " (illegal instruction)"
                     : code == EXCEPTION_INT_DIVIDE_BY_ZERO  ? " (integer division by zero)"
                     : code == EXCEPTION_PRIV_INSTRUCTION    ? " (privileged instruction)"
                     : code == STATUS_HEAP_CORRUPTION        ? " (heap corruption)"
                     : code == STATUS_STACK_BUFFER_OVERRUN   ? " (stack buffer overrun)"
                                                             : "";
  std::snprintf(text, sizeof text, "exception 0x%08lX%s", static_cast<unsigned long>(code), name);
  return text;
}

// The unhandled-exception filter set by prepareChild. It writes the crash address directly to the
// stderr handle, without stdio, then ends the process using the exception code as its exit code,
// which the parent's exitText turns into a name.
LONG WINAPI endOnCrash(EXCEPTION_POINTERS *pointers) {
  const DWORD code = pointers->ExceptionRecord->ExceptionCode;
  char line[160];
  // The parent names the exception from the exit code; the place is only known here.
  int length = std::snprintf(line, sizeof line, "hostemu validate: the check crashed at %p\n",
                             pointers->ExceptionRecord->ExceptionAddress);
  DWORD wrote = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(length), &wrote, nullptr);
  TerminateProcess(GetCurrentProcess(), code);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

ChildOutcome runInChild(const ChildTask &task, std::chrono::milliseconds limit) {
  ChildOutcome outcome;
  const std::string program = thisProgram();
  const std::string resultFile = temporaryFile("hvr");
  const std::string errorFile = temporaryFile("hve");
  // GetLastError reports whichever of the three calls failed last.
  if (program.empty() || resultFile.empty() || errorFile.empty()) {
    outcome.why = "no program path or temporary file (error " + std::to_string(GetLastError()) + ")";
    return outcome;
  }
  std::string commandLine;
  // The command line is the program path followed by the task's arguments, so the new process runs
  // the same validate command with --child-scratch.
  appendWindowsArgument(commandLine, program);
  for (const std::string &argument : task.arguments)
    appendWindowsArgument(commandLine, argument);

  HANDLE input = inheritableFile("NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE output = inheritableFile("NUL", GENERIC_WRITE, OPEN_EXISTING);
  HANDLE errors = inheritableFile(errorFile.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = errors;
  PROCESS_INFORMATION process{};
  std::fflush(nullptr);
  // The variable is set in this process only around CreateProcessA. With no environment block
  // passed, the child receives a copy of the current environment, and the variable is removed
  // afterwards.
  SetEnvironmentVariableA(kResultVariable, resultFile.c_str());
  // If any handle failed to open, the && skips CreateProcessA, and madeError then holds the error
  // from that failed open.
  const BOOL made = input != INVALID_HANDLE_VALUE && output != INVALID_HANDLE_VALUE && errors != INVALID_HANDLE_VALUE &&
                    CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                   nullptr, nullptr, &startup, &process);
  // Taken before SetEnvironmentVariableA can change the last error.
  const DWORD madeError = GetLastError();
  SetEnvironmentVariableA(kResultVariable, nullptr);
  // The parent's copies are closed at once; a started child keeps its own inherited copies.
  for (HANDLE handle : {input, output, errors}) {
    if (handle != INVALID_HANDLE_VALUE)
      CloseHandle(handle);
  }
  if (!made) {
    // Deletes both files that GetTempFileNameA created, since no child will use them.
    readAndRemove(resultFile);
    readAndRemove(errorFile);
    outcome.why = "no child process (error " + std::to_string(madeError) + ")";
    return outcome;
  }
  CloseHandle(process.hThread);

  // Any result other than the process ending, including a failed wait, leads to termination with
  // code 1 and a wait without limit for the process to end.
  const DWORD waited = WaitForSingleObject(process.hProcess, static_cast<DWORD>(limit.count()));
  if (waited != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  // Starts at 1 so that a failed GetExitCodeProcess counts as a failure.
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  // The files are read only once the child has ended, so its writes are complete.
  std::string result = readAndRemove(resultFile);
  const std::string errorText = readAndRemove(errorFile);

  // A failed wait is not a timeout: it falls through with code 1 and is reported as "exit status
  // 1".
  if (waited == WAIT_TIMEOUT) {
    outcome.end = ChildEnd::timedOut;
    outcome.why = "still running after " + std::to_string(limit.count() / 1000.0).substr(0, 5) + " s; killed";
    return outcome;
  }
  if (code == 0 && !result.empty()) {
    outcome.end = ChildEnd::finished;
    outcome.result = std::move(result);
    return outcome;
  }
  outcome.end = ChildEnd::crashed;
  outcome.why = exitText(code);
  if (std::string line = firstErrorLine(errorText); !line.empty())
    outcome.why += ": " + line;
  return outcome;
}

// Runs in the child. It returns false when the variable is missing or empty, as in a process not
// started by runInChild; otherwise it truncates the file and reports whether the write and close
// succeeded.
bool returnToParent(const std::string &result) {
  const char *file = std::getenv(kResultVariable);
  if (file == nullptr || *file == '\0')
    return false;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << result;
  out.close();
  return !out.fail();
}

void prepareChild() {
  // Turns off the system's error dialogs, so a crash or a missing file ends the child instead of
  // blocking on a dialog until the parent's time limit. Unhandled exceptions go to endOnCrash.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(endOnCrash);
}

namespace {

DWORD WINAPI runBody(LPVOID body) {
  (*static_cast<const std::function<void()> *>(body))();
  return 0;
}

}  // namespace

// STACK_SIZE_PARAM_IS_A_RESERVATION makes stackBytes the reserved stack size, not the size
// committed at start. Returns false only when the thread cannot be created.
bool runOnSmallStack(const std::function<void()> &body, size_t stackBytes) {
  HANDLE thread = CreateThread(nullptr, stackBytes, runBody, const_cast<std::function<void()> *>(&body),
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr)
    return false;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return true;
}

}  // namespace hostemu::validate
