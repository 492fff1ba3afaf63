// The host's one thread. The application calls a module on its interface
// thread only, one call at a time; the page's requests arrive on the
// server's threads, so each is handed to this thread and waited for.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace hostemu::web {

class HostThread {
 public:
  // Runs task on the host thread and waits until it has run. False, with
  // the task not run, once the thread is stopping.
  bool run(std::function<void()> task);

  // The loop of the host thread: runs the tasks in the order they came until
  // stop() is asked, then returns; the tasks still waiting are not run.
  void serve();
  // Asks serve() to return after the task it is running. Safe from any thread.
  void stop();
  bool stopping() const;

 private:
  struct Task {
    std::function<void()> work;
    bool finished = false;  // run, or given up because the thread stops
  };

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<Task>> tasks_;
  bool stopping_ = false;
};

}  // namespace hostemu::web
