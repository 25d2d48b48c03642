// Fixture of the service tests: every test runs once per storage back end on a fresh store in its
// own temporary folder, with a fake clock, and with the services wired to each other as the
// application wires them.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/context.h"
#include "service/activity_service.h"
#include "service/actor_service.h"
#include "service/meeting_service.h"
#include "service/reminder_service.h"
#include "service/status_service.h"
#include "service/task_group_service.h"
#include "service/task_service.h"
#include "service/wiki_service.h"
#include "storage/repositories.h"
#include "support/backends.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace lh::testing {

// Opens a store with the back end named by the test parameter and builds the services on top of it
// before each test. SetUp works in three steps: open the store, create the services over its
// repositories, then pass raw pointers between them, so that a status change can reach the
// activity log and a deleted status or group can reach its tasks. The helpers create and reload
// records through the same objects and context, so tests see what was stored. The macros below
// unwrap the results those calls return.
class ServiceTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    auto opened = GetParam().open(dir_.path(), clock_);
    // A fatal failure here returns before the empty result is read, and GoogleTest then skips the
    // test body, which would otherwise use null services.
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    s_ = *opened;
    activity_ = std::make_unique<service::ActivityService>(s_.ActivityEntries);
    tasks_ = std::make_unique<service::TaskService>(s_.Tasks, clock_);
    statuses_ = std::make_unique<service::StatusService>(s_.Statuses);
    groups_ = std::make_unique<service::TaskGroupService>(s_.TaskGroups);
    wiki_ = std::make_unique<service::WikiService>(s_.Wiki, clock_);
    meetings_ = std::make_unique<service::MeetingService>(s_.Meetings);
    actors_ = std::make_unique<service::ActorService>(s_.Actors);
    reminders_ = std::make_unique<service::ReminderService>(s_.Reminders);
    // The links come last because they need the addresses of finished objects: tasks_ and
    // statuses_ point at each other, so neither could take the other in its constructor. The
    // pointers do not own.
    tasks_->SetActivityRecorder(activity_.get());
    tasks_->SetStatusLookup(statuses_.get());
    statuses_->SetTaskService(tasks_.get());
    groups_->SetTaskService(tasks_.get());
  }

  // For tests where the two back ends differ by design, such as deleting an unknown id.
  bool IsSQLite() const { return GetParam().name == "sqlite"; }

  // Whole seconds in UTC on a day of March 2024.
  static Time T(int day, int hour = 0, int minute = 0, int second = 0) {
    // T(4, 15) is 15:00:00 on 4 March 2024 at offset zero.
    return Time::FromCivil(2024, 3, day, hour, minute, second, 0, 0, "UTC");
  }

  // A stored project (SQLite refuses project-scoped records of unknown projects).
  std::string MakeProject(const std::string& name = "Apollo") {
    storage::Project p;
    p.name = name;
    // p.id is not set here but is returned below, so Create has to fill it in.
    auto st = s_.Projects->Create(ctx_, p);
    EXPECT_TRUE(st.has_value()) << st.error().message();
    return p.id;
  }

  domain::Task MakeTask(const std::string& title = "Write report",
                        std::vector<std::string> project_ids = {}) {
    auto task = tasks_->Create(ctx_, project_ids, title, false);
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    // After a failure the caller gets a default task.
    EXPECT_TRUE(task.has_value()) << task.error().message();
    return task.value_or(domain::Task{});
  }

  domain::Task Reload(const std::string& id) {
    auto task = tasks_->GetByID(ctx_, id);
    EXPECT_TRUE(task.has_value()) << task.error().message();
    return task.value_or(domain::Task{});
  }

  const Context ctx_ = Context::background();
  // Members are destroyed in reverse order: the services first, then the stores, and the folder
  // after everything that may still have files open in it.
  TempDir dir_;
  FakeClock clock_;
  storage::Stores s_;
  std::unique_ptr<service::ActivityService> activity_;
  std::unique_ptr<service::TaskService> tasks_;
  std::unique_ptr<service::StatusService> statuses_;
  std::unique_ptr<service::TaskGroupService> groups_;
  std::unique_ptr<service::WikiService> wiki_;
  std::unique_ptr<service::MeetingService> meetings_;
  std::unique_ptr<service::ActorService> actors_;
  std::unique_ptr<service::ReminderService> reminders_;
};

// GoogleTest puts this text into the test name, so back end names must be unique and made of
// letters, digits and underscores.
inline std::string ServiceBackendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param.name;
}

#define LH_SERVICE_SUITE(Suite)                                                                \
  class Suite : public ::lh::testing::ServiceTest {};                                          \
  INSTANTIATE_TEST_SUITE_P(Backends, Suite, ::testing::ValuesIn(::lh::testing::AllBackends()), \
                           ::lh::testing::ServiceBackendName)

// The auto&& binding evaluates the expression once and keeps a temporary result alive for the
// message. ASSERT_TRUE limits the macro to functions that return void.
#define LH_ASSERT_OK(expr)                                                        \
  do {                                                                            \
    auto&& lh_ok_ = (expr);                                                       \
    ASSERT_TRUE(lh_ok_.has_value()) << #expr << ": " << lh_ok_.error().message(); \
  } while (0)

// Expects a failure with exactly this message.
#define LH_EXPECT_ERROR(expr, text)                              \
  do {                                                           \
    auto&& lh_err_ = (expr);                                     \
    ASSERT_FALSE(lh_err_.has_value()) << #expr << ": succeeded"; \
    EXPECT_EQ(lh_err_.error().message(), text) << #expr;         \
  } while (0)

// Checks the kind of error and leaves its wording open, since the text may depend on the back end.
#define LH_EXPECT_NOT_FOUND(expr)                                                  \
  do {                                                                             \
    auto&& lh_err_ = (expr);                                                       \
    ASSERT_FALSE(lh_err_.has_value()) << #expr << ": succeeded";                   \
    EXPECT_TRUE(::lh::is_not_found(lh_err_.error())) << lh_err_.error().message(); \
  } while (0)

}  // namespace lh::testing
