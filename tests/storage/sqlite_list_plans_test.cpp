// Every list's filter and order is served by an index: the query plan walks the index in order
// and never builds a temporary B-tree to sort the rows (which made large lists grow faster than
// their row count).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "storage/sqlite/sqlite.h"
#include "storage/sqlite_helpers.h"
#include "support/temp_dir.h"

namespace lh::storage::sqlite {
namespace {

using ::lh::testing::TempDir;
using ::testing::Not;
using ::testing::Contains;
using ::testing::HasSubstr;

TEST(SqliteListPlansTest, ListOrdersNeedNoSort) {
  TempDir dir;
  auto db = Open(dir.Join("data.db"), testing::Migrations());
  ASSERT_TRUE(db.has_value()) << db.error().message();
  // The WHERE and ORDER BY of each repository list.
  const char* lists[] = {
      "FROM projects ORDER BY created_at ASC",
      "FROM wiki_pages WHERE project_id = 'p' ORDER BY position ASC",
      "FROM meeting_notes WHERE project_id = 'p' ORDER BY date DESC",
      "FROM actors WHERE project_id = 'p' ORDER BY name ASC",
      "FROM deadlines ORDER BY date ASC",
      "FROM deadlines WHERE project_id = 'p' ORDER BY date ASC",
      "FROM topics WHERE project_id = 'p' ORDER BY created_at ASC",
      "FROM topic_links WHERE topic_id = 't' ORDER BY created_at ASC",
      "FROM threads WHERE topic_id = 't' ORDER BY created_at ASC",
      "FROM messages WHERE thread_id = 't' ORDER BY created_at ASC",
      "FROM tasks ORDER BY created_at ASC",
      "FROM tasks WHERE EXISTS (SELECT 1 FROM json_each(tasks.project_ids) AS p "
      "WHERE p.value = 'p') ORDER BY created_at ASC",
      "FROM reminders ORDER BY trigger_at ASC",
      "FROM reminders WHERE project_id = 'p' ORDER BY trigger_at ASC",
      "FROM reminders WHERE dismissed = 0 ORDER BY trigger_at ASC",
      "FROM reminders WHERE project_id = 'p' AND dismissed = 0 ORDER BY trigger_at ASC",
      "FROM reminders WHERE dismissed = 0 AND julianday(trigger_at) <= julianday('now') "
      "ORDER BY trigger_at ASC",
      "FROM activity_entries ORDER BY created_at ASC",
      "FROM statuses ORDER BY name ASC",
      "FROM task_groups ORDER BY name ASC",
  };
  for (const char* list : lists) {
    SCOPED_TRACE(list);
    const auto plan =
        testing::Rows(**db, std::string("EXPLAIN QUERY PLAN SELECT * ") + list);
    EXPECT_THAT(plan, Not(Contains(HasSubstr("TEMP B-TREE"))));
  }
}

}  // namespace
}  // namespace lh::storage::sqlite
