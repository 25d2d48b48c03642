// A database written by an early version (only the first schema file, old-style values) opens,
// is brought up to date and reads back correctly.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "storage/sqlite/sqlite.h"
#include "storage/sqlite_helpers.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace lh::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace lh::storage;

TEST(SqliteUpgradeTest, OldDatabaseIsMigratedAndReadsBack) {
  TempDir dir;
  const std::string path = dir.Join("data.db");
  {
    auto old = sqlite::Open(path, Migrations({"001"}));
    ASSERT_TRUE(old.has_value()) << old.error().message();
    // Times as an earlier writer left them: zoned with a clock suffix, plain, and defaults.
    MustExec(**old, R"sql(
      INSERT INTO projects (id, name, created_at, updated_at) VALUES
        ('p1', 'Old', '2025-03-04 11:00:00 +0100 CET m=+5.000000000', '2025-03-04 10:00:00');
      INSERT INTO tasks (id, project_ids, title, type, started_at, done_at, created_at, updated_at)
      VALUES
        ('active', '["p1"]', 'A', 'active', NULL, NULL,
         '2025-03-04 11:00:00 +0100 CET m=+5.000000000', '2025-03-04T10:00:00Z'),
        ('idle', '[]', 'I', 'inactive', NULL, NULL,
         '2025-02-01 09:00:00 +0100 CET m=+1.500000000', '2025-02-01 08:00:00'),
        ('finished', '[]', 'F', 'inactive', NULL, '2025-02-03 12:00:00 +0100 CET',
         '2025-02-02 08:00:00 +0100 CET', '2025-02-03 11:00:00'),
        ('started', '[]', 'S', 'active', '2025-02-05 08:00:00 +0100 CET', NULL,
         '2025-02-01 08:00:00 +0100 CET', '2025-02-05 07:00:00');
      INSERT INTO reminders (id, project_id, message, trigger_at) VALUES
        ('r1', 'p1', 'call', '2025-03-05T09:00:00Z');
      INSERT INTO topics (id, project_id, name) VALUES ('t1', 'p1', 'Old topic');
    )sql");
  }

  auto db = sqlite::Open(path, Migrations());
  ASSERT_TRUE(db.has_value()) << db.error().message();
  EXPECT_EQ(Scalar(**db, "SELECT COUNT(*) FROM _migrations"), "10");
  EXPECT_EQ(Scalar(**db, "SELECT COUNT(*) FROM pragma_table_info('tasks') WHERE name = 'type'"),
            "0");
  FakeClock clock(Time::FromCivil(2025, 3, 6, 0, 0, 0, 0, 0, "UTC"));
  Stores s = sqlite::NewStores(*db, clock);
  const Context ctx = Context::background();
  const Time ten = Time::FromCivil(2025, 3, 4, 10, 0, 0, 0, 0, "UTC");

  auto project = s.Projects->GetByID(ctx, "p1");
  ASSERT_TRUE(project.has_value()) << project.error().message();
  EXPECT_EQ(project->created_at, ten);
  EXPECT_EQ(project->created_at.zone(), "CET");
  EXPECT_EQ(project->updated_at, ten);

  // The old type survives as a start time: 'active' and finished tasks count as started when
  // they were created; an idle task stays unstarted; an existing start is kept.
  auto active = s.Tasks->GetByID(ctx, "active");
  ASSERT_TRUE(active.has_value()) << active.error().message();
  ASSERT_TRUE(active->started_at.has_value());
  EXPECT_EQ(*active->started_at, ten);
  EXPECT_EQ(active->Status(), "doing");
  EXPECT_FALSE(active->group_id.has_value());
  EXPECT_FALSE(active->status_id.has_value());
  EXPECT_EQ(active->attributes, Json::object());  // the old default '{}'

  auto idle = s.Tasks->GetByID(ctx, "idle");
  ASSERT_TRUE(idle.has_value());
  EXPECT_FALSE(idle->started_at.has_value());
  EXPECT_EQ(idle->Status(), "todo");

  auto finished = s.Tasks->GetByID(ctx, "finished");
  ASSERT_TRUE(finished.has_value());
  ASSERT_TRUE(finished->started_at.has_value());
  EXPECT_EQ(*finished->started_at, finished->created_at);
  EXPECT_EQ(finished->Status(), "done");

  auto started = s.Tasks->GetByID(ctx, "started");
  ASSERT_TRUE(started.has_value());
  EXPECT_EQ(*started->started_at, Time::FromCivil(2025, 2, 5, 7, 0, 0, 0, 0, "UTC"));

  auto by_project = s.Tasks->ListByProject(ctx, "p1");
  ASSERT_TRUE(by_project.has_value());
  ASSERT_EQ(by_project->size(), 1u);
  EXPECT_EQ((*by_project)[0].id, "active");

  // The reminder survived the table rebuild; its default creation time reads too.
  auto pending = s.Reminders->ListPending(ctx);
  ASSERT_TRUE(pending.has_value()) << pending.error().message();
  ASSERT_EQ(pending->size(), 1u);
  EXPECT_EQ((*pending)[0].project_id, "p1");
  EXPECT_FALSE((*pending)[0].created_at.IsZero());
  // Reminders may now stand without a project.
  Reminder loose;
  loose.message = "no project";
  ASSERT_TRUE(s.Reminders->Create(ctx, loose).has_value());

  auto topic = s.Topics->GetByID(ctx, "t1");
  ASSERT_TRUE(topic.has_value()) << topic.error().message();
  EXPECT_EQ(topic->state, "open");
  EXPECT_EQ(topic->resolution, "");
  EXPECT_EQ(topic->description_nodes, "");
  EXPECT_THAT(topic->nodes, IsEmpty());

  // The new tables work and the file is sound.
  domain::Status status{"", "Blocked"};
  ASSERT_TRUE(s.Statuses->Create(ctx, status).has_value());
  ActivityEntry entry;
  entry.kind = "task.created";
  ASSERT_TRUE(s.ActivityEntries->Create(ctx, entry).has_value());
  EXPECT_THAT(Rows(**db, "PRAGMA integrity_check"), ElementsAre("ok"));
  EXPECT_THAT(Rows(**db, "PRAGMA foreign_key_check"), IsEmpty());
}

}  // namespace
}  // namespace lh::testing
