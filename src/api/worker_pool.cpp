#include "api/worker_pool.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

namespace lh::api {
namespace {

constexpr std::chrono::seconds kQuietBeforeTrim{1};

void ReleaseFreeMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace

WorkerPool::WorkerPool(size_t max_threads) : max_threads_(std::max<size_t>(max_threads, 1)) {}

WorkerPool::~WorkerPool() { Shutdown(); }

bool WorkerPool::Submit(Task task) {
  std::lock_guard lock(mu_);
  if (stopping_) return false;
  queue_.push_back(std::move(task));
  // Only start a thread when every existing one is busy (idle_ counts waiters not yet woken).
  if (idle_ < queue_.size() && threads_.size() < max_threads_) {
    try {
      threads_.emplace_back([this] { WorkLoop(); });
      ++started_;
    } catch (const std::system_error&) {
      // The running workers will get to it; with none there is nobody to run it.
      if (threads_.empty()) {
        queue_.pop_back();
        return false;
      }
    }
  }
  cv_.notify_one();
  return true;
}

void WorkerPool::WorkLoop() {
  std::unique_lock lock(mu_);
  const auto has_work = [this] { return stopping_ || !queue_.empty(); };
  for (;;) {
    ++idle_;
    // The last worker to fall idle after some work hands the freed memory back once the pool
    // stayed quiet for a while: a list of ten thousand records leaves tens of megabytes free in
    // each worker's malloc arena, which glibc otherwise keeps for good.
    if (worked_ && idle_ == threads_.size() && !cv_.wait_for(lock, kQuietBeforeTrim, has_work)) {
      worked_ = false;
      lock.unlock();
      ReleaseFreeMemory();
      lock.lock();
    }
    cv_.wait(lock, has_work);
    --idle_;
    if (queue_.empty()) return;  // stopping, and everything accepted has run
    Task task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      task();
    } catch (...) {
    }
    task = nullptr;  // release what the task held before taking the lock again
    lock.lock();
    worked_ = true;
  }
}

void WorkerPool::Shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
    threads.swap(threads_);
  }
  cv_.notify_all();
  for (auto& t : threads) t.join();
}

size_t WorkerPool::thread_count() const {
  std::lock_guard lock(mu_);
  return started_;
}

}  // namespace lh::api
