// Special and oversized files in the JSON data folder, on the real file system: a FIFO, a link to
// /dev/zero and a record file above the size limit are refused as damaged (lenient reminder lists
// skip them, strict task reads report them) without waiting for a writer or reading without end.
// Each case runs in a child with a time and memory limit, so a regression fails instead of
// hanging the suite.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "common/context.h"
#include "common/fs.h"
#include "storage/bounded_run.h"
#include "storage/jsonstore/jsonstore.h"
#include "support/temp_dir.h"

namespace lh::testing {
namespace {

constexpr size_t kOverLimit = (size_t{64} << 20) + 1024;  // past the 64 MiB record limit

struct SpecialFile {
  const char* name;
  // Makes the file at path.
  std::function<void(const std::string& path)> make;
  const char* refusal;  // what a strict read reports
};

// A reminder or task file whose content is valid JSON, just too large.
void MakeOversized(const std::string& path) {
  std::string bytes = R"({"id":"big","title":"big","message":")";
  bytes.append(kOverLimit, 'a');
  bytes += R"("})";
  ASSERT_TRUE(RealFs().WriteFile(path, bytes, 0600).has_value());
}

const SpecialFile kCases[] = {
    {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
     "not a regular file"},
    {"link to /dev/zero",
     [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); },
     "not a regular file"},
    {"oversized", MakeOversized, "larger than 64 MiB"},
};

class JsonSpecialFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = storage::jsonstore::NewStores(dir_.path());
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    s_ = *opened;
  }

  const Context ctx_ = Context::background();
  TempDir dir_;
  storage::Stores s_;
};

TEST_F(JsonSpecialFilesTest, ReminderListsSkipSpecialAndOversizedFiles) {
  storage::Reminder good;
  good.message = "call back";
  good.trigger_at = Time::FromUnix(1'000'000);
  ASSERT_TRUE(s_.Reminders->Create(ctx_, good).has_value());
  for (const SpecialFile& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.Join("reminders/x.json");
    c.make(path);
    std::string outcome = RunBounded([&] {
      auto all = s_.Reminders->ListAll(ctx_);
      auto pending = s_.Reminders->ListPending(ctx_);
      if (!all || !pending) return 2;
      if (all->size() != 1 || (*all)[0].id != good.id || pending->size() != 1) return 3;
      // A change under the write lock still goes through afterwards.
      return s_.Reminders->Update(ctx_, good.id, good.message, good.trigger_at).has_value() ? 0
                                                                                           : 4;
    });
    EXPECT_EQ(outcome, "");
    ASSERT_TRUE(RealFs().Remove(path).has_value());
  }
}

TEST_F(JsonSpecialFilesTest, StrictTaskReadsReportSpecialAndOversizedFiles) {
  for (const SpecialFile& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.Join("tasks/x.json");
    c.make(path);
    std::string outcome = RunBounded([&] {
      auto list = s_.Tasks->ListAll(ctx_);
      auto one = s_.Tasks->GetByID(ctx_, "x");
      if (list || one) return 2;
      std::fprintf(stderr, "list: %s\nget: %s\n", list.error().message().c_str(),
                   one.error().message().c_str());
      const bool named = list.error().message().find(c.refusal) != std::string::npos &&
                         one.error().message().find(c.refusal) != std::string::npos;
      return named && !is_not_found(one.error()) ? 0 : 3;
    });
    EXPECT_EQ(outcome, "");
    ASSERT_TRUE(RealFs().Remove(path).has_value());
  }
}

}  // namespace
}  // namespace lh::testing
