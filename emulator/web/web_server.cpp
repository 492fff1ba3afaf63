#include "web/web_server.h"

#include "web/page_files.h"

#include <httplib.h>

#include <sys/socket.h>

#include <algorithm>
#include <fstream>

namespace hostemu::web {
namespace {

constexpr size_t kPieceBytes = size_t(1) << 20;

// Threads that answer requests: each open event stream holds one, and so
// does each connection a browser keeps alive between requests.
constexpr size_t kServerThreads = 48;

// How long an event stream may be quiet: then a comment keeps it open
// through anything that closes idle connections.
constexpr std::chrono::seconds kKeepAlive{15};

// The body is handed over as a content provider of known length: the
// library compresses a body set whole (with brotli at its slowest setting,
// seconds for three.js), but sends a provided one as it is. On loopback
// compression gains nothing.
void sendText(httplib::Response &res, std::string body, const std::string &type) {
  auto shared = std::make_shared<std::string>(std::move(body));
  res.set_content_provider(shared->size(), type, [shared](size_t offset, size_t length, httplib::DataSink &sink) {
    return sink.write(shared->data() + offset, std::min(length, kPieceBytes));
  });
}

void sendJson(httplib::Response &res, std::string body) {
  res.set_header("Cache-Control", "no-store");
  sendText(res, std::move(body), "application/json; charset=utf-8");
}

void sendError(httplib::Response &res, int status, const std::string &message) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  sendText(res, message + "\n", "text/plain; charset=utf-8");
}

// A file sent a piece at a time from a stream opened before: a file
// replaced meanwhile is sent as it was when opened.
bool sendStream(httplib::Response &res, std::shared_ptr<std::ifstream> in, const std::string &type) {
  in->seekg(0, std::ios::end);
  const std::streamoff size = in->tellg();
  in->seekg(0);
  if (!*in || size < 0)
    return false;
  res.set_content_provider(static_cast<size_t>(size), type,
                           [in](size_t offset, size_t length, httplib::DataSink &sink) {
                             std::vector<char> piece(std::min(length, kPieceBytes));
                             in->seekg(static_cast<std::streamoff>(offset));
                             in->read(piece.data(), static_cast<std::streamsize>(piece.size()));
                             if (in->gcount() <= 0)
                               return false;
                             return sink.write(piece.data(), static_cast<size_t>(in->gcount()));
                           });
  return true;
}

bool sendFile(httplib::Response &res, const std::filesystem::path &file, const std::string &type) {
  auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
  return *in && sendStream(res, std::move(in), type);
}

RequestFacts factsOf(const httplib::Request &req) {
  RequestFacts facts;
  facts.host = req.get_header_value("Host");
  if (req.has_header("Origin"))
    facts.origin = req.get_header_value("Origin");
  facts.fetchSite = req.get_header_value("Sec-Fetch-Site");
  facts.queryToken = req.get_param_value("token");
  facts.headerToken = req.get_header_value("X-Hostemu-Token");
  facts.cookies = req.get_header_value("Cookie");
  return facts;
}

std::string quotedFileName(const std::string &name) {
  std::string out;
  for (char c : name)
    out += (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) ? '_' : c;
  return out;
}

}  // namespace

WebServer::WebServer(ServeHost &host, HostThread &hostThread, EventHub &events, std::filesystem::path pageFolder)
    : host_(host),
      hostThread_(hostThread),
      events_(events),
      pageFolder_(std::move(pageFolder)),
      server_(std::make_unique<httplib::Server>()) {}

WebServer::~WebServer() = default;

std::string WebServer::bind(uint16_t port) {
  server_->new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
  server_->set_payload_max_length(size_t(1) << 32);
  server_->set_keep_alive_timeout(5);
  // An event is a small write after the last: without this it waits for the
  // page's acknowledgement of the one before (Nagle), some 40 ms.
  server_->set_tcp_nodelay(true);
  // The library would also set SO_REUSEPORT, with which a second server
  // binds the same port and the system shares the connections between the
  // two: a port in use must be refused instead.
  server_->set_socket_options([](socket_t socket) {
    int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  int bound = -1;
  if (port == 0) {
    bound = server_->bind_to_any_port("127.0.0.1");
  } else if (server_->bind_to_port("127.0.0.1", port)) {
    bound = port;
  }
  if (bound <= 0) {
    return port == 0 ? std::string("no free port on 127.0.0.1")
                     : "port " + std::to_string(port) +
                           " on 127.0.0.1 is taken; choose another with --port, or --port 0 for a free one";
  }
  port_ = static_cast<uint16_t>(bound);
  guard_ = std::make_unique<RequestGuard>(port_, makeToken());
  routes();
  return {};
}

std::string WebServer::address() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + guard_->token();
}

void WebServer::listen() {
  server_->listen_after_bind();
}

void WebServer::stop() {
  events_.close();
  server_->stop();
}

void WebServer::routes() {
  httplib::Server &server = *server_;
  server.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                              {"X-Frame-Options", "DENY"},
                              {"Referrer-Policy", "no-referrer"},
                              {"Cross-Origin-Resource-Policy", "same-origin"}});

  server.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
    Verdict verdict = guard_->check(factsOf(req));
    if (!verdict.ok()) {
      sendError(res, verdict.status, "hostemu serve: " + verdict.message);
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  // The host is stopping: a request that waited for it gets this.
  auto stopping = [](httplib::Response &res) { sendError(res, 503, "hostemu serve: the server is stopping"); };

  server.Get("/api/events", [this, stopping](const httplib::Request &, httplib::Response &res) {
    std::shared_ptr<EventHub::Subscriber> subscriber;
    // Subscribed on the host thread, with the state as its first event, so
    // that no change falls between the state and the stream.
    if (!hostThread_.run([&] { subscriber = events_.subscribe(formatEvent("state", host_.stateJson())); }))
      return stopping(res);
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, subscriber](size_t, httplib::DataSink &sink) {
          std::optional<std::string> events = events_.next(*subscriber, kKeepAlive);
          if (!events)
            return false;
          const std::string text = events->empty() ? std::string(": keep-alive\n\n") : std::move(*events);
          return sink.write(text.data(), text.size());
        },
        [this, subscriber](bool) { events_.unsubscribe(subscriber); });
  });

  server.Get("/api/scene", [this, stopping](const httplib::Request &, httplib::Response &res) {
    std::string json;
    if (!hostThread_.run([&] { json = host_.sceneJson(); }))
      return stopping(res);
    sendJson(res, std::move(json));
  });

  server.Post("/api/action", [this, stopping](const httplib::Request &req, httplib::Response &res) {
    nlohmann::json request = nlohmann::json::parse(req.body, nullptr, false);
    if (request.is_discarded())
      return sendError(res, 400, "hostemu serve: the action is not JSON");
    ActionAnswer answer;
    if (!hostThread_.run([&] { answer = host_.perform(request); }))
      return stopping(res);
    sendJson(res, jsonText({{"ok", answer.ok}, {"message", answer.message}}));
  });

  // A scene to open: its files as the parts "file" of a form (a .gltf with
  // its buffers and images), or one file as the body, named by ?name=.
  server.Post("/api/scene", [this, stopping](const httplib::Request &req, httplib::Response &res) {
    std::vector<UploadedFile> files;
    if (req.is_multipart_form_data()) {
      for (auto [part, end] = req.files.equal_range("file"); part != end; ++part)
        files.push_back(UploadedFile{part->second.filename, part->second.content});
    } else {
      files.push_back(UploadedFile{req.get_param_value("name"), req.body});
    }
    ActionAnswer answer;
    if (!hostThread_.run([&] { answer = host_.openScene(files); }))
      return stopping(res);
    sendJson(res, jsonText({{"ok", answer.ok}, {"message", answer.message}}));
  });

  server.Post("/api/download", [this, stopping](const httplib::Request &, httplib::Response &res) {
    ServeHost::Download download;
    if (!hostThread_.run([&] { download = host_.download(); }))
      return stopping(res);
    sendJson(res, jsonText({{"ok", download.problem.empty()},
                            {"message", download.problem},
                            {"id", download.id},
                            {"files", download.files}}));
  });

  server.Get(R"(/api/download/(\d+)/([^/]+))", [this, stopping](const httplib::Request &req, httplib::Response &res) {
    const std::string number = req.matches[1];
    const std::string name = req.matches[2];
    std::shared_ptr<std::ifstream> in;
    if (!hostThread_.run([&] {
          const std::filesystem::path file = host_.downloaded(number.size() < 9 ? std::stoul(number) : 0, name);
          if (!file.empty())
            in = std::make_shared<std::ifstream>(file, std::ios::binary);
        })) {
      return stopping(res);
    }
    if (!in || !*in)
      return sendError(res, 404, "hostemu serve: no such download: " + name);
    res.set_header("Content-Disposition", "attachment; filename=\"" + quotedFileName(name) + "\"");
    res.set_header("Cache-Control", "no-store");
    if (!sendStream(res, in, "application/octet-stream"))
      sendError(res, 500, "hostemu serve: the written scene could not be read back");
  });

  // A file the module asked to open for viewing: the help document.
  server.Get(R"(/api/opened/(\d+)(/.*)?)", [this, stopping](const httplib::Request &req, httplib::Response &res) {
    OpenedFile opened;
    bool known = false;
    const std::string number = req.matches[1];
    if (!hostThread_.run([&] {
          const size_t index = number.size() < 9 ? std::stoul(number) : SIZE_MAX;
          known = index < host_.openedFiles().size();
          if (known)
            opened = host_.openedFiles()[index];
        })) {
      return stopping(res);
    }
    if (!known)
      return sendError(res, 404, "hostemu serve: the module asked to open no such file");
    if (!opened.problem.empty())
      return sendError(res, 404, "hostemu serve: " + opened.path.string() + ": " + opened.problem);
    if (!sendFile(res, opened.path, contentTypeOf(opened.path)))
      sendError(res, 404, "hostemu serve: " + opened.path.string() + " cannot be read");
  });

  server.Get(R"(/.*)", [this](const httplib::Request &req, httplib::Response &res) {
    std::optional<std::filesystem::path> file = pageFile(pageFolder_, req.path);
    if (!file)
      return sendError(res, 404, "hostemu serve: no such page file: " + req.path);
    // The page's own scripts are loaded without the token in their address:
    // the cookie carries it for them.
    if (req.has_param("token"))
      res.set_header("Set-Cookie", guard_->setCookieHeader());
    res.set_header("Cache-Control", "no-cache");
    if (!sendFile(res, *file, contentTypeOf(*file)))
      sendError(res, 404, "hostemu serve: " + req.path + " cannot be read");
  });
}

}  // namespace hostemu::web
