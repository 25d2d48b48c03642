// The reminder poller: one background thread that lists the pending reminders at once and then
// on every tick of a fixed period, and hands each one to a callback.
//
// The thread runs at the lowest CPU priority (nice 19). Ticks follow a fixed grid (start + k *
// period). Ticks that fall due while a check is still running are not queued up: at most one
// waits, and it runs as soon as the check ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "common/context.h"
#include "common/error.h"
#include "domain/records.h"

namespace lh::app {

class ReminderPoller {
 public:
  // list is called with the poller's own context (cancelled when the poller stops); a failing
  // list is silently skipped until the next tick. emit gets each listed reminder, in the order
  // listed, on the poller thread. A null list makes every check do nothing.
  using ListFn = std::function<Result<std::vector<domain::Reminder>>(const Context& ctx)>;
  using EmitFn = std::function<void(const domain::Reminder& reminder)>;

  ReminderPoller(ListFn list, EmitFn emit, std::chrono::milliseconds period);
  ReminderPoller(const ReminderPoller&) = delete;
  ReminderPoller& operator=(const ReminderPoller&) = delete;
  ~ReminderPoller();  // Stop()

  // Starts the thread and returns at once. Calling it again while running does nothing.
  void Start();
  // Cancels the poller's context, wakes the thread and joins it. emit is never called after Stop
  // returns. Safe to call more than once and from any thread but the poller's own.
  void Stop();

 private:
  void Run(std::stop_token stop);
  void Check(const std::stop_token& stop);

  ListFn list_;
  EmitFn emit_;
  std::chrono::milliseconds period_;
  std::mutex mu_;  // guards thread_ (Start/Stop)
  std::mutex wait_mu_;
  std::condition_variable_any wake_;
  std::jthread thread_;
};

}  // namespace lh::app
