#include "web/serve_command.h"

#include "web/event_stream.h"
#include "web/host_thread.h"
#include "web/page_files.h"
#include "web/serve_host.h"
#include "web/web_server.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace hostemu::web {
namespace {

// Ctrl-C, a closed terminal or a polite kill: the first ends the module and
// the server in order; a second, while that hangs, ends the program at once.
class StopSignals {
 public:
  explicit StopSignals(HostThread &hostThread) : hostThread_(hostThread) {
    sigemptyset(&signals_);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
      sigaddset(&signals_, signal);
    // Blocked before any other thread starts, so that every thread inherits
    // it and only the waiting thread below takes these signals.
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    waiter_ = std::thread([this] { wait(); });
  }
  ~StopSignals() {
    finished_ = true;
    waiter_.join();
  }

 private:
  void wait() {
    const timespec tick{0, 200'000'000};
    bool stopping = false;
    while (!finished_) {
      const int signal = sigtimedwait(&signals_, nullptr, &tick);
      if (signal < 0)
        continue;
      if (!stopping) {
        stopping = true;
        std::fprintf(stderr, "\nhostemu: serve: ending the module and stopping the server\n");
        hostThread_.stop();
      } else {
        static const char kMessage[] = "hostemu: serve: stopped without ending the module\n";
        [[maybe_unused]] ssize_t written = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
        std::_Exit(130);
      }
    }
  }

  HostThread &hostThread_;
  sigset_t signals_;
  std::atomic<bool> finished_{false};
  std::thread waiter_;
};

std::filesystem::path scratchFolder() {
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error)
    base = "/tmp";
  std::string pattern = (base / "hostemu-serve-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr)
    return {};
  return pattern;
}

}  // namespace

int serveCommand(const ServeOptions &options) {
  const std::filesystem::path page = options.page.empty() ? defaultPageFolder() : options.page;
  std::error_code error;
  if (!std::filesystem::is_regular_file(page / "index.html", error)) {
    std::fprintf(stderr,
                 "hostemu: serve: the page is not in %s; make build puts it beside the program (or give --page "
                 "FOLDER)\n",
                 page.string().c_str());
    return cli::kBadInput;
  }
  const std::filesystem::path scratch = scratchFolder();
  if (scratch.empty()) {
    std::fprintf(stderr, "hostemu: serve: no private folder could be made in %s for uploads and downloads\n",
                 std::filesystem::temp_directory_path(error).string().c_str());
    return cli::kBadInput;
  }
  // A page that goes away while it is being sent must not end the program.
  signal(SIGPIPE, SIG_IGN);

  HostThread hostThread;
  StopSignals signals(hostThread);
  EventHub events;
  ServeHost host(options.session, events, scratch);
  int status = cli::kDone;
  if (auto failure = host.open()) {
    host.end();
    std::fprintf(stderr, "hostemu: %s\n", failure->message.c_str());
    status = failure->status;
  } else {
    WebServer server(host, hostThread, events, page);
    if (std::string problem = server.bind(options.port); !problem.empty()) {
      host.end();
      std::fprintf(stderr, "hostemu: serve: %s\n", problem.c_str());
      status = cli::kBadInput;
    } else {
      std::thread listener([&server] { server.listen(); });
      std::printf("hostemu: serve: open %s\n", server.address().c_str());
      std::printf("hostemu: serve: Ctrl-C ends the module and stops the server\n");
      std::fflush(stdout);
      // This thread is the host's: it runs what the pages ask, one at a
      // time, until a stop signal; then the module ends here too.
      hostThread.serve();
      host.end();
      server.stop();
      listener.join();
      std::printf("hostemu: serve: stopped\n");
      std::fflush(stdout);
    }
  }
  std::filesystem::remove_all(scratch, error);
  return status;
}

}  // namespace hostemu::web
