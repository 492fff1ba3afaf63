/*
 * Backs the guard with a one-shot test hook and the noting of failures: throwInNextCall stores a
 * service name, throwIfAsked throws std::bad_alloc when that service runs, and
 * noteServiceException rethrows the exception being handled to sort it into an out-of-memory or
 * other failure of the current host.
 */
#include "abi/service_guard.h"

#include "core/host.h"

#include <cstring>
#include <exception>
#include <new>

namespace hostemu {

namespace detail {

const char *g_throwIn = nullptr;

void throwIfAsked(const char *service) {
  if (g_throwIn == nullptr || std::strcmp(g_throwIn, service) != 0)
    return;
  // Cleared before throwing, so only one call fails.
  g_throwIn = nullptr;
  throw std::bad_alloc();
}

}  // namespace detail

void throwInNextCall(const char *service) {
  detail::g_throwIn = service;
}

void noteServiceException(const char *service) noexcept {
  Host *host = Host::currentOrNull();
  // With no current host the exception is dropped without a note.
  if (host == nullptr)
    return;
  try {
    throw;
  } catch (const std::bad_alloc &) {
    host->noteServiceFailure(service, true, "not enough memory");
  } catch (const std::exception &error) {
    host->noteServiceFailure(service, false, error.what());
  } catch (...) {
    host->noteServiceFailure(service, false, "an unknown exception");
  }
}

}  // namespace hostemu
