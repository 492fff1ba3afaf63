// Server-sent events: every page connected to the server gets every change,
// in the order the host made them, so that two tabs show the same state.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostemu::web {

// One event as the stream carries it: "event: NAME\ndata: DATA\n\n". data
// must be one line (compact JSON is).
std::string formatEvent(std::string_view name, std::string_view data);

class EventHub {
 public:
  // A page's stream: the events it has not been sent yet.
  struct Subscriber {
    std::string pending;
    bool dropped = false;  // fell too far behind, or the hub closed
  };

  // A subscriber falls too far behind when this much waits for it; its
  // stream ends, and the page, on connecting again, gets the whole state.
  explicit EventHub(size_t maxPending = size_t(1) << 30) : maxPending_(maxPending) {}

  // A new stream whose first event is first (the state it starts from).
  std::shared_ptr<Subscriber> subscribe(std::string first);
  void unsubscribe(const std::shared_ptr<Subscriber> &subscriber);
  // Queues an event for every stream.
  void publish(std::string_view name, std::string_view data);

  // What waits for subscriber, after waiting up to wait for something; an
  // empty string when nothing came. None when the stream is to end.
  std::optional<std::string> next(Subscriber &subscriber, std::chrono::milliseconds wait);

  // Ends every stream; later subscribers end at once.
  void close();
  size_t subscribers() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::shared_ptr<Subscriber>> subscribers_;
  size_t maxPending_;
  bool closed_ = false;
};

}  // namespace hostemu::web
