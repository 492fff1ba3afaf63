/*
 * Prints the failing service and what went wrong on stderr, flushes it, then aborts the process.
 */
#include "core/fault.h"

#include <cstdio>
#include <cstdlib>

namespace hostemu {

void moduleFault(std::string_view service, std::string_view what) {
  // The views carry their own size, so the %.*s precision prints them even without a terminating
  // null.
  std::fprintf(stderr, "hostemu: module fault in %.*s: %.*s\n", static_cast<int>(service.size()), service.data(),
               static_cast<int>(what.size()), what.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace hostemu
