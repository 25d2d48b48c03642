/*
 * Starts a second copy of the running program and then lets this one go. Relaunch only finds the
 * executable's path; RelaunchExecutable does the spawn and asks the window to quit last, so a
 * failed start leaves the current process running.
 */
#include "api/relaunch.h"

#include <limits.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace lh::api {

namespace {

std::unexpected<Error> RelaunchError(const std::string& detail) {
  return Fail(Error(ErrorCode::kIo, detail).Wrap("relaunch"));
}

}  // namespace

lh::Status RelaunchExecutable(const std::string& executable, ShellContext* shell) {
  std::vector<char> path(executable.begin(), executable.end());
  path.push_back('\0');
  char* argv[] = {path.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, path.data(), nullptr, nullptr, argv, environ);
  // posix_spawn returns the error number instead of setting errno, so strerror takes rc.
  if (rc != 0) return RelaunchError("start " + executable + ": " + std::strerror(rc));
  if (shell != nullptr) shell->Quit();
  return Ok();
}

lh::Status Relaunch(ShellContext* shell) {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n < 0) {
    int err = errno;
    return RelaunchError(std::string("readlink /proc/self/exe: ") + std::strerror(err));
  }
  return RelaunchExecutable(std::string(buf, static_cast<size_t>(n)), shell);
}

}  // namespace lh::api
