// `hostemu serve`: the application for a person who does not have it. One
// module and one document for the life of the server, worked from a page on
// 127.0.0.1; Ctrl-C ends the module as the application does when it quits.
#pragma once

#include "cli/session.h"

#include <cstdint>
#include <filesystem>

namespace hostemu::web {

inline constexpr uint16_t kDefaultPort = 8765;

struct ServeOptions {
  cli::SessionOptions session;
  uint16_t port = kDefaultPort;  // 0: a free port
  std::filesystem::path page;    // empty: ../web beside the program
};

// The exit status; what went wrong is printed on stderr.
int serveCommand(const ServeOptions &options);

}  // namespace hostemu::web
