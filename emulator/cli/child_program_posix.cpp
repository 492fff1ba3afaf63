/*
 * Starts a program as a separate POSIX process with posix_spawn, with standard input from
 * /dev/null and standard output and error going into two files that are created or emptied first.
 * It then blocks until the child ends and turns the wait status into a ProgramEnd. The file
 * compiles only where _WIN32 is not defined, so it and the Windows file supply the same two
 * functions.
 */
#ifndef _WIN32

#include "cli/child_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// posix_spawn takes the environment explicitly; passing this gives the child the same variables as
// this process.
extern char **environ;

namespace hostemu::cli {

ProgramEnd runProgram(const std::filesystem::path &program, const std::vector<std::string> &arguments,
                      const std::filesystem::path &output, const std::filesystem::path &errors) {
  ProgramEnd end;
  std::vector<std::string> all = {program.string()};
  all.insert(all.end(), arguments.begin(), arguments.end());
  // argv holds pointers into the strings of all, which is not changed after this loop, so the
  // pointers stay valid through posix_spawn; the array ends with the nullptr that exec-style calls
  // require.
  std::vector<char *> argv;
  for (std::string &argument : all)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  // posix_spawn returns an error number rather than setting errno, which is why strerror takes
  // spawned below; argv[0] is used as a path, with no PATH search.
  const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    end.why = std::string("cannot start ") + program.string() + ": " + std::strerror(spawned);
    return end;
  }
  end.started = true;
  int status = 0;
  // A signal during the wait makes waitpid fail with EINTR, and the wait is retried; any other
  // failure loses the child's status and counts as status 1.
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      end.status = 1;
      end.why = std::string("lost the process: ") + std::strerror(errno);
      return end;
    }
  }
  if (WIFEXITED(status)) {
    end.status = WEXITSTATUS(status);
  } else {
    end.status = 1;
    end.why = "stopped by signal " + std::to_string(WTERMSIG(status)) + " (" + ::strsignal(WTERMSIG(status)) + ")";
  }
  return end;
}

bool errorsGoToTerminal() {
  return ::isatty(STDERR_FILENO) != 0;
}

}  // namespace hostemu::cli

#endif
