/*
 * On non-Windows builds, finds this program's file through the /proc/self/exe link and gives the
 * module path relative to it.
 */
#ifndef _WIN32

#include "cli/program_location.h"

#include <system_error>

namespace hostemu::cli {

std::filesystem::path programFile() {
  std::error_code error;
  std::filesystem::path file = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : file;
}

std::filesystem::path defaultModuleRelativeToProgram() {
  return "../linux/kwantel/kwantel.so";
}

}  // namespace hostemu::cli

#endif
