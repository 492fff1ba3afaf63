// The two meeting points of hostemu serve's threads: the host thread, which
// runs what the pages ask one thing at a time, and the event streams, which
// carry every change to every page in order.
#include "web/event_stream.h"
#include "web/host_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using hostemu::web::EventHub;
using hostemu::web::HostThread;

// Eight callers each queue 50 tasks, so `done` must reach 8 × 50 = 400. `overlaps` counts any task
// that found another task inside, and `onOtherThreads` counts any task that ran off the loop
// thread; both must stay 0.
TEST(HostThread, RunsTasksFromManyThreadsOneAtATimeOnItsOwnThread) {
  HostThread host;
  std::thread::id hostId;
  // `hostId` is written on the loop thread itself before `serve` starts. Tasks run on that same
  // thread, so they read it after it is set.
  std::thread loop([&] {
    hostId = std::this_thread::get_id();
    host.serve();
  });
  std::atomic<int> running{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> onOtherThreads{0};
  int done = 0;  // touched only by tasks: no lock needed when they never overlap
  std::vector<std::thread> callers;
  for (int c = 0; c < 8; ++c) {
    callers.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(host.run([&] {
          // `fetch_add` returns the count from before this task entered, so any nonzero value
          // means another task was running at the same moment.
          if (running.fetch_add(1) != 0)
            ++overlaps;
          if (std::this_thread::get_id() != hostId)
            ++onOtherThreads;
          ++done;
          running.fetch_sub(1);
        }));
      }
    });
  }
  for (std::thread &t : callers)
    t.join();
  // `stop` comes only after every caller has joined, so no task is still waiting when the loop
  // ends and `done` can be checked against 400.
  host.stop();
  loop.join();
  EXPECT_EQ(done, 400);
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(onOtherThreads.load(), 0);
}

TEST(HostThread, OnceStoppingItGivesUpWaitingTasksAndRefusesNewOnes) {
  HostThread host;
  std::atomic<bool> started{false};
  std::atomic<bool> release{false};
  std::thread loop([&] { host.serve(); });
  // The first task keeps the host thread busy by spinning until `release`, so any later task can
  // only wait behind it.
  std::thread first([&] {
    EXPECT_TRUE(host.run([&] {
      started = true;
      while (!release)
        std::this_thread::sleep_for(1ms);
    }));
  });
  // The second caller must not queue until the first task is actually running, or the second task
  // could be taken first.
  while (!started)
    std::this_thread::sleep_for(1ms);
  bool secondRan = false;
  bool secondAnswer = true;
  std::thread second([&] { secondAnswer = host.run([&] { secondRan = true; }); });
  // The 20 ms give the second caller time to queue behind the blocked task; `stop` must then drop
  // it rather than run it.
  std::this_thread::sleep_for(20ms);
  host.stop();
  // `release` is set only after `stop`, so the loop sees the stop before it could reach the
  // waiting task.
  release = true;
  first.join();
  second.join();
  loop.join();
  EXPECT_FALSE(secondRan);
  EXPECT_FALSE(secondAnswer);
  // After `stop`, `run` answers false and the task is never run.
  EXPECT_FALSE(host.run([] {}));
}

TEST(EventHub, EveryStreamGetsItsFirstEventThenEveryEventInOrder) {
  EventHub hub;
  // Stream `a` gets its own state event, then updates 1 and 2. Stream `b` joins after update 1, so
  // it gets its state event and only update 2, all joined into one answer.
  auto a = hub.subscribe(hostemu::web::formatEvent("state", "{\"a\":1}"));
  hub.publish("update", "{\"n\":1}");
  auto b = hub.subscribe(hostemu::web::formatEvent("state", "{\"b\":1}"));
  hub.publish("update", "{\"n\":2}");
  EXPECT_EQ(*hub.next(*a, 0ms),
            "event: state\ndata: {\"a\":1}\n\nevent: update\ndata: {\"n\":1}\n\n"
            "event: update\ndata: {\"n\":2}\n\n");
  EXPECT_EQ(*hub.next(*b, 0ms), "event: state\ndata: {\"b\":1}\n\nevent: update\ndata: {\"n\":2}\n\n");
  // With nothing queued, `next` gives an engaged empty string rather than `nullopt`, which would
  // end the stream.
  EXPECT_EQ(*hub.next(*a, 1ms), "") << "nothing new: an empty answer, the stream goes on";
  hub.unsubscribe(a);
  hub.publish("update", "{\"n\":3}");
  EXPECT_EQ(hub.subscribers(), 1u);
  // After `unsubscribe`, the hub counts only `b`, and `a` still gets empty answers, not `nullopt`.
  EXPECT_EQ(*hub.next(*a, 0ms), "") << "a stream that left gets nothing more";
}

TEST(EventHub, AWaitingStreamWakesForAnEventAndEndsWhenTheHubCloses) {
  EventHub hub;
  // An empty first event leaves nothing in front of the published update in the first answer.
  auto s = hub.subscribe("");
  std::thread publisher([&] {
    std::this_thread::sleep_for(20ms);
    hub.publish("update", "{}");
  });
  EXPECT_EQ(*hub.next(*s, 10s), "event: update\ndata: {}\n\n");
  publisher.join();
  std::thread closer([&] {
    std::this_thread::sleep_for(20ms);
    hub.close();
  });
  // `close` must wake a reader that is inside its 10 s wait, and the answer is `nullopt`, ending
  // the stream.
  EXPECT_FALSE(hub.next(*s, 10s).has_value());
  closer.join();
  EXPECT_FALSE(hub.next(*hub.subscribe("late"), 0ms).has_value()) << "a stream that comes after the close ends at once";
}

TEST(EventHub, AStreamThatFallsTooFarBehindIsEndedNotTheOthers) {
  // `quick` is read after every publish, so only `slow` builds a backlog. After four unread
  // ten-character updates it is past the hub's limit of 100 and ends with `nullopt`, while `quick`
  // still gets an answer.
  EventHub hub(100);
  auto slow = hub.subscribe("");
  auto quick = hub.subscribe("");
  for (int i = 0; i < 4; ++i) {
    hub.publish("update", std::string(10, 'x'));
    ASSERT_TRUE(hub.next(*quick, 0ms).has_value());
  }
  EXPECT_FALSE(hub.next(*slow, 0ms).has_value());
  EXPECT_TRUE(hub.next(*quick, 0ms).has_value());
}

}  // namespace
