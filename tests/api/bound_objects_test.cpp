// The bound objects available so far, called the way the page calls them: through the dispatcher
// with JSON arguments, on a real JSON store in a temporary folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "api/dispatcher.h"
#include "api/register_all.h"
#include "migration/shared_settings.h"
#include "registry/registry.h"
#include "service/project_listing.h"
#include "service/reminder_service.h"
#include "settings/settings.h"
#include "storage/jsonstore/jsonstore.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace lh::api {
namespace {

using ::testing::MatchesRegex;
using ::testing::UnorderedElementsAre;

class BoundObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // "now" is 2024-01-15T10:00:00Z.
    auto stores = storage::jsonstore::NewStores(dir_.path(), clock_);
    ASSERT_TRUE(stores.has_value()) << stores.error().message();
    stores_ = *stores;
    auto registry = std::make_shared<registry::Registry>();
    registry::RegisterDefaults(*registry);
    migration::Context mctx;
    mctx.storage_type = "json";
    mctx.json_data_dir = dir_.path();
    bundle_ = ApiBundle{
        .shell = [] { return std::shared_ptr<ShellContext>(); },
        .settings = std::make_shared<migration::SharedSettings>(settings::Config{}),
        .migration_context = mctx,
        .registry = registry,
        .projects = std::make_shared<service::ProjectListing>(stores_.Projects),
        .reminders = std::make_shared<service::ReminderService>(stores_.Reminders),
    };
    ASSERT_TRUE(RegisterAll(d_, bundle_).has_value());
  }

  // The call's result; fails the test on an error.
  Json Ok(const std::string& object, const std::string& method, Json args = Json::array()) {
    auto got = d_.Call(object, method, args);
    EXPECT_TRUE(got.has_value()) << object << "." << method << ": " << got.error().message();
    return got.value_or(Json("<error>"));
  }
  std::string Err(const std::string& object, const std::string& method, Json args) {
    auto got = d_.Call(object, method, args);
    EXPECT_FALSE(got.has_value()) << object << "." << method << " resolved with " << got->dump();
    return got.has_value() ? "" : got.error().message();
  }
  // Reminder ids of a list result, in order.
  static std::vector<std::string> Messages(const Json& list) {
    std::vector<std::string> out;
    if (list.is_null()) return out;
    for (const auto& r : list) out.push_back(r["message"].get<std::string>());
    return out;
  }

  lh::testing::TempDir dir_;
  lh::testing::FakeClock clock_;
  storage::Stores stores_;
  ApiBundle bundle_;
  Dispatcher d_;
};

TEST_F(BoundObjectsTest, EmptyStoreListsAreNull) {
  EXPECT_EQ(Ok("ProjectAPI", "List"), Json(nullptr));
  EXPECT_EQ(Ok("ReminderAPI", "ListAll"), Json(nullptr));
  EXPECT_EQ(Ok("ReminderAPI", "ListPending"), Json(nullptr));
  EXPECT_EQ(Ok("ReminderAPI", "ListByProject", {"p1"}), Json(nullptr));
}

TEST_F(BoundObjectsTest, ReminderCreateKeepsEmptyFieldsAbsentAndRejectsBadTimes) {
  Json r = Ok("ReminderAPI", "Create", {"", "", "", "", "call Ann", "2024-01-15T09:00:00Z"});
  EXPECT_THAT(r["id"].get<std::string>(),
              MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
  EXPECT_FALSE(r.contains("projectId"));
  EXPECT_FALSE(r.contains("contextType"));
  EXPECT_EQ(r["message"], "call Ann");
  EXPECT_EQ(r["triggerAt"], "2024-01-15T09:00:00Z");
  EXPECT_EQ(r["dismissed"], false);

  Json full =
      Ok("ReminderAPI", "Create", {"p1", "n1", "c1", "task", "", "2024-01-16T09:00:00+02:00"});
  EXPECT_EQ(full["projectId"], "p1");
  EXPECT_EQ(full["nodeId"], "n1");
  EXPECT_EQ(full["contextId"], "c1");
  EXPECT_EQ(full["contextType"], "task");
  EXPECT_EQ(full["triggerAt"], "2024-01-16T09:00:00+02:00");

  // No zone offset: the time parser refuses it and nothing is stored.
  EXPECT_FALSE(Err("ReminderAPI", "Create", {"", "", "", "", "x", "2024-01-15T09:00:00"}).empty());
  EXPECT_FALSE(Err("ReminderAPI", "Create", {"", "", "", "", "x", ""}).empty());
  EXPECT_THAT(Messages(Ok("ReminderAPI", "ListAll")), UnorderedElementsAre("call Ann", ""));
}

TEST_F(BoundObjectsTest, PendingFollowsDismissAndTheClock) {
  // The JSON store lists in file (id) order, so only membership is checked here.
  Ok("ReminderAPI", "Create", {"p1", "", "", "", "due", "2024-01-15T10:00:00Z"});  // due now
  Json later = Ok("ReminderAPI", "Create", {"p1", "", "", "", "later", "2024-01-15T11:00:00Z"});
  Json other = Ok("ReminderAPI", "Create", {"p2", "", "", "", "other", "2024-01-15T08:00:00Z"});

  EXPECT_THAT(Messages(Ok("ReminderAPI", "ListPending")), UnorderedElementsAre("other", "due"));
  EXPECT_THAT(Messages(Ok("ReminderAPI", "ListByProject", {"p1"})), UnorderedElementsAre("due"));
  EXPECT_THAT(Messages(Ok("ReminderAPI", "ListAllByProject", {"p1"})),
              UnorderedElementsAre("due", "later"));

  EXPECT_EQ(Ok("ReminderAPI", "Dismiss", {other["id"]}), Json(nullptr));
  EXPECT_THAT(Messages(Ok("ReminderAPI", "ListPending")), UnorderedElementsAre("due"));
  EXPECT_THAT(Messages(Ok("ReminderAPI", "ListAllUndismissed")),
              UnorderedElementsAre("due", "later"));
  EXPECT_EQ(Ok("ReminderAPI", "GetByID", {other["id"]})["dismissed"], true);

  clock_.Advance(3600);
  EXPECT_THAT(Messages(Ok("ReminderAPI", "ListPending")), UnorderedElementsAre("due", "later"));
  EXPECT_EQ(Ok("ReminderAPI", "Undismiss", {other["id"]}), Json(nullptr));
  EXPECT_THAT(Messages(Ok("ReminderAPI", "ListPending")),
              UnorderedElementsAre("other", "due", "later"));

  EXPECT_EQ(Ok("ReminderAPI", "Delete", {later["id"]}), Json(nullptr));
  EXPECT_EQ(Err("ReminderAPI", "GetByID", {later["id"]}), "not found");
}

TEST_F(BoundObjectsTest, ReminderUpdateReturnsTheReminderReadBack) {
  Json r = Ok("ReminderAPI", "Create", {"", "", "", "", "old", "2024-01-15T09:00:00Z"});
  Ok("ReminderAPI", "Dismiss", {r["id"]});
  Json updated = Ok("ReminderAPI", "Update", {r["id"], "new", "2024-02-01T12:30:00.5+01:00"});
  EXPECT_EQ(updated["id"], r["id"]);
  EXPECT_EQ(updated["message"], "new");
  EXPECT_EQ(updated["triggerAt"], "2024-02-01T12:30:00.5+01:00");
  EXPECT_EQ(updated["dismissed"], true);  // untouched by an update

  EXPECT_EQ(Err("ReminderAPI", "Update", {"no-such-id", "x", "2024-02-01T12:30:00Z"}), "not found");
  // A bad time is refused before anything is written.
  EXPECT_FALSE(Err("ReminderAPI", "Update", {r["id"], "changed", "tomorrow"}).empty());
  EXPECT_EQ(Ok("ReminderAPI", "GetByID", {r["id"]})["message"], "new");
}

TEST_F(BoundObjectsTest, NodeDefinitionsAndMigrationCheck) {
  Json defs = Ok("NodeAPI", "GetDefinitions");
  ASSERT_TRUE(defs.is_array());
  EXPECT_EQ(defs.size(), 33u);
  for (const auto& def : defs) {
    EXPECT_THAT(def["type"].get<std::string>(), ::testing::StartsWith("urn:lh:node:"));
  }

  struct VersionCase {
    int64_t version;
    bool needs;
  };
  for (auto c :
       {VersionCase{0, true}, VersionCase{7, true}, VersionCase{8, false}, VersionCase{9, false}}) {
    settings::Config config;
    config.data_version = c.version;
    ApiBundle bundle = bundle_;
    bundle.settings = std::make_shared<migration::SharedSettings>(config);
    Dispatcher d;
    ASSERT_TRUE(RegisterAll(d, bundle).has_value());
    EXPECT_EQ(d.Call("MigrationAPI", "NeedsMigration", Json::array()).value(), Json(c.needs))
        << c.version;
  }
}

}  // namespace
}  // namespace lh::api
