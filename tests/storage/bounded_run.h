// Runs a piece of a test in a forked child with a time and memory limit, for reads that could
// hang (a FIFO without a writer) or read without end (a link to /dev/zero): the parent ends the
// child instead of hanging or exhausting the machine, and the test fails with the reason.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace lh::testing {

// fn's result is the child's exit status (0 for success). Returns "" when the child exited 0,
// otherwise what happened.
inline std::string RunBounded(const std::function<int()>& fn,
                              std::chrono::milliseconds limit = std::chrono::seconds(5),
                              rlim_t memory_limit = rlim_t{1} << 30) {
  const pid_t pid = ::fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Sanitizers reserve their shadow memory up front, far beyond any such limit.
    struct rlimit lim {memory_limit, memory_limit};
    ::setrlimit(RLIMIT_AS, &lim);
#else
    (void)memory_limit;
#endif
    ::_exit(fn());
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return "timed out after " + std::to_string(limit.count()) + " ms";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (WIFSIGNALED(status)) return "child killed by signal " + std::to_string(WTERMSIG(status));
  if (WEXITSTATUS(status) != 0) return "child exited " + std::to_string(WEXITSTATUS(status));
  return "";
}

}  // namespace lh::testing
