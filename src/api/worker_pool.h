// A small bounded pool of threads that runs the page's calls for both transports (the window and
// browser mode).
//
// Size: calls are mostly short storage operations (one SQLite connection serialises them anyway),
// so on this two-core class of machine more threads buy nothing for them. What the pool must
// absorb are the calls that block: a native dialog holds its worker until the user answers, and
// a link preview can wait on the network up to its HTTP time-out. kCallWorkers = 8 leaves room
// for a dialog plus several slow previews while quick calls keep flowing, and bounds a burst of
// hundreds of calls to eight threads. Threads start on demand, so an idle program holds few.
//
// Threading: Submit may be called from any thread, also from a task. Tasks run in submission
// order as workers free up; with every worker blocked, later tasks wait in the queue (unbounded;
// the page has few calls in flight). Nothing in the pool ever waits for the submitting thread,
// so a GTK main thread that submits and never waits cannot deadlock with a task that waits for
// the main thread (a dialog).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lh::api {

inline constexpr size_t kCallWorkers = 8;

class WorkerPool {
 public:
  using Task = std::function<void()>;

  // max_threads is clamped to at least 1.
  explicit WorkerPool(size_t max_threads = kCallWorkers);
  // Shutdown(), then joins.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues the task; returns false (and does not keep it) once Shutdown has begun, or when no
  // thread could be started and none runs. A task that throws is ended there; the exception is
  // swallowed so the worker survives (the transports answer inside the task and never throw).
  bool Submit(Task task);

  // Stops accepting tasks, lets the workers finish everything already accepted (running and
  // queued), and joins them. Idempotent. Must not be called from a task.
  void Shutdown();

  // Threads started so far (never more than max_threads).
  size_t thread_count() const;
  size_t max_threads() const { return max_threads_; }

 private:
  void WorkLoop();

  const size_t max_threads_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Task> queue_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;
  size_t started_ = 0;
  bool stopping_ = false;
  bool worked_ = false;  // a task ran since free memory was last handed back
};

}  // namespace lh::api
