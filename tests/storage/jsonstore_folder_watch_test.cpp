// Folder watching in the JSON back end: a folder's token stays the same while nothing in it
// changes and moves on every kind of change, and lists answered from a kept scan still see every
// edit made behind the program's back on the real file system.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "common/context.h"
#include "common/fs.h"
#include "storage/contract_fixture.h"
#include "storage/jsonstore/folder_watch.h"
#include "storage/jsonstore/jsonstore.h"
#include "support/temp_dir.h"

namespace lh::testing {
namespace {

using storage::jsonstore::FolderWatch;
using ::testing::ElementsAre;

void Write(const std::string& path, const std::string& bytes) {
  ASSERT_TRUE(RealFs().WriteFile(path, bytes, 0600).has_value()) << path;
}

void SetMtime(const std::string& path, const struct timespec& t) {
  const struct timespec times[2] = {t, t};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

TEST(FolderWatchTest, TokenMovesOnEveryChangeAndOnlyThen) {
  TempDir dir;
  const std::string folder = dir.Join("records");
  ASSERT_TRUE(RealFs().MkdirAll(folder, 0700).has_value());
  Write(folder + "/a.json", "{}");
  FolderWatch& watch = FolderWatch::Shared();
  auto first = watch.Token(folder);
  ASSERT_TRUE(first.has_value()) << "tmp should be watchable";
  // Reading and listing change nothing.
  ASSERT_TRUE(RealFs().ReadFile(folder + "/a.json").has_value());
  ASSERT_TRUE(RealFs().ListDirStamped(folder).has_value());
  EXPECT_EQ(watch.Token(folder), first);

  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"created", [&] { Write(folder + "/b.json", "{}"); }},
      {"rewritten in place", [&] { Write(folder + "/a.json", "{\"x\":1}"); }},
      {"time set back", [&] { SetMtime(folder + "/a.json", {1000, 0}); }},
      {"mode changed", [&] { ASSERT_EQ(::chmod((folder + "/a.json").c_str(), 0644), 0); }},
      {"replaced by rename",
       [&] {
         Write(folder + "/c.tmp", "{}");
         ASSERT_TRUE(RealFs().Rename(folder + "/c.tmp", folder + "/a.json").has_value());
       }},
      {"removed", [&] { ASSERT_TRUE(RealFs().Remove(folder + "/b.json").has_value()); }},
      {"folder swapped for another under its path",
       [&] {
         ASSERT_TRUE(RealFs().Rename(folder, dir.Join("old")).has_value());
         ASSERT_TRUE(RealFs().MkdirAll(folder, 0700).has_value());
       }},
  };
  auto before = first;
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    change();
    auto after = watch.Token(folder);
    ASSERT_TRUE(after.has_value());
    EXPECT_NE(after, before);
    EXPECT_EQ(watch.Token(folder), after);  // and steady again
    before = after;
  }
  EXPECT_FALSE(watch.Token(dir.Join("missing")).has_value());
}

class WatchedStoreTest : public ::testing::Test {
 protected:
  void Open(const std::string& root) {
    root_ = root;
    auto opened = storage::jsonstore::NewStores(root_, SystemClock(), RealFs());
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    s_ = *opened;
  }

  std::string ReminderPath(const std::string& id) const {
    return root_ + "/reminders/" + id + ".json";
  }

  std::vector<std::string> Messages() {
    auto listed = s_.Reminders->ListAll(ctx_);
    EXPECT_TRUE(listed.has_value()) << listed.error().message();
    std::vector<std::string> out;
    if (listed) {
      for (const auto& r : *listed) out.push_back(r.message);
    }
    return out;
  }

  const Context ctx_ = Context::background();
  TempDir dir_;
  std::string root_;
  storage::Stores s_;
};

// Every edit keeps the file's size and, where it can, its modification time: only the watch can
// tell the list that something changed.
TEST_F(WatchedStoreTest, ListsFromAKeptScanSeeEveryEditBehindTheProgram) {
  const struct timespec old = {::time(nullptr) - 3600, 5};
  auto same_size = [](const std::string& path, const std::string& message) {
    auto bytes = RealFs().ReadFile(path);
    EXPECT_TRUE(bytes.has_value());
    const size_t at = bytes ? bytes->find("message b") : std::string::npos;
    EXPECT_NE(at, std::string::npos);
    if (at == std::string::npos) return std::string();
    bytes->replace(at, 9, message);
    return *bytes;
  };
  struct Edit {
    const char* name;
    std::function<void(const std::string& path)> apply;
    std::vector<std::string> expected;
  };
  const std::vector<Edit> edits = {
      {"rewritten twice within one time stamp",
       [&](const std::string& path) {
         Write(path, same_size(path, "edited #1"));
         SetMtime(path, old);
       },
       {"message a", "edited #1", "message c"}},
      {"replaced by rename with the same time",
       [&](const std::string& path) {
         Write(path + ".new", same_size(path, "edited #2"));
         SetMtime(path + ".new", old);
         ASSERT_TRUE(RealFs().Rename(path + ".new", path).has_value());
       },
       {"message a", "edited #2", "message c"}},
      {"damaged", [](const std::string& path) { Write(path, "{not json"); },
       {"message a", "message c"}},
      {"removed", [](const std::string& path) { ASSERT_TRUE(RealFs().Remove(path).has_value()); },
       {"message a", "message c"}},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    Open(dir_.Join(edit.name));
    for (const char* id : {"a", "b", "c"}) {
      storage::Reminder r;
      r.id = id;
      r.message = std::string("message ") + id;
      r.trigger_at = Time::FromUnix(1'000'000);
      ASSERT_TRUE(s_.Reminders->Create(ctx_, r).has_value());
      SetMtime(ReminderPath(id), old);
    }
    // Two lists: the second is answered from the first's scan.
    ASSERT_THAT(Messages(), ElementsAre("message a", "message b", "message c"));
    ASSERT_THAT(Messages(), ElementsAre("message a", "message b", "message c"));
    edit.apply(ReminderPath("b"));
    EXPECT_EQ(Messages(), edit.expected);
    auto pending = s_.Reminders->ListPending(ctx_);
    ASSERT_TRUE(pending.has_value());
    EXPECT_EQ(pending->size(), edit.expected.size());
  }
}

TEST_F(WatchedStoreTest, AFolderRestoredUnderTheSamePathIsReadAfresh) {
  Open(dir_.Join("live"));
  storage::Task t;
  t.id = "t1";
  t.title = "Before";
  ASSERT_TRUE(s_.Tasks->Create(ctx_, t).has_value());
  ASSERT_EQ(s_.Tasks->ListAll(ctx_)->at(0).title, "Before");
  ASSERT_EQ(s_.Tasks->ListAll(ctx_)->at(0).title, "Before");
  // Another copy of the data, same file names, swapped in the way a restore swaps folders.
  auto other = storage::jsonstore::NewStores(dir_.Join("restored"), SystemClock(), RealFs());
  ASSERT_TRUE(other.has_value());
  t.title = "Afterx";
  ASSERT_TRUE(other->Tasks->Create(ctx_, t).has_value());
  ASSERT_TRUE(RealFs().Rename(root_, dir_.Join("aside")).has_value());
  ASSERT_TRUE(RealFs().Rename(dir_.Join("restored"), root_).has_value());
  auto listed = s_.Tasks->ListAll(ctx_);
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->at(0).title, "Afterx");
}

// Lists of one folder that has no kept scan, asked at the same time (as the first screen does),
// wait for one scan and answer from it; each still gets its own filter, and a write between two
// rounds is seen by the next.
TEST_F(WatchedStoreTest, ConcurrentListsOfAnUnreadFolderAllAnswerInFull) {
  Open(dir_.Join("concurrent"));
  constexpr int kPerProject = 40;
  for (int i = 0; i < 3 * kPerProject; ++i) {
    storage::Reminder r;
    r.id = "r" + std::to_string(i);
    r.project_id = "p" + std::to_string(i % 3);
    r.message = "m";
    r.dismissed = i % 2 == 0;
    r.trigger_at = Time::FromUnix(1'000'000);
    ASSERT_TRUE(s_.Reminders->Create(ctx_, r).has_value());
  }
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Open(root_);  // a new store: nothing read yet
    std::vector<size_t> sizes(9);
    std::vector<std::thread> threads;
    for (int t = 0; t < 9; ++t) {
      threads.emplace_back([&, t] {
        auto listed = t % 3 == 0   ? s_.Reminders->ListAll(ctx_)
                      : t % 3 == 1 ? s_.Reminders->ListAllUndismissed(ctx_)
                                   : s_.Reminders->ListAllByProject(ctx_, "p1");
        sizes[t] = listed ? listed->size() : 0;
      });
    }
    for (auto& th : threads) th.join();
    const size_t all = 3 * kPerProject + round;
    for (int t = 0; t < 9; ++t) {
      EXPECT_EQ(sizes[t], t % 3 == 0 ? all : t % 3 == 1 ? all / 2 + round : kPerProject)
          << "list " << t;
    }
    storage::Reminder extra;
    extra.id = "extra" + std::to_string(round);
    extra.message = "m";
    extra.trigger_at = Time::FromUnix(1'000'000);
    ASSERT_TRUE(s_.Reminders->Create(ctx_, extra).has_value());
  }
}

}  // namespace
}  // namespace lh::testing
