// The bound objects, called the way the page calls them: through the dispatcher with JSON
// arguments, on a real JSON store in a temporary folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/dispatcher.h"
#include "api/register_all.h"
#include "api/test_bundle.h"
#include "common/time.h"
#include "migration/shared_settings.h"
#include "settings/settings.h"
#include "storage/jsonstore/jsonstore.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace lh::api {
namespace {

using ::testing::MatchesRegex;
using ::testing::UnorderedElementsAre;

// gtest builds a new fixture for each test, so every test starts with an empty folder, a clock
// back at its start and a dispatcher of its own.
class BoundObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // "now" is 2024-01-15T10:00:00Z.
    auto stores = storage::jsonstore::NewStores(dir_.path(), clock_);
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs on stores that did
    // not open.
    ASSERT_TRUE(stores.has_value()) << stores.error().message();
    stores_ = *stores;
    // The services get the same clock as the stores, so a test that moves clock_ moves "now" for
    // both.
    bundle_ = lh::testing::WiredBundle(stores_, clock_, dir_.path());
    ASSERT_TRUE(RegisterAll(d_, bundle_).has_value());
  }

  // The call's result; fails the test on an error.
  Json Ok(const std::string& object, const std::string& method, Json args = Json::array()) {
    auto got = d_.Call(object, method, args);
    // The streamed text is evaluated only when the check fails, so error() is not touched on a
    // result that holds a value.
    EXPECT_TRUE(got.has_value()) << object << "." << method << ": " << got.error().message();
    return got.value_or(Json("<error>"));
  }
  std::string Err(const std::string& object, const std::string& method, Json args) {
    auto got = d_.Call(object, method, args);
    EXPECT_FALSE(got.has_value()) << object << "." << method << " resolved with " << got->dump();
    // A call that wrongly resolves gives "", so a comparison with an expected message fails as
    // well.
    return got.has_value() ? "" : got.error().message();
  }
  // Reminder ids of a list result, in order.
  static std::vector<std::string> Messages(const Json& list) {
    std::vector<std::string> out;
    // An empty list arrives as null, not as [], and gives an empty vector.
    if (list.is_null()) return out;
    for (const auto& r : list) out.push_back(r["message"].get<std::string>());
    return out;
  }

  // Members are destroyed in reverse order, so the folder and the clock outlive the stores,
  // services and dispatcher declared after them.
  lh::testing::TempDir dir_;
  lh::testing::FakeClock clock_;
  storage::Stores stores_;
  ApiBundle bundle_;  // keeps the services (peers of each other) alive
  Dispatcher d_;
};

// An empty result list reaches the page as null. A project id that names nothing, such as p1 here,
// is no error and gives null too.
TEST_F(BoundObjectsTest, EmptyStoreListsAreNull) {
  EXPECT_EQ(Ok("ProjectAPI", "List"), Json(nullptr));
  EXPECT_EQ(Ok("ReminderAPI", "ListAll"), Json(nullptr));
  EXPECT_EQ(Ok("ReminderAPI", "ListPending"), Json(nullptr));
  EXPECT_EQ(Ok("ReminderAPI", "ListByProject", {"p1"}), Json(nullptr));
  EXPECT_EQ(Ok("TaskAPI", "ListAll"), Json(nullptr));
  EXPECT_EQ(Ok("WikiAPI", "ListByProject", {"p1"}), Json(nullptr));
  EXPECT_EQ(Ok("MeetingAPI", "ListByProject", {"p1"}), Json(nullptr));
  EXPECT_EQ(Ok("ActivityAPI", "ListAll"), Json(nullptr));
  EXPECT_EQ(Ok("StatusAPI", "List"), Json(nullptr));
}

// The argument conventions of the entity objects: empty text as "none", the strict meeting date,
// RFC 3339 times, null lists and objects. Each case is one call; "check" then looks at what was
// stored (or that nothing was).
TEST_F(BoundObjectsTest, EntityArgumentConventions) {
  // The inner braces make a one-element array, the list of project ids; the outer ones are the
  // argument list itself.
  Json task = Ok("TaskAPI", "Create", {{"p1"}, "  Write report ", true});
  const Json id = task["id"];
  EXPECT_EQ(task["title"], "Write report");
  EXPECT_EQ(task["startedAt"], "2024-01-15T10:00:00Z");  // startNow: the clock's "now"
  // Reads the task back through the API, so the checks see what was saved and not what a setter
  // returned. The store holds one task, so index 0 is that task.
  auto stored = [&] { return Ok("TaskAPI", "ListAll")[0]; };

  struct Case {
    std::string name;
    std::string object, method;
    Json args;
    std::string want_error;               // "" when the call must resolve with null or a record
    // The default does nothing, because calling an empty std::function would throw and the loop
    // calls check for each case.
    std::function<void()> check = [] {};  // what is stored afterwards
  };
  // The cases share one task and one store, so their order matters. The refused meeting dates come
  // before the accepted one, while the list is still null, and the refused done time comes before
  // the accepted one, while doneAt is still absent.
  const std::vector<Case> cases = {
      {"meeting date without leading zeros is refused, nothing stored",
       "MeetingAPI",
       "Create",
       {"p1", "Standup", "2025-3-1"},
       "invalid date \"2025-3-1\" (expected YYYY-MM-DD): " +
           ParseDate("2025-3-1").error().message(),
       [&] { EXPECT_EQ(Ok("MeetingAPI", "ListByProject", {"p1"}), Json(nullptr)); }},
      {"meeting date with a time is refused",
       "MeetingAPI",
       "Create",
       {"p1", "Standup", "2025-03-01T09:00:00Z"},
       "invalid date \"2025-03-01T09:00:00Z\" (expected YYYY-MM-DD): " +
           ParseDate("2025-03-01T09:00:00Z").error().message()},
      {"meeting date read as midnight UTC",
       "MeetingAPI",
       "Create",
       {"p1", "Standup", "2025-03-01"},
       "",
       [&] {
         // Index 0 is the accepted meeting: the two refused calls before it stored nothing.
         EXPECT_EQ(Ok("MeetingAPI", "ListByProject", {"p1"})[0]["date"], "2025-03-01T00:00:00Z");
       }},
      {"done time without an offset: the time parser's error, nothing written",
       "TaskAPI",
       "SetDoneAt",
       {id, "2024-01-16T09:00:00"},
       ParseRFC3339("2024-01-16T09:00:00").error().message(),
       [&] { EXPECT_FALSE(stored().contains("doneAt")); }},
      {"done time with an offset",
       "TaskAPI",
       "SetDoneAt",
       {id, "2024-01-16T09:00:00+02:00"},
       "",
       [&] { EXPECT_EQ(stored()["doneAt"], "2024-01-16T09:00:00+02:00"); }},
      {"empty start time clears start and end",
       "TaskAPI",
       "SetStartedAt",
       {id, ""},
       "",
       [&] {
         // The case before last left doneAt set, so its absence now shows that clearing the start
         // also clears the end.
         EXPECT_FALSE(stored().contains("startedAt"));
         EXPECT_FALSE(stored().contains("doneAt"));
       }},
      {"status set",
       "TaskAPI",
       "SetStatus",
       {id, "s1"},
       "",
       [&] { EXPECT_EQ(stored()["statusId"], "s1"); }},
      {"empty status clears it",
       "TaskAPI",
       "SetStatus",
       {id, ""},
       "",
       [&] { EXPECT_FALSE(stored().contains("statusId")); }},
      {"empty group clears it",
       "TaskAPI",
       "SetGroup",
       {id, ""},
       "",
       [&] { EXPECT_FALSE(stored().contains("groupId")); }},
      {"null project list is empty",
       "TaskAPI",
       "SetProjects",
       {id, nullptr},
       "",
       [&] { EXPECT_EQ(Ok("TaskAPI", "ListByProject", {"p1"}), Json(nullptr)); }},
      {"attributes object",
       "TaskAPI",
       "SetAttributes",
       {id, {{"estimate", 3}}},
       "",
       [&] {
         // The extra parentheses keep the preprocessor from splitting the macro's argument at the
         // comma inside the braces.
         EXPECT_EQ(stored()["attributes"], (Json{{"estimate", 3}}));
         EXPECT_EQ(Ok("TaskAPI", "GetByID", {id})["attributes"], (Json{{"estimate", 3}}));
       }},
      {"null attributes give no map",
       "TaskAPI",
       "SetAttributes",
       {id, nullptr},
       "",
       [&] { EXPECT_FALSE(stored().contains("attributes")); }},
      {"attributes that are not an object are refused by type",
       "TaskAPI",
       "SetAttributes",
       {id, {1, 2}},
       "TaskAPI.SetAttributes: argument 2: expected object, got array"},
      {"unknown task id", "TaskAPI", "UpdateTitle", {"no-such-id", "x"}, "not found"},
      {"unknown task id read", "TaskAPI", "GetByID", {"no-such-id"}, "not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // For a call that must resolve, the answer itself is not compared; the case's check looks at
    // the effect.
    if (c.want_error.empty()) {
      Ok(c.object, c.method, c.args);
    } else {
      EXPECT_EQ(Err(c.object, c.method, c.args), c.want_error);
    }
    // Runs after refused calls as well, which is how a case proves that the refusal wrote nothing.
    c.check();
  }

  // A null project list creates a task in no project; startNow false leaves it unstarted.
  Json loose = Ok("TaskAPI", "Create", {nullptr, "Loose end", false});
  EXPECT_FALSE(loose.contains("startedAt"));
  // No projects is an empty array in the record, whereas an unset start time is left out
  // altogether.
  EXPECT_EQ(loose["projectIds"], Json::array());

  // Wiki: an empty parent makes a top-level page; a parent naming nothing is kept as given.
  Json top = Ok("WikiAPI", "Create", {"p1", "", "Home"});
  EXPECT_FALSE(top.contains("parentPageId"));
  Json orphan = Ok("WikiAPI", "Create", {"p1", "missing-parent", "Orphan"});
  EXPECT_EQ(orphan["parentPageId"], "missing-parent");
  EXPECT_EQ(Ok("WikiAPI", "GetByID", {top["id"]})["title"], "Home");
}

// Peers wired as at start-up: setting a status records activity with the status's name, and
// deleting a group or status clears it from the tasks that hold it.
TEST_F(BoundObjectsTest, StatusAndGroupObjectsReachTheirTasks) {
  // The spaces around the name are gone from the stored record.
  Json status = Ok("StatusAPI", "Create", {" Blocked "});
  EXPECT_EQ(status["name"], "Blocked");
  Json group = Ok("TaskGroupAPI", "Create", {"Backlog"});
  Json task = Ok("TaskAPI", "Create", {{"p1"}, "Ship", false});
  Ok("TaskAPI", "SetStatus", {task["id"], status["id"]});
  Ok("TaskAPI", "SetGroup", {task["id"], group["id"]});

  Json activity = Ok("ActivityAPI", "ListAll");
  // One entry in all: creating the task and setting its group record nothing. The check is fatal
  // because the next lines read activity[0].
  ASSERT_EQ(activity.size(), 1u) << activity.dump();
  EXPECT_EQ(activity[0]["kind"], "task-status-changed");
  EXPECT_EQ(activity[0]["resourceId"], task["id"]);
  EXPECT_EQ(activity[0]["snippet"], "Blocked");

  EXPECT_EQ(Ok("StatusAPI", "Delete", {status["id"]}), Json(nullptr));
  EXPECT_EQ(Ok("TaskGroupAPI", "Delete", {group["id"]}), Json(nullptr));
  // Read after both deletions, since the task record is changed by the services of the status and
  // the group, not by a call on TaskAPI.
  Json after = Ok("TaskAPI", "ListAll")[0];
  EXPECT_FALSE(after.contains("statusId")) << after.dump();
  EXPECT_FALSE(after.contains("groupId")) << after.dump();
  EXPECT_EQ(Ok("StatusAPI", "List"), Json(nullptr));
}

TEST_F(BoundObjectsTest, ReminderCreateKeepsEmptyFieldsAbsentAndRejectsBadTimes) {
  // The arguments are project, node, context id, context type, message and trigger time. The empty
  // ids and context type are left out of the record.
  Json r = Ok("ReminderAPI", "Create", {"", "", "", "", "call Ann", "2024-01-15T09:00:00Z"});
  // The pattern is that of a random (version 4) UUID in lower case: the third group starts with
  // the version digit 4 and the fourth with 8, 9, a or b.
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
  // The offset comes back as it was sent; the time is not turned into 07:00Z.
  EXPECT_EQ(full["triggerAt"], "2024-01-16T09:00:00+02:00");

  // No zone offset: the time parser refuses it and nothing is stored.
  EXPECT_FALSE(Err("ReminderAPI", "Create", {"", "", "", "", "x", "2024-01-15T09:00:00"}).empty());
  // Unlike the ids, the trigger time has no "none": empty text is refused.
  EXPECT_FALSE(Err("ReminderAPI", "Create", {"", "", "", "", "x", ""}).empty());
  // Two reminders in all, so the refused calls left nothing behind. The empty message of the
  // second one is kept as "".
  EXPECT_THAT(Messages(Ok("ReminderAPI", "ListAll")), UnorderedElementsAre("call Ann", ""));
}

TEST_F(BoundObjectsTest, PendingFollowsDismissAndTheClock) {
  // The JSON store lists in file (id) order, so only membership is checked here.
  Ok("ReminderAPI", "Create", {"p1", "", "", "", "due", "2024-01-15T10:00:00Z"});  // due now
  // With the clock at 10:00, this one lies an hour ahead and the next one two hours back.
  Json later = Ok("ReminderAPI", "Create", {"p1", "", "", "", "later", "2024-01-15T11:00:00Z"});
  Json other = Ok("ReminderAPI", "Create", {"p2", "", "", "", "other", "2024-01-15T08:00:00Z"});

  // A reminder whose time equals "now" already counts as pending: "due" is set for 10:00:00 and
  // the clock stands at 10:00:00.
  EXPECT_THAT(Messages(Ok("ReminderAPI", "ListPending")), UnorderedElementsAre("other", "due"));
  // ListByProject leaves out the reminder that is not yet due; ListAllByProject has it.
  EXPECT_THAT(Messages(Ok("ReminderAPI", "ListByProject", {"p1"})), UnorderedElementsAre("due"));
  EXPECT_THAT(Messages(Ok("ReminderAPI", "ListAllByProject", {"p1"})),
              UnorderedElementsAre("due", "later"));

  EXPECT_EQ(Ok("ReminderAPI", "Dismiss", {other["id"]}), Json(nullptr));
  EXPECT_THAT(Messages(Ok("ReminderAPI", "ListPending")), UnorderedElementsAre("due"));
  // This list ignores the clock, so "later" is in it before its time, but the dismissed "other" is
  // not.
  EXPECT_THAT(Messages(Ok("ReminderAPI", "ListAllUndismissed")),
              UnorderedElementsAre("due", "later"));
  // Dismissing sets a flag and keeps the record, so it can still be read by id and undismissed
  // below.
  EXPECT_EQ(Ok("ReminderAPI", "GetByID", {other["id"]})["dismissed"], true);

  // 10:00 plus 3600 seconds is 11:00 exactly, the trigger time of "later", so the bound is tested
  // at equality again.
  clock_.Advance(3600);
  EXPECT_THAT(Messages(Ok("ReminderAPI", "ListPending")), UnorderedElementsAre("due", "later"));
  // Its 08:00 trigger is long past, so clearing the flag is enough to make it pending again.
  EXPECT_EQ(Ok("ReminderAPI", "Undismiss", {other["id"]}), Json(nullptr));
  EXPECT_THAT(Messages(Ok("ReminderAPI", "ListPending")),
              UnorderedElementsAre("other", "due", "later"));

  EXPECT_EQ(Ok("ReminderAPI", "Delete", {later["id"]}), Json(nullptr));
  EXPECT_EQ(Err("ReminderAPI", "GetByID", {later["id"]}), "not found");
}

TEST_F(BoundObjectsTest, ReminderUpdateReturnsTheReminderReadBack) {
  Json r = Ok("ReminderAPI", "Create", {"", "", "", "", "old", "2024-01-15T09:00:00Z"});
  // Dismissed first, so that the check on the flag after the update can tell "kept" from "reset to
  // false".
  Ok("ReminderAPI", "Dismiss", {r["id"]});
  Json updated = Ok("ReminderAPI", "Update", {r["id"], "new", "2024-02-01T12:30:00.5+01:00"});
  EXPECT_EQ(updated["id"], r["id"]);
  EXPECT_EQ(updated["message"], "new");
  // The half second and the +01:00 offset survive saving and reading back.
  EXPECT_EQ(updated["triggerAt"], "2024-02-01T12:30:00.5+01:00");
  EXPECT_EQ(updated["dismissed"], true);  // untouched by an update

  // The time is valid here, so the unknown id is the only reason to refuse.
  EXPECT_EQ(Err("ReminderAPI", "Update", {"no-such-id", "x", "2024-02-01T12:30:00Z"}), "not found");
  // A bad time is refused before anything is written.
  EXPECT_FALSE(Err("ReminderAPI", "Update", {r["id"], "changed", "tomorrow"}).empty());
  // Still "new" and not "changed": the refused update did not save its message either.
  EXPECT_EQ(Ok("ReminderAPI", "GetByID", {r["id"]})["message"], "new");
}

TEST_F(BoundObjectsTest, NodeDefinitionsAndMigrationCheck) {
  Json defs = Ok("NodeAPI", "GetDefinitions");
  ASSERT_TRUE(defs.is_array());
  // The exact count means that adding or removing a node definition needs a change here too.
  EXPECT_EQ(defs.size(), 33u);
  for (const auto& def : defs) {
    EXPECT_THAT(def["type"].get<std::string>(), ::testing::StartsWith("urn:lh:node:"));
  }

  struct VersionCase {
    int64_t version;
    bool needs;
  };
  // The cases sit on both sides of the limit: data versions 0 and 7 need migration, 8 and 9 do
  // not.
  for (auto c :
       {VersionCase{0, true}, VersionCase{7, true}, VersionCase{8, false}, VersionCase{9, false}}) {
    settings::Config config;
    config.data_version = c.version;
    // A copy, so that replacing the settings leaves the fixture's bundle as it was; the other
    // services are the fixture's.
    ApiBundle bundle = bundle_;
    bundle.settings = std::make_shared<migration::SharedSettings>(config);
    // A new dispatcher for each version, because d_ already holds these names and a name cannot be
    // registered twice.
    Dispatcher d;
    ASSERT_TRUE(RegisterAll(d, bundle).has_value());
    EXPECT_EQ(d.Call("MigrationAPI", "NeedsMigration", Json::array()).value(), Json(c.needs))
        << c.version;
  }
}

}  // namespace
}  // namespace lh::api
