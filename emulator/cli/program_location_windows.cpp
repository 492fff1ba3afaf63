/*
 * On Windows, gets this program's file and the module path relative to it.
 */
#ifdef _WIN32

#include "cli/program_location.h"

#include <windows.h>

#include <vector>

namespace hostemu::cli {

std::filesystem::path programFile() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0)
      return {};
    // A length equal to the buffer size means the name was cut short, so the buffer doubles and
    // the call repeats.
    if (length < buffer.size())
      return std::filesystem::path(std::wstring(buffer.data(), length));
    buffer.resize(buffer.size() * 2);
  }
}

std::filesystem::path defaultModuleRelativeToProgram() {
  return "../windows/kwantel/kwantel.xdl64";
}

}  // namespace hostemu::cli

#endif
