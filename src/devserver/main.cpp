// larkhaven-devserver: the same start-up and bound objects as the desktop program, served to a
// browser on 127.0.0.1 (see devserver/server.h for the routes and guards). Prints one line with
// the address to open, then serves until SIGINT or SIGTERM.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "app/application.h"
#include "app/instance_lock.h"
#include "devserver/flags.h"
#include "devserver/server.h"

namespace {
constexpr time_t kShutdownGraceSeconds = 2;
}  // namespace

int main(int argc, char** argv) {
  auto flags = lh::devserver::ParseFlags(std::vector<std::string>(argv + 1, argv + argc));
  if (!flags) {
    std::cerr << "larkhaven-devserver: " << flags.error().message() << "\n"
              << lh::devserver::Usage();
    return 2;
  }
  if (flags->help) {
    std::cout << lh::devserver::Usage();
    return 0;
  }

  // Block the stop signals in every thread (threads inherit the mask); main waits for them below.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  // The same lock as the desktop program: a window and browser mode never write one data
  // location at once.
  auto lock = lh::app::InstanceLock::Acquire(lh::app::InstanceLockPath());
  if (!lock) {
    if (lock.error().code() == lh::ErrorCode::kUnavailable) {
      std::cerr << lh::app::kAlreadyRunning << "\n";
      return 1;
    }
    std::cerr << "larkhaven-devserver: instance lock: " << lock.error().message()
              << " (running without it)\n";
  }

  lh::app::StartOptions start;
  start.poll_interval = std::chrono::seconds(flags->poll_seconds);
  auto app = lh::app::Application::Create(start);
  if (!app) return 1;  // Create has logged the reason

  std::string token = flags->token;
  if (token.empty()) {
    auto random = lh::devserver::RandomToken();
    if (!random) {
      std::cerr << "larkhaven-devserver: " << random.error().message() << "\n";
      return 1;
    }
    token = *random;
  }

  auto server = lh::devserver::Server::Start(
      (*app)->dispatcher(),
      {.token = token, .port = flags->port, .test_dialogs = flags->test_dialogs});
  if (!server) {
    std::cerr << "larkhaven-devserver: " << server.error().message() << "\n";
    return 1;
  }

  std::string line = "Larkhaven is serving at " + (*server)->url() + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);

  (*app)->Startup((*server)->shell_context());

  // The main thread waits for a stop signal; when the server stops on its own (Quit), the watcher
  // sends one so that both ways end here.
  std::atomic<bool> signalled{false};
  std::thread watcher([&] {
    (*server)->Wait();
    if (!signalled) kill(getpid(), SIGTERM);
  });
  int signal = 0;
  sigwait(&stop_signals, &signal);
  signalled = true;
  // The stop stays prompt whatever a call or the poller is blocked on (a file that never
  // answers, a peer that never replies): past the grace period, or at a second stop signal, the
  // process ends without waiting. Files are written through a rename, so none is left half done.
  std::thread([&stop_signals] {
    timespec grace{kShutdownGraceSeconds, 0};
    siginfo_t info;
    sigtimedwait(&stop_signals, &info, &grace);
    static constexpr char kLine[] = "larkhaven-devserver: shutdown took too long; exiting\n";
    [[maybe_unused]] ssize_t n = write(STDERR_FILENO, kLine, sizeof kLine - 1);
    _exit(1);
  }).detach();
  (*server)->Stop();
  watcher.join();

  (*app)->Shutdown();
  return 0;
}
