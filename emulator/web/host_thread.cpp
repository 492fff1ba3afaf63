#include "web/host_thread.h"

#include <cstdio>
#include <exception>

namespace hostemu::web {

bool HostThread::run(std::function<void()> work) {
  auto task = std::make_shared<Task>();
  task->work = std::move(work);
  std::unique_lock lock(mutex_);
  if (stopping_)
    return false;
  tasks_.push_back(task);
  changed_.notify_all();
  changed_.wait(lock, [&] { return task->finished; });
  // A task given up has its work still set; one that ran has it cleared.
  return !task->work;
}

void HostThread::serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
    if (stopping_)
      break;
    std::shared_ptr<Task> task = tasks_.front();
    tasks_.pop_front();
    lock.unlock();
    try {
      task->work();
    } catch (const std::exception &error) {
      // A fault of the server's own code: that request fails, the host goes on.
      std::fprintf(stderr, "hostemu: serve: a request failed: %s\n", error.what());
    }
    task->work = nullptr;
    lock.lock();
    task->finished = true;
    changed_.notify_all();
  }
  for (const std::shared_ptr<Task> &task : tasks_)
    task->finished = true;
  tasks_.clear();
  changed_.notify_all();
}

void HostThread::stop() {
  std::lock_guard lock(mutex_);
  stopping_ = true;
  changed_.notify_all();
}

bool HostThread::stopping() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

}  // namespace hostemu::web
