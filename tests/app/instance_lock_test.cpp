// One running program per settings file.
#include "app/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/temp_dir.h"

namespace lh::app {
namespace {

TEST(InstanceLockTest, ASecondHolderIsRefusedUntilTheFirstLetsGo) {
  lh::testing::TempDir dir;
  const std::string path = dir.Join("config/larkhaven/instance.lock");
  auto first = InstanceLock::Acquire(path);
  ASSERT_TRUE(first.has_value()) << first.error().message();
  std::stringstream holder;
  holder << std::ifstream(path).rdbuf();
  EXPECT_EQ(holder.str(), std::to_string(getpid()) + "\n");

  // flock conflicts between open file descriptions, even in one process.
  auto second = InstanceLock::Acquire(path, 0);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().code(), ErrorCode::kUnavailable);

  // Another process is refused as well, and a moved-from lock still holds.
  InstanceLock moved = std::move(*first);
  pid_t child = fork();
  if (child == 0) _exit(InstanceLock::Acquire(path, 0).has_value() ? 1 : 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  { InstanceLock gone = std::move(moved); }
  EXPECT_TRUE(InstanceLock::Acquire(path, 0).has_value());
}

TEST(InstanceLockTest, AChildOfTheHolderWaitsForItToQuit) {
  // A relaunch: the old program starts the new one and then quits.
  lh::testing::TempDir dir;
  const std::string path = dir.Join("instance.lock");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t parent = fork();
  if (parent == 0) {
    close(ready[0]);
    auto held = InstanceLock::Acquire(path, 0);
    if (!held) _exit(2);
    pid_t child = fork();
    if (child == 0) {
      // As after exec: the parent's close-on-exec lock descriptor is gone.
      for (int fd = 3; fd < 1024; ++fd) close(fd);
      // Gets the lock only after the parent has gone, well within the wait.
      _exit(InstanceLock::Acquire(path, 5000).has_value() ? 0 : 1);
    }
    [[maybe_unused]] ssize_t n = write(ready[1], &child, sizeof child);
    usleep(300 * 1000);
    _exit(0);  // releases the lock; the child is reparented
  }
  close(ready[1]);
  pid_t child = 0;
  ASSERT_EQ(read(ready[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
  close(ready[0]);
  int status = 0;
  ASSERT_EQ(waitpid(parent, &status, 0), parent);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The grandchild is not ours to wait for; its result shows in the lock: wait until it ends and
  // the lock is free, then check it had taken it (it rewrote the holder id).
  std::string holder;
  for (int i = 0; i < 100; ++i) {
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    holder = text.str();
    if (holder == std::to_string(child) + "\n") break;
    usleep(50 * 1000);
  }
  EXPECT_EQ(holder, std::to_string(child) + "\n");
}

}  // namespace
}  // namespace lh::app
