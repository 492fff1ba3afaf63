// No C++ exception may leave a service for the module: the module has no
// handler, and between the service and the host's own code below lie the
// module's frames, built by another compiler for all the host knows. Each
// slot of a table runs its service through guarded<>, which turns an
// exception (std::bad_alloc above all) into a failed call, the answer the
// boundary has for failure: null, false or zero, nothing for a void slot.
// The host notes the failure (Host::serviceFailure), and whoever drives the
// host ends the run with a clear line.
#pragma once

#include <algorithm>
#include <cstddef>
#include <type_traits>

namespace hostemu {

template <size_t N>
struct ServiceName {
  constexpr ServiceName(const char (&text)[N]) { std::copy_n(text, N, name); }
  char name[N];
};

// Notes the exception being handled as the failure of service.
void noteServiceException(const char *service) noexcept;

// Tests: the next call of service throws std::bad_alloc inside its guard,
// as if the host's memory had run out there.
void throwInNextCall(const char *service);

namespace detail {
extern const char *g_throwIn;
void throwIfAsked(const char *service);
}  // namespace detail

template <ServiceName service, auto function>
struct Guarded;

template <ServiceName service, typename Result, typename... Args, Result (*function)(Args...)>
struct Guarded<service, function> {
  static Result call(Args... args) noexcept {
    try {
      if (detail::g_throwIn != nullptr) [[unlikely]]
        detail::throwIfAsked(service.name);
      return function(args...);
    } catch (...) {
      noteServiceException(service.name);
    }
    if constexpr (!std::is_void_v<Result>)
      return Result{};
  }
};

// The slot for function, named service in what the host notes.
template <ServiceName service, auto function>
inline constexpr auto guarded = &Guarded<service, function>::call;

}  // namespace hostemu
