/*
 * Runs a ReminderPoller against small callbacks, one that lists reminders and one that receives
 * each of them, and checks its timing, order, cancellation and stopping. The callbacks run on
 * another thread than the test, so what they see is kept in atomics or in a Recorder, whose mutex
 * guards its vectors and whose condition variable wakes the waiting test. A test starts the
 * poller, waits for an effect or a short time, and stops it before the final checks. The Recorder
 * is declared before its poller so that it outlives it.
 */
#include "app/reminder_poller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lh::app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

domain::Reminder Named(const std::string& message) {
  domain::Reminder r;
  r.id = message;
  r.message = message;
  return r;
}

// Records what the poller does; waits for a number of events or checks.
struct Recorder {
  // Guards the three vectors below; a callback that touches them directly has to take it too.
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> events;
  std::vector<Clock::time_point> check_starts;
  std::vector<Clock::time_point> check_ends;

  void Event(const domain::Reminder& r) {
    std::lock_guard<std::mutex> lock(mu);
    events.push_back(r.message);
    cv.notify_all();
  }
  bool WaitEvents(size_t n, std::chrono::milliseconds timeout = 5s) {
    std::unique_lock<std::mutex> lock(mu);
    return cv.wait_for(lock, timeout, [&] { return events.size() >= n; });
  }
  // Counts finished checks, not started ones, so a check still asleep does not satisfy the wait.
  bool WaitChecks(size_t n, std::chrono::milliseconds timeout = 5s) {
    std::unique_lock<std::mutex> lock(mu);
    return cv.wait_for(lock, timeout, [&] { return check_ends.size() >= n; });
  }
  size_t EventCount() {
    std::lock_guard<std::mutex> lock(mu);
    return events.size();
  }
};

TEST(ReminderPollerTest, ChecksAtOnceThenEveryPeriodEmittingEachReminderInOrder) {
  Recorder rec;
  std::atomic<int> lists{0};
  ReminderPoller poller(
      [&](const Context&) -> Result<std::vector<domain::Reminder>> {
        ++lists;
        return std::vector<domain::Reminder>{Named("a"), Named("b")};
      },
      [&](const domain::Reminder& r) { rec.Event(r); }, 10000ms);
  poller.Start();
  // The first check does not wait for the (long) period.
  ASSERT_TRUE(rec.WaitEvents(2, 2s));
  // With a period of 10 s and a wait of at most 2 s, a second check could only come from a wrong
  // schedule.
  EXPECT_EQ(lists.load(), 1);
  poller.Stop();

  Recorder fast;
  ReminderPoller ticking(
      [&](const Context&) -> Result<std::vector<domain::Reminder>> {
        return std::vector<domain::Reminder>{Named("a"), Named("b")};
      },
      [&](const domain::Reminder& r) { fast.Event(r); }, 30ms);
  ticking.Start();
  // Six events are three checks of two reminders each.
  ASSERT_TRUE(fast.WaitEvents(6));
  ticking.Stop();
  std::lock_guard<std::mutex> lock(fast.mu);
  // Steps by pairs; the bound i + 1 leaves out a last "a" whose "b" was cut off by the stop.
  for (size_t i = 0; i + 1 < fast.events.size(); i += 2) {
    EXPECT_EQ(fast.events[i], "a");
    EXPECT_EQ(fast.events[i + 1], "b");
  }
}

TEST(ReminderPollerTest, NothingIsEmittedAfterStop) {
  Recorder rec;
  ReminderPoller poller(
      [&](const Context&) -> Result<std::vector<domain::Reminder>> {
        return std::vector<domain::Reminder>{Named("a")};
      },
      [&](const domain::Reminder& r) { rec.Event(r); }, 10ms);
  poller.Start();
  ASSERT_TRUE(rec.WaitEvents(3));
  poller.Stop();
  // Counted once Stop has returned. The 100 ms that follow are ten periods, enough for a poller
  // still running to show itself.
  size_t at_stop = rec.EventCount();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(rec.EventCount(), at_stop);
  poller.Stop();  // a second stop is harmless
}

TEST(ReminderPollerTest, StopCancelsTheContextOfARunningCheck) {
  std::atomic<bool> saw_cancel{false};
  std::atomic<bool> in_check{false};
  Recorder rec;
  ReminderPoller poller(
      [&](const Context& ctx) -> Result<std::vector<domain::Reminder>> {
        // Tells the test that a check is under way. The loop after it ends only on cancellation,
        // so a Stop that waited for the thread without cancelling first would hang here.
        in_check = true;
        while (!ctx.cancelled()) std::this_thread::sleep_for(1ms);
        saw_cancel = true;
        return std::vector<domain::Reminder>{Named("late")};
      },
      [&](const domain::Reminder& r) { rec.Event(r); }, 10ms);
  poller.Start();
  while (!in_check) std::this_thread::sleep_for(1ms);
  poller.Stop();
  // Read straight after Stop, so Stop must also wait for the running check to end, not just signal
  // it.
  EXPECT_TRUE(saw_cancel.load());
  EXPECT_EQ(rec.EventCount(), 0u);  // the list that came back after the stop is not emitted
}

TEST(ReminderPollerTest, AFailedListEmitsNothingAndIsRetriedAtTheNextTick) {
  Recorder rec;
  std::atomic<int> calls{0};
  ReminderPoller poller(
      [&](const Context&) -> Result<std::vector<domain::Reminder>> {
        if (++calls == 1) return Fail(ErrorCode::kIo, "disk gone");
        return std::vector<domain::Reminder>{Named("back")};
      },
      [&](const domain::Reminder& r) { rec.Event(r); }, 20ms);
  poller.Start();
  ASSERT_TRUE(rec.WaitEvents(1));
  poller.Stop();
  std::lock_guard<std::mutex> lock(rec.mu);
  // At least two, not exactly two: more ticks may pass before Stop takes effect.
  EXPECT_GE(calls.load(), 2);
  EXPECT_EQ(rec.events.front(), "back");
}

TEST(ReminderPollerTest, TicksMissedDuringASlowCheckAreNotQueued) {
  // The first check lasts about 15 periods. A poller that queued its ticks would then run about
  // 15 checks back to back; this one runs the one waiting tick and then keeps to its period.
  constexpr auto kPeriod = 20ms;
  Recorder rec;
  ReminderPoller poller(
      [&](const Context&) -> Result<std::vector<domain::Reminder>> {
        bool first;
        {
          std::lock_guard<std::mutex> lock(rec.mu);
          first = rec.check_starts.empty();
          rec.check_starts.push_back(Clock::now());
        }
        // Sleeps without the lock, so the waiting test thread can still take it.
        if (first) std::this_thread::sleep_for(15 * kPeriod);
        std::lock_guard<std::mutex> lock(rec.mu);
        rec.check_ends.push_back(Clock::now());
        rec.cv.notify_all();
        return std::vector<domain::Reminder>{};
      },
      nullptr, kPeriod);
  poller.Start();
  ASSERT_TRUE(rec.WaitChecks(2));  // the slow one and the waiting tick
  std::this_thread::sleep_for(3 * kPeriod);
  poller.Stop();
  std::lock_guard<std::mutex> lock(rec.mu);
  // The first entry is the end of the slow check. If 60 ms have passed since, the division gives 3
  // and 6 checks are allowed in all, the slow one included.
  auto window = Clock::now() - rec.check_ends.front();
  // One waiting tick plus at most one per period since the slow check ended (and one for rounding).
  auto allowed = 1 + 1 + 1 + window / kPeriod;
  EXPECT_LE(static_cast<long>(rec.check_starts.size()), static_cast<long>(allowed));
  // A fixed ceiling as well: on a slow machine the window grows and the computed limit with it,
  // while about 15 queued checks would still break this one.
  EXPECT_LT(rec.check_starts.size(), 10u);
}

TEST(ReminderPollerTest, WithoutAListNothingHappens) {
  Recorder rec;
  ReminderPoller poller(
      nullptr, [&](const domain::Reminder& r) { rec.Event(r); }, 5ms);
  poller.Start();
  // Six periods of 5 ms, time enough for a poller that called the null list to crash.
  std::this_thread::sleep_for(30ms);
  poller.Stop();
  EXPECT_EQ(rec.EventCount(), 0u);
}

}  // namespace
}  // namespace lh::app
