// Calls that change different fields of the same record at the same time, through the dispatcher
// as the page's transports run them (each call on a thread of its own), on both back ends. Every
// change must survive: a load-change-save that is not serialised per record loses some of them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "api/bind.h"
#include "api/dispatcher.h"
#include "api/register_all.h"
#include "api/test_bundle.h"
#include "common/context.h"
#include "support/backends.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace lh::api {
namespace {

struct PendingCall {
  std::string object;
  std::string method;
  Json args;
};

class ConcurrentCallsTest : public ::testing::TestWithParam<lh::testing::Backend> {
 protected:
  void SetUp() override {
    auto opened = GetParam().open(dir_.path(), clock_);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    stores_ = *opened;
    bundle_ = lh::testing::WiredBundle(stores_, clock_);
    ASSERT_TRUE(RegisterAll(d_, bundle_).has_value());
  }

  Json Ok(const std::string& object, const std::string& method, Json args = Json::array()) {
    auto got = d_.Call(object, method, args);
    EXPECT_TRUE(got.has_value()) << object << "." << method << ": " << got.error().message();
    return got.value_or(Json(nullptr));
  }

  // Starts every call on its own thread, releases them together and waits for all; returns the
  // failures as "Object.Method: message".
  std::vector<std::string> RunTogether(const std::vector<PendingCall>& calls) {
    std::vector<std::string> failures(calls.size());
    std::latch start(static_cast<std::ptrdiff_t>(calls.size()));
    std::vector<std::thread> threads;
    threads.reserve(calls.size());
    for (size_t i = 0; i < calls.size(); ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        auto got = d_.Call(calls[i].object, calls[i].method, calls[i].args);
        if (!got)
          failures[i] = calls[i].object + "." + calls[i].method + ": " + got.error().message();
      });
    }
    for (auto& t : threads) t.join();
    std::erase(failures, std::string());
    return failures;
  }

  lh::testing::TempDir dir_;
  lh::testing::FakeClock clock_;
  storage::Stores stores_;
  ApiBundle bundle_;
  Dispatcher d_;
};

TEST_P(ConcurrentCallsTest, SixtyFourCallsOnTheFieldsOfTasksAndAWikiPageAllSurvive) {
  constexpr int kTasks = 6;      // 8 calls each
  constexpr int kChildren = 15;  // plus one rename of their parent page
  const Json status = Ok("StatusAPI", "Create", {"Blocked"});
  const Json group = Ok("TaskGroupAPI", "Create", {"Backlog"});
  std::vector<std::string> task_ids;
  for (int i = 0; i < kTasks; ++i) {
    task_ids.push_back(Ok("TaskAPI", "Create", {{"p0"}, "task", false})["id"].get<std::string>());
  }
  // Wiki pages need their project on the SQLite store (a foreign key); ProjectAPI.Create is not
  // what is under test here, so the project is made through the repository.
  storage::Project project;
  project.name = "Wiki home";
  ASSERT_TRUE(stores_.Projects->Create(Context::background(), project).has_value());
  const std::string p1 = project.id;
  const Json parent = Ok("WikiAPI", "Create", {p1, "", "Parent"});

  std::vector<PendingCall> calls;
  for (int i = 0; i < kTasks; ++i) {
    const std::string& id = task_ids[i];
    const std::string n = std::to_string(i);
    calls.push_back({"TaskAPI", "UpdateTitle", {id, "title " + n}});
    calls.push_back({"TaskAPI", "SetStatus", {id, status["id"]}});
    calls.push_back({"TaskAPI", "SetAttributes", {id, {{"n", i}}}});
    calls.push_back({"TaskAPI", "SetDeadline", {id, "deadline-" + n}});
    calls.push_back({"TaskAPI", "Start", {id}});
    calls.push_back({"TaskAPI", "SetGroup", {id, group["id"]}});
    calls.push_back({"TaskAPI", "SetProjects", {id, {"p-" + n, p1}}});
    calls.push_back({"TaskAPI", "MarkDone", {id}});
  }
  calls.push_back({"WikiAPI", "Rename", {parent["id"], "Renamed"}});
  for (int k = 0; k < kChildren; ++k) {
    calls.push_back({"WikiAPI", "Create", {p1, parent["id"], "child " + std::to_string(k)}});
  }
  ASSERT_EQ(calls.size(), 64u);

  EXPECT_THAT(RunTogether(calls), ::testing::IsEmpty());

  // Tasks: read by id (lists of the SQLite store leave attributes out).
  const auto ctx = Context::background();
  for (int i = 0; i < kTasks; ++i) {
    SCOPED_TRACE("task " + std::to_string(i));
    auto read = stores_.Tasks->GetByID(ctx, task_ids[i]);
    ASSERT_TRUE(read.has_value()) << read.error().message();
    const Json task = ResultToJson(*read);
    const std::string n = std::to_string(i);
    EXPECT_EQ(task["title"], "title " + n);
    EXPECT_EQ(task["statusId"], status["id"]);
    EXPECT_EQ(task["attributes"], (Json{{"n", i}}));
    EXPECT_EQ(task["deadlineId"], "deadline-" + n);
    EXPECT_EQ(task["groupId"], group["id"]);
    EXPECT_EQ(task["projectIds"], (Json{"p-" + n, p1}));
    EXPECT_TRUE(task.contains("startedAt"));
    EXPECT_TRUE(task.contains("doneAt"));
  }
  // Each task's status changed once, so one entry each, named after the status.
  Json activity = Ok("ActivityAPI", "ListAll");
  ASSERT_EQ(activity.size(), static_cast<size_t>(kTasks)) << activity.dump();
  for (const auto& entry : activity) EXPECT_EQ(entry["snippet"], "Blocked");

  // The wiki: the rename kept, every child stored, no two children on the same position.
  Json pages = Ok("WikiAPI", "ListByProject", {p1});
  ASSERT_EQ(pages.size(), static_cast<size_t>(kChildren + 1)) << pages.dump();
  std::vector<int64_t> positions;
  for (const auto& page : pages) {
    if (page["id"] == parent["id"]) {
      EXPECT_EQ(page["title"], "Renamed");
    } else {
      EXPECT_EQ(page["parentPageId"], parent["id"]);
      positions.push_back(page["position"].get<int64_t>());
    }
  }
  std::sort(positions.begin(), positions.end());
  std::vector<int64_t> expected(kChildren);
  for (int k = 0; k < kChildren; ++k) expected[k] = k;
  EXPECT_EQ(positions, expected);
}

INSTANTIATE_TEST_SUITE_P(Backends, ConcurrentCallsTest,
                         ::testing::ValuesIn(lh::testing::AllBackends()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace lh::api
