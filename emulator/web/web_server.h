// The HTTP side of `hostemu serve`, on 127.0.0.1 only: the page's files,
// the event stream, the scene, and the actions, each request checked by the
// guard first. Requests that touch the host are handed to the host thread.
#pragma once

#include "web/event_stream.h"
#include "web/host_thread.h"
#include "web/request_guard.h"
#include "web/serve_host.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace hostemu::web {

class WebServer {
 public:
  WebServer(ServeHost &host, HostThread &hostThread, EventHub &events, std::filesystem::path pageFolder);
  ~WebServer();
  WebServer(const WebServer &) = delete;
  WebServer &operator=(const WebServer &) = delete;

  // Binds 127.0.0.1:port (0: a free port). Empty when bound; otherwise why not.
  std::string bind(uint16_t port);
  uint16_t port() const { return port_; }
  // The address to open, with the token.
  std::string address() const;

  // Answers requests until stop(); call on a thread of its own.
  void listen();
  void stop();

 private:
  void routes();

  ServeHost &host_;
  HostThread &hostThread_;
  EventHub &events_;
  std::filesystem::path pageFolder_;
  std::unique_ptr<httplib::Server> server_;
  std::unique_ptr<RequestGuard> guard_;
  uint16_t port_ = 0;
};

}  // namespace hostemu::web
