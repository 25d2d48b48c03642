// The data migration steps on old JSON trees and old databases, and the runner around them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/embedded.h"
#include "migration/fixture.h"
#include "migration/migration.h"
#include "migration/version.h"
#include "storage/sqlite/sqlite.h"
#include "storage/sqlite_helpers.h"
#include "support/fault_fs.h"

namespace lh::testing {
namespace {

using migration::Context;
using migration::Progress;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The runner puts a step's description into its error message, so this text is also part of what
// FailingStepRollsBackEveryStep expects.
constexpr const char* kDesc7 = "convert legacy freeform task group names into TaskGroup entities";

// A JSON tree as an old release left it: reminders inside a project, typed tasks with free-text
// groups, stored activity of derived kinds, and files no store reads.
Tree OldJsonTree() {
  // The tasks cover the cases of steps 6 and 7: two share the group archive, one has a group but
  // no creation time, and one already has a start time and an empty group. Of the activity
  // entries, only a2 has a kind that is kept. The hidden and .tmp files hold invalid JSON, so a
  // step that tried to parse them would fail.
  return {
      {"p1/project.json", R"({"id": "p1", "name": "One"})"},
      {"p1/reminders/r1.json", R"({"id": "r1", "message": "call"})"},
      {"p1/reminders/.hidden.json", "not json"},
      {"p2/project.json", R"({"id": "p2", "name": "Two"})"},
      {"p2/reminders/r2.json", R"({"id": "r2", "message": "write"})"},
      {"tasks/active.json",
       R"({"id": "active", "type": "active", "createdAt": "2025-01-02T10:00:00Z", "group": "archive"})"},
      {"tasks/daily.json",
       R"({"id": "daily", "type": "daily", "createdAt": "2025-01-03T10:00:00Z"})"},
      {"tasks/done.json",
       R"({"id": "done", "doneAt": "2025-01-05T10:00:00Z", "createdAt": "2025-01-04T10:00:00Z", "group": "archive"})"},
      {"tasks/nocreated.json", R"({"id": "nocreated", "type": "active", "group": "later"})"},
      {"tasks/started.json",
       R"({"id": "started", "type": "active", "startedAt": "2025-02-01T00:00:00Z", "createdAt": "2025-01-01T00:00:00Z", "group": ""})"},
      {"tasks/stray.json.tmp", "{half"},
      {"tasks/.editor.json", "{broken"},
      {"activity/a1.json", R"({"id": "a1", "kind": "task-started"})"},
      {"activity/a2.json", R"({"id": "a2", "kind": "task-status-changed"})"},
      {"activity/a3.json", R"({"id": "a3", "kind": "topic-thread-created"})"},
  };
}

// A parse failure is recorded and a null value returned, so the caller goes on. EXPECT is used
// because ASSERT returns without a value and does not compile in a function that returns one.
Json ParseFile(const std::string& path) {
  auto v = json::parse(ReadBytes(path));
  EXPECT_TRUE(v.has_value()) << path;
  return v ? *v : Json();
}

Context JsonContext(const std::string& dir) {
  Context c;
  c.storage_type = "json";
  c.json_data_dir = dir;
  return c;
}

TEST(StepTableTest, VersionsRiseToTheCurrentVersion) {
  const auto& steps = migration::Steps();
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[0].version, 5);
  EXPECT_EQ(steps[2].description, kDesc7);
  // The last step must carry the current data version. A new step without a raised constant, or
  // the reverse, fails here.
  EXPECT_EQ(steps.back().version, migration::kCurrentDataVersion);
}

TEST(JsonStepsTest, OldTreeIsConvertedAndARerunChangesNothing) {
  TempDir dir;
  WriteTree(dir.path(), OldJsonTree());
  std::vector<Progress> seen;
  auto out = migration::RunPending(
      lh::Context::background(), 0, [&](const Progress& p) { seen.push_back(p); },
      JsonContext(dir.path()));
  ASSERT_TRUE(out.status.has_value()) << out.status.error().message();
  EXPECT_EQ(out.version, 8);
  ASSERT_EQ(seen.size(), 4u);
  // step_index counts the pending steps from 1, while version is that of the step itself: i = 2
  // gives index 3 of 4 and version 7.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(seen[i].step_index, i + 1);
    EXPECT_EQ(seen[i].step_count, 4);
    EXPECT_EQ(seen[i].version, 5 + i);
  }

  // Step 5: reminders flat, the per-project folders stay; hidden files are not moved.
  EXPECT_EQ(ParseFile(dir.Join("reminders/r1.json"))["message"], "call");
  EXPECT_EQ(ParseFile(dir.Join("reminders/r2.json"))["message"], "write");
  EXPECT_TRUE(std::filesystem::is_directory(dir.Join("p1/reminders")));
  EXPECT_TRUE(std::filesystem::exists(dir.Join("p1/reminders/.hidden.json")));
  EXPECT_FALSE(std::filesystem::exists(dir.Join("p1/reminders/r1.json")));

  // Step 6: start times from creation for "active" and finished tasks; "daily" stays unstarted.
  Json active = ParseFile(dir.Join("tasks/active.json"));
  EXPECT_EQ(active["startedAt"], "2025-01-02T10:00:00Z");
  EXPECT_FALSE(active.contains("type"));
  EXPECT_EQ(ParseFile(dir.Join("tasks/done.json"))["startedAt"], "2025-01-04T10:00:00Z");
  Json daily = ParseFile(dir.Join("tasks/daily.json"));
  EXPECT_FALSE(daily.contains("startedAt"));
  EXPECT_FALSE(daily.contains("type"));
  // A task of type active without a creation time gets startedAt as an explicit null, while the
  // daily task above has no such key. The contains check keeps the two cases apart.
  Json nocreated = ParseFile(dir.Join("tasks/nocreated.json"));
  ASSERT_TRUE(nocreated.contains("startedAt"));
  EXPECT_TRUE(nocreated["startedAt"].is_null());
  // An existing start time wins over the creation time, which is 2025-01-01 for this task.
  EXPECT_EQ(ParseFile(dir.Join("tasks/started.json"))["startedAt"], "2025-02-01T00:00:00Z");

  // Step 7: one group per distinct name, shared by its tasks; an empty name just goes.
  Json done = ParseFile(dir.Join("tasks/done.json"));
  EXPECT_EQ(active["groupId"], done["groupId"]);
  EXPECT_FALSE(active.contains("group"));
  Json started = ParseFile(dir.Join("tasks/started.json"));
  EXPECT_FALSE(started.contains("group"));
  EXPECT_FALSE(started.contains("groupId"));
  std::map<std::string, std::string> groups;  // name -> id
  for (const auto& e : std::filesystem::directory_iterator(dir.Join("task_groups"))) {
    Json g = ParseFile(e.path().string());
    groups[g["name"]] = g["id"];
    EXPECT_EQ(e.path().filename().string(), g["id"].get<std::string>() + ".json");
    EXPECT_EQ(ModeOf(e.path().string()), 0600u);
  }
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups["archive"], active["groupId"]);
  EXPECT_EQ(groups["later"], nocreated["groupId"]);
  EXPECT_EQ(ModeOf(dir.Join("task_groups")), 0700u);
  EXPECT_EQ(ModeOf(dir.Join("tasks/active.json")), 0600u);
  // Rewritten files: sorted keys, two spaces, no trailing newline.
  EXPECT_EQ(ReadBytes(dir.Join("tasks/daily.json")),
            "{\n  \"createdAt\": \"2025-01-03T10:00:00Z\",\n  \"id\": \"daily\"\n}");

  // Step 8: derived kinds gone, others stay.
  EXPECT_FALSE(std::filesystem::exists(dir.Join("activity/a1.json")));
  EXPECT_TRUE(std::filesystem::exists(dir.Join("activity/a2.json")));
  EXPECT_FALSE(std::filesystem::exists(dir.Join("activity/a3.json")));

  // Files the store never reads are left as they were.
  EXPECT_EQ(ReadBytes(dir.Join("tasks/stray.json.tmp")), "{half");
  EXPECT_EQ(ReadBytes(dir.Join("tasks/.editor.json")), "{broken");

  // A second run over converted data changes nothing at all.
  const Tree after = ReadTree(dir.path());
  auto again =
      migration::RunPending(lh::Context::background(), 0, nullptr, JsonContext(dir.path()));
  ASSERT_TRUE(again.status.has_value()) << again.status.error().message();
  EXPECT_EQ(ReadTree(dir.path()), after);
}

TEST(JsonStepsTest, PendingStepsDependOnTheStartingVersion) {
  struct Case {
    int64_t from;
    std::vector<int64_t> versions;
  };
  // Starting from 4 gives the same steps as from 0, because the first step is version 5. From 12,
  // above the current version, nothing runs.
  for (const Case& c :
       std::vector<Case>{{0, {5, 6, 7, 8}}, {4, {5, 6, 7, 8}}, {6, {7, 8}}, {8, {}}, {12, {}}}) {
    TempDir dir;
    std::vector<Progress> seen;
    auto out = migration::RunPending(
        lh::Context::background(), c.from, [&](const Progress& p) { seen.push_back(p); },
        JsonContext(dir.path()));
    ASSERT_TRUE(out.status.has_value()) << c.from;
    // With no pending step the result is the starting version, so 12 stays 12 and is not lowered
    // to 8. Otherwise it is the version of the last step run, such as 8 when starting from 6.
    EXPECT_EQ(out.version, c.versions.empty() ? c.from : c.versions.back()) << c.from;
    std::vector<int64_t> versions;
    for (const auto& p : seen) {
      versions.push_back(p.version);
      EXPECT_EQ(p.step_count, static_cast<int>(c.versions.size()));
    }
    EXPECT_EQ(versions, c.versions) << c.from;
  }
}

TEST(JsonStepsTest, EmptyDirectoryOnlyGainsTheRemindersFolder) {
  TempDir dir;
  auto out = migration::RunPending(lh::Context::background(), 0, nullptr, JsonContext(dir.path()));
  ASSERT_TRUE(out.status.has_value()) << out.status.error().message();
  // Step 5 makes the reminders folder even when there is nothing to move. The other steps accept
  // missing folders and create none.
  EXPECT_EQ(ReadTree(dir.path()), (Tree{{"reminders/", ""}}));
}

TEST(JsonStepsTest, UnreadableTaskStopsTheRunAndNamesTheFile) {
  TempDir dir;
  WriteTree(dir.path(), {{"tasks/bad.json", "{not json"}});
  auto out = migration::RunPending(lh::Context::background(), 0, nullptr, JsonContext(dir.path()));
  ASSERT_FALSE(out.status.has_value());
  // Step 5 had finished, so the outcome reports 5 along with the error. On a JSON tree finished
  // steps stay in place here; MigrationRun is what undoes them, from its backup.
  EXPECT_EQ(out.version, 5);
  EXPECT_THAT(out.status.error().message(),
              HasSubstr("migration 6 (backfill task started_at for the removed active/daily type "
                        "distinction): parse " +
                        dir.Join("tasks/bad.json")));
}

TEST(JsonStepsTest, FailedRewriteKeepsTheOldFile) {
  TempDir dir;
  const std::string task = R"({"id": "t", "type": "active", "createdAt": "2025-01-02T10:00:00Z"})";
  WriteTree(dir.path(), {{"tasks/t.json", task}});
  FaultFs faults;
  // The run starts from 5, so step 6 is the first to work. The fault hits the rename that would
  // put the new text in place of t.json, so the old file must survive and no temporary file may
  // remain beside it.
  faults.FailPaths(FaultFs::Op::kRename, "tasks/t.json");
  auto out =
      migration::RunPending(lh::Context::background(), 5, nullptr, JsonContext(dir.path()), faults);
  ASSERT_FALSE(out.status.has_value());
  EXPECT_EQ(out.version, 5);
  EXPECT_EQ(ReadBytes(dir.Join("tasks/t.json")), task);
  EXPECT_FALSE(std::filesystem::exists(dir.Join("tasks/t.json.tmp")));
}

// --- database forms ---

// A database at schema level with free-text group names and stored derived activity.
std::shared_ptr<storage::sqlite::Database> OldDatabase(const std::string& path) {
  // The schema is the current one, with both group_name and group_id; only the rows are old. t4
  // has an empty group name and t5 none at all, and neither should get a group.
  auto db = storage::sqlite::Open(path, Migrations());
  EXPECT_TRUE(db.has_value()) << db.error().message();
  MustExec(**db, R"sql(
    INSERT INTO tasks (id, title, group_name) VALUES
      ('t1', 'A', 'archive'), ('t2', 'B', 'archive'), ('t3', 'C', 'later'), ('t4', 'D', ''),
      ('t5', 'E', NULL);
    INSERT INTO activity_entries (id, kind, resource_id) VALUES
      ('a1', 'task-started', 't1'), ('a2', 'task-status-changed', 't1'),
      ('a3', 'task-completed', 't2'), ('a4', 'topic-created', 'x');
  )sql");
  return *db;
}

TEST(DatabaseStepsTest, GroupsAndActivityConvertOnceInOneTransaction) {
  TempDir dir;
  auto db = OldDatabase(dir.Join("data.db"));
  std::vector<Progress> seen;
  auto out = migration::RunInTransaction(lh::Context::background(), 6, *db,
                                         [&](const Progress& p) { seen.push_back(p); });
  ASSERT_TRUE(out.status.has_value()) << out.status.error().message();
  EXPECT_EQ(out.version, 8);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].step_index, 1);
  EXPECT_EQ(seen[1].step_index, 2);
  EXPECT_EQ(seen[1].step_count, 2);

  EXPECT_THAT(Rows(*db, "SELECT name FROM task_groups ORDER BY name"),
              ElementsAre("archive", "later"));
  // The inner join leaves out tasks without a group, so t4 and t5 are checked by the query after
  // it.
  EXPECT_THAT(Rows(*db,
                   "SELECT t.id, g.name FROM tasks t JOIN task_groups g ON g.id = t.group_id "
                   "ORDER BY t.id"),
              ElementsAre("t1|archive", "t2|archive", "t3|later"));
  EXPECT_THAT(Rows(*db, "SELECT id FROM tasks WHERE group_id IS NULL ORDER BY id"),
              ElementsAre("t4", "t5"));
  EXPECT_THAT(Rows(*db, "SELECT id FROM activity_entries"), ElementsAre("a2"));

  // group_name keeps its values, yet a re-run makes no second group.
  const auto before = Rows(*db, "SELECT id, group_id FROM tasks ORDER BY id");
  // Starting from 0 also runs steps 5 and 6 on the database. Ids are compared as well as the
  // count, so replacing a group by a new one with the same name would be noticed.
  auto again = migration::RunInTransaction(lh::Context::background(), 0, *db, nullptr);
  ASSERT_TRUE(again.status.has_value()) << again.status.error().message();
  EXPECT_EQ(Scalar(*db, "SELECT COUNT(*) FROM task_groups"), "2");
  EXPECT_EQ(Rows(*db, "SELECT id, group_id FROM tasks ORDER BY id"), before);
}

TEST(DatabaseStepsTest, FailingStepRollsBackEveryStep) {
  struct Case {
    const char* drop;
    int64_t failing;
    const char* description;
  };
  for (const Case& c : std::vector<Case>{
           {"DROP TABLE task_groups", 7, kDesc7},
           {"DROP TABLE activity_entries", 8,
            "delete stored activity rows for kinds now derived live (task started/completed, "
            "topic/thread created)"}}) {
    TempDir dir;
    auto db = OldDatabase(dir.Join("data.db"));
    // Without its table the step fails with SQLite's own message, which the runner wraps in the
    // step's version and description.
    MustExec(*db, c.drop);
    const auto tasks = Rows(*db, "SELECT id, group_id FROM tasks ORDER BY id");
    auto out = migration::RunInTransaction(lh::Context::background(), 0, *db, nullptr);
    ASSERT_FALSE(out.status.has_value());
    // The outcome is the starting version, not that of the last finished step as on a JSON tree,
    // because the rollback also undoes the steps that had succeeded.
    EXPECT_EQ(out.version, 0);
    const std::string table = c.failing == 7 ? "task_groups" : "activity_entries";
    EXPECT_EQ(out.status.error().message(), "migration " + std::to_string(c.failing) + " (" +
                                                c.description + "): no such table: " + table);
    // Step 7 ran before step 8 failed: its groups are gone again.
    EXPECT_EQ(Rows(*db, "SELECT id, group_id FROM tasks ORDER BY id"), tasks);
    // In the other case task_groups itself was dropped and cannot be counted.
    if (c.failing == 8) {
      EXPECT_EQ(Scalar(*db, "SELECT COUNT(*) FROM task_groups"), "0");
    }
  }
}

TEST(DatabaseStepsTest, ContextNamesTheStoreThatIsOpen) {
  TempDir dir;
  settings::Config cfg;
  cfg.storage_type = "sqlite";  // chosen, but the database did not open
  cfg.json_data_dir = dir.Join("json");
  cfg.sqlite_file = dir.Join("other.db");
  // The handle decides the form, not the configured type: with none open, the context is the JSON
  // one although the settings say sqlite.
  Context json_ctx = migration::ContextForOpenStore(cfg, nullptr);
  EXPECT_EQ(json_ctx.storage_type, "json");
  EXPECT_EQ(json_ctx.json_data_dir, dir.Join("json"));

  auto db = OldDatabase(dir.Join("data.db"));
  // The path comes from the open database, data.db, not from the other.db in the settings, so the
  // context names the file in use.
  Context db_ctx = migration::ContextForOpenStore(cfg, db);
  EXPECT_EQ(db_ctx.storage_type, "sqlite");
  EXPECT_EQ(db_ctx.sqlite_file, dir.Join("data.db"));
  // RunPending on the database form outside a transaction uses the handle itself.
  auto out = migration::RunPending(lh::Context::background(), 7, nullptr, db_ctx);
  ASSERT_TRUE(out.status.has_value()) << out.status.error().message();
  // From version 7 only step 8 runs; it deletes a1, a3 and a4 and leaves a2.
  EXPECT_THAT(Rows(*db, "SELECT kind FROM activity_entries"), ElementsAre("task-status-changed"));
}

}  // namespace
}  // namespace lh::testing
