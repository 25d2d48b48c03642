#include "app/reminder_poller.h"

#include <sys/resource.h>
#include <unistd.h>

#include <utility>

namespace lh::app {

ReminderPoller::ReminderPoller(ListFn list, EmitFn emit, std::chrono::milliseconds period)
    : list_(std::move(list)), emit_(std::move(emit)), period_(period) {
  if (period_ <= std::chrono::milliseconds::zero()) period_ = std::chrono::milliseconds(1);
}

ReminderPoller::~ReminderPoller() { Stop(); }

void ReminderPoller::Start() {
  std::lock_guard<std::mutex> lock(mu_);
  if (thread_.joinable()) return;
  thread_ = std::jthread([this](std::stop_token stop) { Run(std::move(stop)); });
}

void ReminderPoller::Stop() {
  std::jthread thread;
  {
    std::lock_guard<std::mutex> lock(mu_);
    thread = std::move(thread_);
  }
  if (!thread.joinable()) return;
  // request_stop wakes the wait through the stop_token-aware condition variable.
  thread.request_stop();
  thread.join();
}

void ReminderPoller::Run(std::stop_token stop) {
  using Clock = std::chrono::steady_clock;
  // The thread runs at the lowest priority: its first check comes while the window and the web
  // process start, and on the JSON store it reads every reminder file (about 130 ms of CPU for
  // ten thousand). Beside them on two cores it held the page back; yielding to them, the first
  // screen settled sooner with ten thousand reminders (in 13 of 17 paired starts). Its later
  // checks read from the store's cache and take a few milliseconds.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
  Check(stop);
  auto next = Clock::now() + period_;
  while (!stop.stop_requested()) {
    {
      std::unique_lock<std::mutex> lock(wait_mu_);
      wake_.wait_until(lock, stop, next, [] { return false; });
    }
    if (stop.stop_requested()) return;
    if (Clock::now() < next) continue;  // woken early
    Check(stop);
    next += period_;
    // Ticks that fell due during the check: one of them waits (next stays in the past, so the
    // loop checks again at once); the others are dropped.
    auto now = Clock::now();
    if (next <= now) {
      auto late = now - next;
      auto skipped = late / period_;
      next += skipped * period_;
    }
  }
}

void ReminderPoller::Check(const std::stop_token& stop) {
  if (!list_) return;
  auto reminders = list_(Context::WithStop(stop));
  if (!reminders) return;  // tried again at the next tick
  for (const auto& reminder : *reminders) {
    if (stop.stop_requested()) return;
    if (emit_) emit_(reminder);
  }
}

}  // namespace lh::app
