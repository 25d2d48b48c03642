// Opening the database file, the schema runner and the final schema.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "storage/sqlite/sqlite.h"
#include "storage/sqlite_helpers.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace lh::testing {
namespace {

using storage::sqlite::Database;
using storage::sqlite::Open;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Yields null after recording a non-fatal failure, because the fatal ASSERT macros cannot be used
// in a function that returns a value. Callers therefore check the pointer with ASSERT_TRUE before
// they dereference it.
std::shared_ptr<Database> MustOpen(const std::string& path, const SchemaFiles& files) {
  auto db = Open(path, files);
  EXPECT_TRUE(db.has_value()) << db.error().message();
  return db ? *db : nullptr;
}

// Bare names in sorted order, so the list compares directly with "SELECT name FROM _migrations
// ORDER BY name"; tests that build a file map from it add the "migrations/" prefix themselves. A
// new schema file has to be added here, and the literal counts "10" and "11" in the tests below
// move with it.
std::vector<std::string> AllSchemaFiles() {
  return {"001_init.up.sql",
          "002_reminder_nullable_project.up.sql",
          "003_task_remove_type.up.sql",
          "004_task_group.up.sql",
          "005_topic_state.up.sql",
          "006_activity.up.sql",
          "007_status.up.sql",
          "008_task_group.up.sql",
          "009_list_order_indexes.up.sql",
          "010_search_index.up.sql"};
}

// name|type|notnull|default|pk for each column, as PRAGMA table_info reports them.
std::vector<std::string> Columns(Database& db, const std::string& table) {
  // The word notnull is an operator in SQLite, hence the quotes. The pk column is the 1-based
  // position within the primary key, or 0 outside it, and a column without a default prints NULL
  // while an empty-string default prints as two quotes. The table name is pasted into the SQL, so
  // pass fixed names only.
  return Rows(
      db, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('" + table + "')");
}

// Pins the whole schema exactly: a table, index, column or foreign key that is added, dropped or
// reordered in a schema file needs the matching change in the lists here.
TEST(SqliteOpenTest, FreshFileGetsTheFinalSchema) {
  TempDir dir;
  SchemaFiles files = Migrations();
  // Entries the runner must skip: not ".up.sql", or inside a subfolder.
  files["migrations/001_init.down.sql"] = "DROP TABLE projects;";
  files["migrations/README.txt"] = "not sql";
  // This name does end in ".up.sql", so only its subfolder rules it out. Its content is not SQL,
  // so running it would make Open fail rather than pass unnoticed.
  files["migrations/old/000_x.up.sql"] = "THIS IS NOT SQL";
  files["frontend/dist/index.html"] = "<html>";
  auto db = MustOpen(dir.Join("data.db"), files);
  ASSERT_TRUE(db);

  // The match is exact, so a skipped entry that was recorded by mistake would show up as an extra
  // name.
  EXPECT_THAT(Rows(*db, "SELECT name FROM _migrations ORDER BY name"),
              ElementsAreArray(AllSchemaFiles()));
  // SQLite keeps foreign key enforcement as a setting of the connection, not of the file, so Open
  // has to switch it on each time. Without it the ON DELETE CASCADE clauses checked below would
  // have no effect.
  EXPECT_EQ(Scalar(*db, "PRAGMA foreign_keys"), "1");
  EXPECT_EQ(Scalar(*db, "PRAGMA journal_mode"), "wal");

  // The search_text_* entries are the shadow tables that SQLite's full-text module creates for the
  // virtual table search_text. The underscore sorts before lower-case letters, which puts
  // _migrations first.
  EXPECT_THAT(
      Rows(*db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
      ElementsAre("_migrations", "activity_entries", "actors", "attachment_refs", "attachments",
                  "deadlines", "meeting_notes", "messages", "projects", "reminders",
                  "search_docs", "search_text", "search_text_config", "search_text_content",
                  "search_text_data", "search_text_docsize", "search_text_idx", "statuses",
                  "task_groups", "tasks", "threads", "topic_links", "topics", "wiki_pages"));
  // Indexes that SQLite makes by itself for PRIMARY KEY and UNIQUE have no SQL text, so the NOT
  // NULL test leaves them out. Column order within an index matters: project_id,date can filter on
  // the project and then deliver its rows by date, which date,project_id could not do without a
  // sort.
  EXPECT_THAT(Rows(*db,
                   "SELECT m.name || ':' || group_concat(i.name, ',') FROM sqlite_master m, "
                   "pragma_index_info(m.name) i WHERE m.type = 'index' AND m.sql IS NOT NULL "
                   "GROUP BY m.name ORDER BY m.name"),
              ElementsAre("idx_activity_created:created_at", "idx_actors_project:project_id",
                          "idx_actors_project_name:project_id,name",
                          "idx_attachments_project:project_id",
                          "idx_attachments_sha256:project_id,sha256",
                          "idx_deadlines_date:date", "idx_deadlines_project_date:project_id,date",
                          "idx_meeting_notes_project_date:project_id,date",
                          "idx_messages_thread_created:thread_id,created_at",
                          "idx_projects_created:created_at",
                          "idx_reminders_dismissed_trigger:dismissed,trigger_at",
                          "idx_reminders_project_trigger:project_id,trigger_at",
                          "idx_reminders_trigger_at:trigger_at",
                          "idx_search_docs_sort:sort_time,kind,id", "idx_statuses_name:name",
                          "idx_task_groups_name:name", "idx_tasks_created:created_at",
                          "idx_threads_topic_created:topic_id,created_at",
                          "idx_topic_links_topic_created:topic_id,created_at",
                          "idx_topics_project_created:project_id,created_at",
                          "idx_wiki_pages_project_position:project_id,position"));

  const std::string now = "CURRENT_TIMESTAMP";
  // Columns stand in table order, and ElementsAreArray holds them to it. A TEXT primary key
  // without NOT NULL reports 0 for notnull, as in "id|TEXT|0|NULL|1". The three columns of
  // attachment_refs carry pk values 1, 2 and 3 because together they form one composite key.
  const std::vector<std::pair<std::string, std::vector<std::string>>> tables = {
      {"projects",
       {"id|TEXT|0|NULL|1", "name|TEXT|1|NULL|0", "image_data_url|TEXT|1|''|0",
        "deadline_id|TEXT|0|NULL|0", "nodes|TEXT|1|'[]'|0", "created_at|DATETIME|1|" + now + "|0",
        "updated_at|DATETIME|1|" + now + "|0"}},
      {"wiki_pages",
       {"id|TEXT|0|NULL|1", "project_id|TEXT|1|NULL|0", "parent_page_id|TEXT|0|NULL|0",
        "title|TEXT|1|NULL|0", "position|INTEGER|1|0|0", "nodes|TEXT|1|'[]'|0",
        "created_at|DATETIME|1|" + now + "|0", "updated_at|DATETIME|1|" + now + "|0"}},
      {"meeting_notes",
       {"id|TEXT|0|NULL|1", "project_id|TEXT|1|NULL|0", "title|TEXT|1|NULL|0",
        "date|DATETIME|1|NULL|0", "nodes|TEXT|1|'[]'|0", "created_at|DATETIME|1|" + now + "|0",
        "updated_at|DATETIME|1|" + now + "|0"}},
      {"actors",
       {"id|TEXT|0|NULL|1", "project_id|TEXT|1|NULL|0", "name|TEXT|1|NULL|0",
        "last_name|TEXT|1|''|0", "attributes|TEXT|1|'{}'|0", "created_at|DATETIME|1|" + now + "|0",
        "updated_at|DATETIME|1|" + now + "|0"}},
      {"tasks",
       {"id|TEXT|0|NULL|1", "project_ids|TEXT|1|'[]'|0", "deadline_id|TEXT|0|NULL|0",
        "node_id|TEXT|0|NULL|0", "context_id|TEXT|0|NULL|0", "context_type|TEXT|0|NULL|0",
        "title|TEXT|1|NULL|0", "started_at|DATETIME|0|NULL|0", "done_at|DATETIME|0|NULL|0",
        "attributes|TEXT|1|'{}'|0", "nodes|TEXT|1|'[]'|0", "created_at|DATETIME|1|" + now + "|0",
        "updated_at|DATETIME|1|" + now + "|0", "group_name|TEXT|0|NULL|0",
        "status_id|TEXT|0|NULL|0", "group_id|TEXT|0|NULL|0"}},
      {"reminders",
       {"id|TEXT|0|NULL|1", "project_id|TEXT|0|NULL|0", "node_id|TEXT|0|NULL|0",
        "context_id|TEXT|0|NULL|0", "context_type|TEXT|0|NULL|0", "message|TEXT|1|NULL|0",
        "trigger_at|DATETIME|1|NULL|0", "dismissed|INTEGER|1|0|0",
        "created_at|DATETIME|1|" + now + "|0"}},
      {"deadlines",
       {"id|TEXT|0|NULL|1", "project_id|TEXT|1|NULL|0", "name|TEXT|1|NULL|0",
        "date|DATETIME|1|NULL|0", "description|TEXT|1|''|0", "done|INTEGER|1|0|0",
        "created_at|DATETIME|1|" + now + "|0"}},
      {"topics",
       {"id|TEXT|0|NULL|1", "project_id|TEXT|1|NULL|0", "name|TEXT|1|NULL|0",
        "description|TEXT|1|''|0", "nodes|TEXT|1|'[]'|0", "description_nodes|TEXT|1|'[]'|0",
        "created_at|DATETIME|1|" + now + "|0", "updated_at|DATETIME|1|" + now + "|0",
        "state|TEXT|1|'open'|0", "resolution|TEXT|1|''|0"}},
      {"topic_links",
       {"id|TEXT|0|NULL|1", "topic_id|TEXT|1|NULL|0", "resource_id|TEXT|1|NULL|0",
        "resource_type|TEXT|1|NULL|0", "resource_title|TEXT|1|''|0",
        "created_at|DATETIME|1|" + now + "|0"}},
      {"threads",
       {"id|TEXT|0|NULL|1", "topic_id|TEXT|1|NULL|0", "name|TEXT|1|''|0",
        "created_at|DATETIME|1|" + now + "|0"}},
      {"messages",
       {"id|TEXT|0|NULL|1", "thread_id|TEXT|1|NULL|0", "body|TEXT|1|''|0", "author|TEXT|0|NULL|0",
        "created_at|DATETIME|1|" + now + "|0"}},
      {"attachments",
       {"id|TEXT|0|NULL|1", "project_id|TEXT|1|NULL|0", "filename|TEXT|1|NULL|0",
        "mime_type|TEXT|1|NULL|0", "size|INTEGER|1|0|0", "sha256|TEXT|1|NULL|0",
        "data|BLOB|1|NULL|0", "created_at|DATETIME|1|" + now + "|0"}},
      {"attachment_refs",
       {"attachment_id|TEXT|1|NULL|1", "context_type|TEXT|1|NULL|2", "context_id|TEXT|1|NULL|3"}},
      {"activity_entries",
       {"id|TEXT|0|NULL|1", "kind|TEXT|1|NULL|0", "resource_id|TEXT|1|NULL|0",
        "project_id|TEXT|1|''|0", "snippet|TEXT|1|''|0", "created_at|DATETIME|1|" + now + "|0"}},
      {"statuses", {"id|TEXT|0|NULL|1", "name|TEXT|1|NULL|0"}},
      {"task_groups", {"id|TEXT|0|NULL|1", "name|TEXT|1|NULL|0"}},
      {"_migrations", {"name|TEXT|0|NULL|1", "applied_at|DATETIME|1|" + now + "|0"}},
  };
  for (const auto& [table, columns] : tables) {
    EXPECT_THAT(Columns(*db, table), ElementsAreArray(columns)) << table;
  }

  // Every foreign key of the schema, as table.from -> parent(to) on delete.
  EXPECT_THAT(Rows(*db,
                   "SELECT m.name || '.' || f.\"from\" || '->' || f.\"table\" || '(' || f.\"to\" "
                   "|| ') ' || f.on_delete FROM sqlite_master m, pragma_foreign_key_list(m.name) f "
                   "WHERE m.type = 'table' ORDER BY m.name, f.\"from\""),
              ElementsAre("actors.project_id->projects(id) CASCADE",
                          "attachment_refs.attachment_id->attachments(id) CASCADE",
                          "attachments.project_id->projects(id) CASCADE",
                          "deadlines.project_id->projects(id) CASCADE",
                          "meeting_notes.project_id->projects(id) CASCADE",
                          "messages.thread_id->threads(id) CASCADE",
                          "reminders.project_id->projects(id) CASCADE",
                          "threads.topic_id->topics(id) CASCADE",
                          "topic_links.topic_id->topics(id) CASCADE",
                          "topics.project_id->projects(id) CASCADE",
                          "wiki_pages.project_id->projects(id) CASCADE"));
  EXPECT_THAT(Scalar(*db, "SELECT sql FROM sqlite_master WHERE name = 'topic_links'"),
              HasSubstr("CHECK (resource_type IN ('wiki', 'meeting', 'actor', 'task', "
                        "'deadline'))"));
  EXPECT_EQ(Scalar(*db, "PRAGMA integrity_check"), "ok");
}

TEST(SqliteOpenTest, RecordedFilesAreNotRunAgain) {
  TempDir dir;
  const std::string path = dir.Join("data.db");
  // The returned pointer is a temporary that dies with this statement, so the test holds no handle
  // on the database when the second Open starts.
  ASSERT_TRUE(MustOpen(path, Migrations()));
  // Every recorded file now holds SQL that would fail: a second Open must not execute any.
  SchemaFiles broken;
  // The keys equal the recorded names and only the content differs. The second Open can succeed
  // only if a file is skipped by its name, without a look at whether its text has changed.
  for (const auto& name : AllSchemaFiles()) broken["migrations/" + name] = "THIS IS NOT SQL;";
  auto db = MustOpen(path, broken);
  ASSERT_TRUE(db);
  EXPECT_EQ(Scalar(*db, "SELECT COUNT(*) FROM _migrations"), "10");
}

// The runner has to look up each name on its own. If it merely continued after the highest
// recorded name, here 010, it would pass over 005 and the state column would never appear.
TEST(SqliteOpenTest, AMissingFileInTheMiddleIsAppliedAlone) {
  TempDir dir;
  const std::string path = dir.Join("data.db");
  {
    // The inner block releases this handle before the file is opened again. The count of "0" below
    // proves that the column really comes from 005, so the later "1" means something.
    auto db = MustOpen(path, Migrations({"001", "002", "003", "004", "006", "007", "008", "009", "010"}));
    ASSERT_TRUE(db);
    EXPECT_EQ(Scalar(*db, "SELECT COUNT(*) FROM pragma_table_info('topics') WHERE name = 'state'"),
              "0");
  }
  // Only 005 is real; the others would fail if they ran again.
  SchemaFiles files;
  for (const auto& name : AllSchemaFiles()) files["migrations/" + name] = "THIS IS NOT SQL;";
  // The order of the two loops matters: the real text of 005 must overwrite its broken entry, not
  // the reverse.
  for (const auto& [path_key, bytes] : Migrations({"005"})) files[path_key] = bytes;
  auto db = MustOpen(path, files);
  ASSERT_TRUE(db);
  EXPECT_EQ(Scalar(*db, "SELECT COUNT(*) FROM pragma_table_info('topics') WHERE name = 'state'"),
            "1");
  // Sorting by name hides that 005 was applied last; the check is that each name is recorded
  // exactly once.
  EXPECT_THAT(Rows(*db, "SELECT name FROM _migrations ORDER BY name"),
              ElementsAreArray(AllSchemaFiles()));
}

TEST(SqliteOpenTest, AFileFailingPartWayLeavesNothingBehind) {
  TempDir dir;
  const std::string path = dir.Join("data.db");
  SchemaFiles files = Migrations();
  // The name sorts after the ten real files. Its first statement succeeds and its second fails, so
  // the file breaks half way through instead of at once.
  files["migrations/011_extra.up.sql"] =
      "CREATE TABLE extra (x TEXT);\nINSERT INTO no_such_table VALUES (1);";
  auto failed = Open(path, files);
  ASSERT_FALSE(failed.has_value());
  // The message is built in layers: the "migrate" step, the file being applied, then SQLite's own
  // text. The cause checked below is the same error one layer down, without the "migrate: "
  // prefix.
  EXPECT_EQ(failed.error().message(),
            "migrate: apply migration 011_extra.up.sql: no such table: no_such_table");
  ASSERT_NE(failed.error().cause(), nullptr);
  EXPECT_THAT(failed.error().cause()->message(), StartsWith("apply migration 011_extra"));

  // The first statement of the failed file did not stay, and the file is not recorded, so a
  // corrected file runs in full on the next Open.
  files["migrations/011_extra.up.sql"] = "CREATE TABLE extra (x TEXT);";
  // Had the table from the failed attempt stayed, this CREATE TABLE would now fail because extra
  // already exists. Had the name been recorded, the file would be skipped and no table would be
  // found.
  auto db = MustOpen(path, files);
  ASSERT_TRUE(db);
  EXPECT_EQ(Scalar(*db, "SELECT COUNT(*) FROM _migrations"), "11");
  EXPECT_EQ(Scalar(*db, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'extra'"), "1");
}

TEST(SqliteOpenTest, FailuresNameTheirStep) {
  TempDir dir;
  // Not a database.
  {
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before Open reads it.
    std::ofstream(dir.Join("junk.db")) << "this is a text file, not a database, but long enough "
                                          "to hold a header of one hundred bytes or so ........";
    auto db = Open(dir.Join("junk.db"), Migrations());
    ASSERT_FALSE(db.has_value());
    // SQLite does not read a file's content when it opens it, so the bad header only comes to
    // light at the first statement, and the error carries the name of that step.
    EXPECT_EQ(db.error().message(), "pragma foreign_keys: file is not a database");
  }
  // The folder cannot be created: a file stands where it should be.
  {
    std::ofstream(dir.Join("plain")) << "x";
    auto db = Open(dir.Join("plain/sub/data.db"), Migrations());
    ASSERT_FALSE(db.has_value());
    // Only the prefix is compared, since the rest of the message is the reason for the failure and
    // not this program's wording.
    EXPECT_THAT(db.error().message(), StartsWith("create data dir: "));
  }
  // The path is a folder.
  {
    ASSERT_EQ(mkdir(dir.Join("folder.db").c_str(), 0700), 0);
    auto db = Open(dir.Join("folder.db"), Migrations());
    ASSERT_FALSE(db.has_value());
    EXPECT_THAT(db.error().message(), StartsWith("pragma foreign_keys: "));
  }
  // No schema folder among the files.
  {
    // The map is not empty, but none of its keys starts with "migrations/", which Open reports as
    // a missing folder instead of creating a database without tables.
    auto db = Open(dir.Join("none.db"), SchemaFiles{{"frontend/dist/index.html", "<html>"}});
    ASSERT_FALSE(db.has_value());
    EXPECT_EQ(db.error().message(), "migrate: open migrations: file does not exist");
  }
  // A schema file that is not valid SQL.
  {
    // With 001 valid, the error must name 002_bad as the culprit, which shows that the message
    // follows the file being applied and not the first one.
    SchemaFiles files = Migrations({"001"});
    files["migrations/002_bad.up.sql"] = "CREATE TABLE (;";
    auto db = Open(dir.Join("bad.db"), files);
    ASSERT_FALSE(db.has_value());
    EXPECT_EQ(db.error().message(),
              "migrate: apply migration 002_bad.up.sql: near \"(\": syntax error");
  }
}

TEST(SqliteOpenTest, EmptyPathUsesTheDefaultDataFolder) {
  TempDir dir;
  const char* old = std::getenv("XDG_DATA_HOME");
  // The value is copied because a later setenv may invalidate the pointer that getenv returned.
  // From here on, old only tells whether the variable was set at all.
  std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", dir.Join("xdg").c_str(), 1);
  auto db = Open("", Migrations());
  // The variable is restored before the first ASSERT. A failed ASSERT leaves the test at once, and
  // later tests in the same process would then inherit a path into this test's temporary folder.
  if (old) {
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
  ASSERT_TRUE(db.has_value()) << db.error().message();
  EXPECT_EQ((*db)->path(), dir.Join("xdg/larkhaven/data.db"));
  struct stat info {};
  ASSERT_EQ(stat(dir.Join("xdg/larkhaven").c_str(), &info), 0);
  // The mask strips the file type bits, leaving the permissions: the folder that Open creates is
  // open to its owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(dir.Join("xdg/larkhaven/data.db").c_str(), &info), 0);
}

// The program's file is an ordinary SQLite database: the stock shell reads it.
TEST(SqliteOpenTest, TheSqliteShellReadsTheFile) {
  TempDir dir;
  const std::string path = dir.Join("data.db");
  FakeClock clock;
  {
    // The block ends the lives of the database pointer and the stores before the shell runs, so
    // the shell reads what was left on disk.
    auto db = MustOpen(path, Migrations());
    ASSERT_TRUE(db);
    auto stores = storage::sqlite::NewStores(db, clock);
    storage::Project p;
    p.name = "Shell visible";
    ASSERT_TRUE(stores.Projects->Create(Context::background(), p).has_value());
  }
  // Collects standard output only; error output and the exit code are not looked at. When the
  // command cannot run, the result is empty and the comparisons below fail, so this test needs the
  // shell at /usr/bin/sqlite3.
  auto run = [](const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    pclose(pipe);
    return out;
  };
  std::string schema = run("/usr/bin/sqlite3 '" + path + "' .schema");
  // The shell prints IF NOT EXISTS for tables whose name is quoted in the stored statement, which
  // is why tasks and reminders are expected in a different form from the rest.
  for (const char* table :
       {"CREATE TABLE projects", "CREATE TABLE wiki_pages", "CREATE TABLE meeting_notes",
        "CREATE TABLE actors", "CREATE TABLE IF NOT EXISTS \"tasks\"",
        "CREATE TABLE IF NOT EXISTS \"reminders\"", "CREATE TABLE deadlines", "CREATE TABLE topics",
        "CREATE TABLE topic_links", "CREATE TABLE threads", "CREATE TABLE messages",
        "CREATE TABLE attachments", "CREATE TABLE attachment_refs", "CREATE TABLE activity_entries",
        "CREATE TABLE statuses", "CREATE TABLE task_groups", "CREATE TABLE _migrations",
        "CREATE INDEX idx_actors_project"}) {
    EXPECT_THAT(schema, HasSubstr(table));
  }
  EXPECT_EQ(run("/usr/bin/sqlite3 '" + path + "' 'SELECT name FROM projects'"), "Shell visible\n");
  EXPECT_EQ(run("/usr/bin/sqlite3 '" + path + "' 'PRAGMA integrity_check'"), "ok\n");
}

}  // namespace
}  // namespace lh::testing
