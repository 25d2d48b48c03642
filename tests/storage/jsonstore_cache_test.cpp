// The JSON back end's read cache on the real file system: unchanged files are not read again,
// the store's own writes are served without reading, and files changed behind the program's back
// (rewritten in place, replaced, grown, damaged, removed) are read again, even when the change
// keeps the size or the modification time.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "common/context.h"
#include "common/fs.h"
#include "storage/contract_fixture.h"
#include "storage/jsonstore/jsonstore.h"
#include "support/temp_dir.h"

namespace lh::testing {
namespace {

using ::testing::ElementsAre;

// The real file system, counting the record reads that reach it.
class CountingFs final : public Fs {
 public:
  int reads() const { return reads_.load(); }

  Result<std::string> ReadFile(const std::string& p) override {
    ++reads_;
    return RealFs().ReadFile(p);
  }
  Result<std::string> ReadRegularFile(const std::string& p, size_t max,
                                      std::optional<FileStamp>* stamp) override {
    ++reads_;
    return RealFs().ReadRegularFile(p, max, stamp);
  }
  Result<FileStamp> Stat(const std::string& p) override { return RealFs().Stat(p); }
  Status WriteFile(const std::string& p, std::string_view b, mode_t m) override {
    return RealFs().WriteFile(p, b, m);
  }
  Status WriteFileAtomic(const std::string& p, std::string_view b, mode_t m) override {
    return RealFs().WriteFileAtomic(p, b, m);
  }
  Status MkdirAll(const std::string& p, mode_t m) override { return RealFs().MkdirAll(p, m); }
  Result<std::vector<DirEntry>> ListDir(const std::string& p) override {
    return RealFs().ListDir(p);
  }
  Result<std::vector<DirEntry>> ListDirStamped(const std::string& p) override {
    return RealFs().ListDirStamped(p);
  }
  Status Rename(const std::string& a, const std::string& b) override {
    return RealFs().Rename(a, b);
  }
  Status Remove(const std::string& p) override { return RealFs().Remove(p); }
  Status RemoveAll(const std::string& p) override { return RealFs().RemoveAll(p); }
  bool Exists(const std::string& p) override { return RealFs().Exists(p); }
  bool IsDir(const std::string& p) override { return RealFs().IsDir(p); }

 private:
  std::atomic<int> reads_{0};
};

// An hour ago: older than any file the cache could suspect of still being written.
const struct timespec kOld = {::time(nullptr) - 3600, 123456789};

void SetMtime(const std::string& path, const struct timespec& t) {
  const struct timespec times[2] = {t, t};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class JsonCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(); }

  // A fresh store (empty cache) on the same folder.
  void Open() {
    auto opened = storage::jsonstore::NewStores(root_, SystemClock(), fs_);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    s_ = *opened;
  }

  std::string ReminderPath(const std::string& id) const {
    return root_ + "/reminders/" + id + ".json";
  }

  // Creates reminders "a".."c" with old modification times, in a fresh store.
  void MakeOldReminders() {
    for (const char* id : {"a", "b", "c"}) {
      storage::Reminder r;
      r.id = id;
      r.message = std::string("message ") + id;
      r.trigger_at = Time::FromUnix(1'000'000);
      ASSERT_TRUE(s_.Reminders->Create(ctx_, r).has_value());
      SetMtime(ReminderPath(id), kOld);
    }
    Open();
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
  std::string root_ = dir_.path();
  CountingFs fs_;
  storage::Stores s_;
};

TEST_F(JsonCacheTest, UnchangedFilesAreReadOnce) {
  MakeOldReminders();
  EXPECT_THAT(Messages(), ElementsAre("message a", "message b", "message c"));
  EXPECT_EQ(fs_.reads(), 3);
  EXPECT_THAT(Messages(), ElementsAre("message a", "message b", "message c"));
  ASSERT_TRUE(s_.Reminders->ListPending(ctx_).has_value());
  ASSERT_TRUE(s_.Reminders->GetByID(ctx_, "b").has_value());
  EXPECT_EQ(fs_.reads(), 3);
}

TEST_F(JsonCacheTest, OwnWritesAreServedWithoutReading) {
  MakeOldReminders();
  ASSERT_THAT(Messages(), ElementsAre("message a", "message b", "message c"));
  const int before = fs_.reads();
  ASSERT_TRUE(s_.Reminders->Update(ctx_, "b", "changed", Time::FromUnix(2'000'000)).has_value());
  EXPECT_EQ(fs_.reads(), before);  // the record to change came from the cache too
  EXPECT_THAT(Messages(), ElementsAre("message a", "changed", "message c"));
  ASSERT_TRUE(s_.Reminders->Delete(ctx_, "c").has_value());
  EXPECT_THAT(Messages(), ElementsAre("message a", "changed"));
  EXPECT_EQ(fs_.reads(), before);

  // Projects: the list drops node trees, a look-up still has them.
  storage::Project p;
  p.name = "Apollo";
  storage::Node n;
  n.id = "n1";
  n.type = "urn:lh:node:block";
  p.nodes = {n};
  ASSERT_TRUE(s_.Projects->Create(ctx_, p).has_value());
  auto projects = s_.Projects->List(ctx_);
  ASSERT_TRUE(projects.has_value());
  ASSERT_EQ(projects->size(), 1u);
  EXPECT_TRUE((*projects)[0].nodes.empty());
  auto got = s_.Projects->GetByID(ctx_, p.id);
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->nodes.size(), 1u);
  EXPECT_EQ(got->nodes[0].id, "n1");
  EXPECT_EQ(fs_.reads(), before);
}

// The cache keeps block content and attributes packed: a listed copy holds the value as text,
// reading it (as the search index and the services do) parses that copy only, and the next list
// hands out packed copies with the same values again, both from the store's own write and from
// the file read anew.
TEST_F(JsonCacheTest, CachedJsonValuesStayPackedWhileCopiesAreRead) {
  storage::Task t;
  t.title = "packed";
  t.attributes = Json{{"priority", "high"}, {"estimate", 3}};
  storage::Node n;
  n.id = "n1";
  n.type = "urn:lh:node:content";
  n.context_id = "t";
  n.context_type = "task";
  const Json content = {{"nodes", Json::array({Json{{"text", "a <b> & c"}}})}};
  n.content = content;
  t.nodes = {n};
  ASSERT_TRUE(s_.Tasks->Create(ctx_, t).has_value());

  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "own write" : "read from the file");
    for (int round = 0; round < 2; ++round) {
      auto listed = s_.Tasks->ListAll(ctx_);
      ASSERT_TRUE(listed.has_value()) << listed.error().message();
      ASSERT_EQ(listed->size(), 1u);
      storage::Task& got = (*listed)[0];
      ASSERT_EQ(got.nodes.size(), 1u);
      EXPECT_TRUE(got.attributes.packed());
      EXPECT_TRUE(got.nodes[0].content.packed());
      EXPECT_EQ(got.attributes["priority"], "high");
      EXPECT_EQ(got.nodes[0].content.get(), content);
    }
    Open();
  }
}

// A lent task stays as it was listed while its file changes (by the store or by hand); the next
// list lends out the new content.
TEST_F(JsonCacheTest, LentTasksOutliveChangesAndTheNextListSeesThem) {
  storage::Task t;
  t.title = "first";
  storage::Node n;
  n.id = "n1";
  n.type = "urn:lh:node:content";
  t.nodes = {n};
  ASSERT_TRUE(s_.Tasks->Create(ctx_, t).has_value());
  auto lent = s_.Tasks->ListAllShared(ctx_);
  ASSERT_TRUE(lent.has_value()) << lent.error().message();
  ASSERT_EQ(lent->size(), 1u);

  t.title = "second";
  t.nodes.clear();
  ASSERT_TRUE(s_.Tasks->Update(ctx_, t).has_value());
  EXPECT_EQ((*lent)[0].head->title, "first");
  ASSERT_EQ((*lent)[0].nodes->size(), 1u);
  EXPECT_EQ((*lent)[0].nodes->front().id, "n1");

  auto after_write = s_.Tasks->ListAllShared(ctx_);
  ASSERT_TRUE(after_write.has_value());
  ASSERT_EQ(after_write->size(), 1u);
  EXPECT_EQ((*after_write)[0].head->title, "second");
  EXPECT_TRUE((*after_write)[0].nodes->empty());

  // By hand, keeping the file's size: only the stamp tells the cache.
  const std::string path = root_ + "/tasks/" + t.id + ".json";
  auto bytes = RealFs().ReadFile(path);
  ASSERT_TRUE(bytes.has_value());
  const size_t at = bytes->find("\"second\"");
  ASSERT_NE(at, std::string::npos);
  bytes->replace(at, 8, "\"thirds\"");
  ASSERT_TRUE(RealFs().WriteFile(path, *bytes, 0644).has_value());
  SetMtime(path, kOld);
  auto after_edit = s_.Tasks->ListAllShared(ctx_);
  ASSERT_TRUE(after_edit.has_value());
  ASSERT_EQ(after_edit->size(), 1u);
  EXPECT_EQ((*after_edit)[0].head->title, "thirds");
  EXPECT_EQ((*after_write)[0].head->title, "second");
}

// Each edit changes reminder "b" by hand between two lists of a warm cache.
TEST_F(JsonCacheTest, FilesChangedBehindTheProgramAreReadAgain) {
  // Same length as {"id": "b", "message": "message b", ...} written by the store.
  auto same_size = [](const std::string& path, const std::string& message) -> std::string {
    auto bytes = RealFs().ReadFile(path);
    const size_t at = bytes ? bytes->find("message b") : std::string::npos;
    EXPECT_NE(at, std::string::npos);
    EXPECT_EQ(message.size(), 9u);
    if (at == std::string::npos) return "";
    bytes->replace(at, 9, message);
    return *bytes;
  };
  struct Edit {
    const char* name;
    std::function<void(const std::string& path)> apply;
    std::vector<std::string> expected;
  };
  const std::vector<Edit> edits = {
      {"rewritten in place, same size",
       [&](const std::string& path) {
         // O_TRUNC then write: the same inode.
         ASSERT_TRUE(RealFs().WriteFile(path, same_size(path, "edited #1"), 0600).has_value());
       },
       {"message a", "edited #1", "message c"}},
      {"same size, modification time set back",
       [&](const std::string& path) {
         ASSERT_TRUE(RealFs().WriteFile(path, same_size(path, "edited #2"), 0600).has_value());
         SetMtime(path, kOld);
       },
       {"message a", "edited #2", "message c"}},
      {"replaced by rename, same size and time",
       [&](const std::string& path) {
         ASSERT_TRUE(
             RealFs().WriteFile(path + ".new", same_size(path, "edited #3"), 0600).has_value());
         SetMtime(path + ".new", kOld);
         ASSERT_TRUE(RealFs().Rename(path + ".new", path).has_value());
       },
       {"message a", "edited #3", "message c"}},
      {"grown, time set back",
       [&](const std::string& path) {
         auto bytes = RealFs().ReadFile(path);
         ASSERT_TRUE(bytes.has_value());
         bytes->replace(bytes->find("message b"), 9, "a longer message");
         ASSERT_TRUE(RealFs().WriteFile(path, *bytes, 0600).has_value());
         SetMtime(path, kOld);
       },
       {"message a", "a longer message", "message c"}},
      {"damaged (lenient list skips it)",
       [](const std::string& path) {
         ASSERT_TRUE(RealFs().WriteFile(path, "{not json", 0600).has_value());
       },
       {"message a", "message c"}},
      {"removed",
       [](const std::string& path) { ASSERT_TRUE(RealFs().Remove(path).has_value()); },
       {"message a", "message c"}},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    root_ = dir_.Join(edit.name);
    Open();
    MakeOldReminders();
    ASSERT_THAT(Messages(), ElementsAre("message a", "message b", "message c"));
    ASSERT_THAT(Messages(), ElementsAre("message a", "message b", "message c"));
    const int warm = fs_.reads();
    edit.apply(ReminderPath("b"));
    EXPECT_EQ(Messages(), edit.expected);
    EXPECT_LE(fs_.reads(), warm + 1);  // only the edited file is read again
  }
}

// Files the store did not name: a copy under another name, and a file whose record names another
// id. Each is kept under its own file name, read once while unchanged, and forgotten when gone.
TEST_F(JsonCacheTest, FilesNamedOtherwiseAreCachedUnderTheirOwnNames) {
  MakeOldReminders();
  auto bytes = RealFs().ReadFile(ReminderPath("b"));
  ASSERT_TRUE(bytes.has_value());
  ASSERT_TRUE(RealFs().WriteFile(ReminderPath("b-copy"), *bytes, 0600).has_value());
  SetMtime(ReminderPath("b-copy"), kOld);
  std::string other = *bytes;
  other.replace(other.find("\"b\""), 3, "\"q\"");
  other.replace(other.find("message b"), 9, "message q");
  ASSERT_TRUE(RealFs().WriteFile(ReminderPath("c"), other, 0600).has_value());
  SetMtime(ReminderPath("c"), kOld);

  const std::vector<std::string> all = {"message a", "message b", "message b", "message q"};
  EXPECT_EQ(Messages(), all);
  const int warm = fs_.reads();
  EXPECT_EQ(Messages(), all);
  EXPECT_EQ(fs_.reads(), warm);

  ASSERT_TRUE(RealFs().Remove(ReminderPath("b")).has_value());
  EXPECT_THAT(Messages(), ElementsAre("message a", "message b", "message q"));
  ASSERT_TRUE(RealFs().Remove(ReminderPath("c")).has_value());
  EXPECT_THAT(Messages(), ElementsAre("message a", "message b"));
  EXPECT_EQ(fs_.reads(), warm);
}

TEST_F(JsonCacheTest, RecentlyWrittenFilesAreReadUntilLeftAlone) {
  MakeOldReminders();
  ASSERT_EQ(Messages().size(), 3u);
  // Written by hand just now: within the same timestamp tick it could change again unseen.
  auto bytes = RealFs().ReadFile(ReminderPath("a"));
  ASSERT_TRUE(bytes.has_value());
  ASSERT_TRUE(RealFs().WriteFile(ReminderPath("a"), *bytes, 0600).has_value());
  const int before = fs_.reads();
  ASSERT_EQ(Messages().size(), 3u);
  ASSERT_EQ(Messages().size(), 3u);
  EXPECT_EQ(fs_.reads(), before + 2);
  SetMtime(ReminderPath("a"), kOld);
  ASSERT_EQ(Messages().size(), 3u);
  ASSERT_EQ(Messages().size(), 3u);
  EXPECT_EQ(fs_.reads(), before + 3);
}

TEST_F(JsonCacheTest, TaskListsStayStrictAboutDamagedFiles) {
  storage::Task t;
  t.id = "t1";
  t.title = "Write report";
  ASSERT_TRUE(s_.Tasks->Create(ctx_, t).has_value());
  ASSERT_TRUE(s_.Tasks->ListAll(ctx_).has_value());
  ASSERT_TRUE(RealFs().WriteFile(root_ + "/tasks/t1.json", "[1,", 0600).has_value());
  auto listed = s_.Tasks->ListAll(ctx_);
  ASSERT_FALSE(listed.has_value());
  EXPECT_EQ(listed.error().code(), ErrorCode::kParse);
  EXPECT_EQ(s_.Tasks->GetByID(ctx_, "t1").error().code(), ErrorCode::kParse);
}

}  // namespace
}  // namespace lh::testing
