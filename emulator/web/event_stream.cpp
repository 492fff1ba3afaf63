/*
 * EventHub fans server-sent events out to page streams under one mutex. publish appends each event
 * to every live subscriber's pending text and wakes waiters. next waits on the condition variable,
 * then hands over everything pending at once. A backlog past maxPending_ drops that subscriber,
 * and close drops all of them and every later one.
 */
#include "web/event_stream.h"

#include <algorithm>

namespace hostemu::web {

std::string formatEvent(std::string_view name, std::string_view data) {
  std::string event;
  // The 16 covers the fixed text: "event: " (7), "\ndata: " (7) and the closing "\n\n" (2).
  event.reserve(name.size() + data.size() + 16);
  event.append("event: ").append(name).append("\ndata: ").append(data).append("\n\n");
  return event;
}

std::shared_ptr<EventHub::Subscriber> EventHub::subscribe(std::string first) {
  auto subscriber = std::make_shared<Subscriber>();
  // The starting state is set before the subscriber joins the list, so any event published later
  // lands after it.
  subscriber->pending = std::move(first);
  std::lock_guard lock(mutex_);
  if (closed_)
    subscriber->dropped = true;
  else
    subscribers_.push_back(subscriber);
  return subscriber;
}

void EventHub::unsubscribe(const std::shared_ptr<Subscriber> &subscriber) {
  std::lock_guard lock(mutex_);
  subscribers_.erase(std::remove(subscribers_.begin(), subscribers_.end(), subscriber), subscribers_.end());
}

void EventHub::publish(std::string_view name, std::string_view data) {
  const std::string event = formatEvent(name, data);
  std::lock_guard lock(mutex_);
  for (const std::shared_ptr<Subscriber> &subscriber : subscribers_) {
    if (subscriber->dropped)
      continue;
    // Example: with maxPending_ 100, 90 bytes waiting and a 20-byte event, the stream is dropped
    // and emptied rather than given part of the event.
    if (subscriber->pending.size() + event.size() > maxPending_) {
      subscriber->dropped = true;
      subscriber->pending.clear();
      continue;
    }
    subscriber->pending += event;
  }
  changed_.notify_all();
}

std::optional<std::string> EventHub::next(Subscriber &subscriber, std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, wait, [&] { return subscriber.dropped || !subscriber.pending.empty(); });
  if (subscriber.dropped)
    return std::nullopt;
  std::string out;
  // Swapping moves the text out and leaves pending empty for the next publish, without copying
  // under the lock.
  out.swap(subscriber.pending);
  return out;
}

void EventHub::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  for (const std::shared_ptr<Subscriber> &subscriber : subscribers_)
    subscriber->dropped = true;
  subscribers_.clear();
  changed_.notify_all();
}

size_t EventHub::subscribers() const {
  std::lock_guard lock(mutex_);
  return subscribers_.size();
}

}  // namespace hostemu::web
