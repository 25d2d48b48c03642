// How records are encoded in columns (time forms, JSON in text, NULLs), and how damaged or
// foreign column values read back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "storage/sqlite/sqlite.h"
#include "storage/sqlite_helpers.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace lh::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using namespace lh::storage;

// Opens a migrated database in a temporary folder and builds the stores on the same connection.
// Tests can thus write through a repository and look at the raw column, or put a raw value into a
// column and read it through a repository. The fixed clock makes the stored time texts
// predictable.
class SqliteColumnsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto db = sqlite::Open(dir_.Join("data.db"), Migrations());
    ASSERT_TRUE(db.has_value()) << db.error().message();
    db_ = *db;
    s_ = sqlite::NewStores(db_, clock_);
    // The records below name p1 as their project. Its own row also serves the tests of times and
    // node lists.
    Project p;
    p.id = "p1";
    p.name = "P";
    ASSERT_TRUE(s_.Projects->Create(ctx_, p).has_value());
  }

  // Members are destroyed in reverse order, so the stores and the database handle are released
  // before the clock and the folder they depend on.
  TempDir dir_;
  // 2025-03-04 09:15:02.5 in a +01:00 zone.
  FakeClock clock_{Time::FromCivil(2025, 3, 4, 9, 15, 2, 500000000, 3600, "CET")};
  std::shared_ptr<sqlite::Database> db_;
  Stores s_;
  const Context ctx_ = Context::background();
};

TEST_F(SqliteColumnsTest, TimesAreWrittenZonedOrUtcPerColumn) {
  EXPECT_THAT(Rows(*db_, "SELECT created_at, updated_at FROM projects"),
              ElementsAre("2025-03-04 09:15:02.5 +0100 CET|2025-03-04 09:15:02.5 +0100 CET"));

  // Actors use the other form: 09:15:02.5 at +01:00 becomes 08:15:02Z, moved to UTC and cut to
  // whole seconds.
  Actor a;
  a.project_id = "p1";
  ASSERT_TRUE(s_.Actors->Create(ctx_, a).has_value());
  EXPECT_THAT(Rows(*db_, "SELECT created_at, updated_at FROM actors"),
              ElementsAre("2025-03-04T08:15:02Z|2025-03-04T08:15:02Z"));

  Reminder r;
  // The offset of -18000 seconds is five hours behind UTC, so 07:00 is stored as 12:00Z, and the
  // 999 nanoseconds are dropped.
  r.trigger_at = Time::FromCivil(2025, 3, 5, 7, 0, 0, 999, -18000, "EST");
  ASSERT_TRUE(s_.Reminders->Create(ctx_, r).has_value());
  EXPECT_THAT(Rows(*db_, "SELECT trigger_at, created_at FROM reminders"),
              ElementsAre("2025-03-05T12:00:00Z|2025-03-04T08:15:02Z"));

  Task t;
  // The zoned form keeps the fraction without trailing zeros: 120000000 nanoseconds become ".12".
  // The unset done_at is stored as NULL.
  t.started_at = Time::FromCivil(2025, 1, 2, 3, 4, 5, 120000000, 0, "UTC");
  ASSERT_TRUE(s_.Tasks->Create(ctx_, t).has_value());
  EXPECT_THAT(Rows(*db_, "SELECT started_at, done_at FROM tasks"),
              ElementsAre("2025-01-02 03:04:05.12 +0000 UTC|NULL"));

  // A topic's update time turns to UTC text when the description is saved.
  Topic topic;
  topic.project_id = "p1";
  ASSERT_TRUE(s_.Topics->Create(ctx_, topic).has_value());
  EXPECT_EQ(Scalar(*db_, "SELECT updated_at FROM topics"), "2025-03-04 09:15:02.5 +0100 CET");
  ASSERT_TRUE(s_.Topics->SaveDescriptionNodes(ctx_, topic.id, "{}").has_value());
  EXPECT_EQ(Scalar(*db_, "SELECT updated_at FROM topics"), "2025-03-04T08:15:02Z");

  // Zoned text keeps the zone on the way back.
  auto got = s_.Projects->GetByID(ctx_, "p1");
  ASSERT_TRUE(got.has_value());
  // Equality of times compares instants and ignores the zone, so the offset and the zone name need
  // checks of their own.
  EXPECT_EQ(got->created_at, clock_.Now());
  EXPECT_EQ(got->created_at.offset_seconds(), 3600);
  EXPECT_EQ(got->created_at.zone(), "CET");
}

TEST_F(SqliteColumnsTest, JsonColumnsAndNullableTexts) {
  Task t;
  t.title = "plain";
  ASSERT_TRUE(s_.Tasks->Create(ctx_, t).has_value());
  Task rich;
  rich.project_ids = {"p1", "p<2>"};
  rich.deadline_id = "";  // an empty text stays an empty text, not NULL
  rich.attributes = Json::object();
  ASSERT_TRUE(s_.Tasks->Create(ctx_, rich).has_value());
  // Descending titles put "plain" before the untitled task. In the joined rows NULL is spelled
  // out, so the two bars with nothing between them stand for an empty deadline_id.
  EXPECT_THAT(Rows(*db_,
                   "SELECT project_ids, deadline_id, attributes, nodes FROM tasks "
                   "ORDER BY title DESC"),
              ElementsAre(R"([]|NULL|null|[])", R"(["p1","p\u003c2\u003e"]||{}|[])"));

  auto plain = s_.Tasks->GetByID(ctx_, t.id);
  ASSERT_TRUE(plain.has_value());
  // Attributes that were never set are stored as the JSON text null and stay distinct from an
  // empty object, which is stored as {}.
  EXPECT_TRUE(plain->attributes.is_null());
  EXPECT_FALSE(plain->deadline_id.has_value());
  auto got = s_.Tasks->GetByID(ctx_, rich.id);
  ASSERT_TRUE(got.has_value());
  // The optional must hold an empty string here, whereas the plain task's deadline_id holds no
  // value at all.
  EXPECT_EQ(got->deadline_id, "");
  EXPECT_EQ(got->attributes, Json::object());
  EXPECT_THAT(got->project_ids, ElementsAre("p1", "p<2>"));

  // Description documents: absent or empty is stored as '[]' and reads back as none.
  Topic topic;
  topic.project_id = "p1";
  ASSERT_TRUE(s_.Topics->Create(ctx_, topic).has_value());
  EXPECT_EQ(Scalar(*db_, "SELECT description_nodes FROM topics"), "[]");
  ASSERT_TRUE(s_.Topics->SaveDescriptionNodes(ctx_, topic.id, "").has_value());
  EXPECT_EQ(Scalar(*db_, "SELECT description_nodes FROM topics"), "[]");
  EXPECT_EQ(s_.Topics->GetByID(ctx_, topic.id)->description_nodes, "");
  ASSERT_TRUE(
      s_.Topics->SaveDescriptionNodes(ctx_, topic.id, R"({"type":"doc", "x": [1,2]})").has_value());
  // The text comes back exactly as saved, spaces included, unlike in the JSON back end, which
  // writes the document anew.
  EXPECT_EQ(s_.Topics->GetByID(ctx_, topic.id)->description_nodes, R"({"type":"doc", "x": [1,2]})");
  MustExec(*db_, "UPDATE topics SET description_nodes = ''");
  EXPECT_EQ(s_.Topics->GetByID(ctx_, topic.id)->description_nodes, "");
}

TEST_F(SqliteColumnsTest, StoredTimeFormsReadAsTheSameInstant) {
  const Time want = Time::FromCivil(2025, 3, 4, 10, 0, 0, 0, 0, "UTC");
  MeetingNote m;
  m.id = "m1";
  m.project_id = "p1";
  ASSERT_TRUE(s_.Meetings->Create(ctx_, m).has_value());
  // Each text means 10:00 UTC: 11:00 at +0100 and 07:00 at -0300 both give 10:00, text without a
  // zone counts as UTC, and the trailing "m=+5.000000000" is ignored.
  for (const char* stored :
       {"2025-03-04T10:00:00Z", "2025-03-04 10:00:00", "2025-03-04 11:00:00 +0100 CET",
        "2025-03-04 11:00:00 +0100 CET m=+5.000000000", "2025-03-04T11:00:00+01:00",
        "2025-03-04 10:00", "2025-03-04 07:00:00 -0300 -03"}) {
    MustExecWith(*db_, "UPDATE meeting_notes SET date = ? WHERE id = 'm1'", stored);
    auto got = s_.Meetings->GetByID(ctx_, "m1");
    ASSERT_TRUE(got.has_value()) << stored << ": " << got.error().message();
    EXPECT_EQ(got->date, want) << stored;
  }
  // A bare date reads as midnight UTC, which is ten hours before the wanted 10:00.
  MustExec(*db_, "UPDATE meeting_notes SET date = '2025-03-04'");
  EXPECT_EQ(s_.Meetings->GetByID(ctx_, "m1")->date, want.AddSeconds(-10 * 3600));
}

TEST_F(SqliteColumnsTest, DamagedValuesFailTheirRowWithAClearError) {
  Task t;
  t.id = "t1";
  ASSERT_TRUE(s_.Tasks->Create(ctx_, t).has_value());

  // A time that fits no form fails the row, and a list holding that row as a whole.
  MustExec(*db_, "UPDATE projects SET created_at = 'yesterday-ish'");
  auto bad_time = s_.Projects->GetByID(ctx_, "p1");
  ASSERT_FALSE(bad_time.has_value());
  // Besides the code, the message must name the column and quote the value, so that a damaged row
  // can be found.
  EXPECT_EQ(bad_time.error().code(), ErrorCode::kParse);
  EXPECT_THAT(bad_time.error().message(), HasSubstr("created_at"));
  EXPECT_THAT(bad_time.error().message(), HasSubstr("yesterday-ish"));
  EXPECT_FALSE(s_.Projects->List(ctx_).has_value());
  // The time is repaired first, so that the failures that follow can only come from the nodes
  // column.
  MustExec(*db_, "UPDATE projects SET created_at = '2025-01-01 00:00:00'");

  // A node list that is not JSON fails the read that needs it; lists leave it unread.
  MustExec(*db_, "UPDATE projects SET nodes = '[{\"id\": '");
  auto bad_nodes = s_.Projects->GetByID(ctx_, "p1");
  ASSERT_FALSE(bad_nodes.has_value());
  EXPECT_EQ(bad_nodes.error().code(), ErrorCode::kParse);
  EXPECT_THAT(bad_nodes.error().message(), HasSubstr("nodes"));
  EXPECT_TRUE(s_.Projects->List(ctx_).has_value());
  // These are valid JSON of the wrong shape: an object, an array holding a number, and a string.
  // They fail just like broken text.
  for (const char* not_nodes : {"{}", "[1]", "\"x\""}) {
    MustExecWith(*db_, "UPDATE projects SET nodes = ?", not_nodes);
    EXPECT_FALSE(s_.Projects->GetByID(ctx_, "p1").has_value()) << not_nodes;
  }
  // An empty text is not damage; it reads as no nodes.
  MustExec(*db_, "UPDATE projects SET nodes = ''");
  EXPECT_THAT(s_.Projects->GetByID(ctx_, "p1")->nodes, IsEmpty());

  // Project ids must parse, in lists too.
  MustExec(*db_, "UPDATE tasks SET project_ids = 'p1,p2'");
  // ListByProject has to fail as well, even though the damaged text contains "p1": a row that
  // cannot be parsed must not be silently matched or skipped.
  EXPECT_FALSE(s_.Tasks->GetByID(ctx_, "t1").has_value());
  EXPECT_FALSE(s_.Tasks->ListAll(ctx_).has_value());
  EXPECT_FALSE(s_.Tasks->ListByProject(ctx_, "p1").has_value());
  MustExec(*db_, "UPDATE tasks SET project_ids = '[1]'");
  EXPECT_FALSE(s_.Tasks->ListAll(ctx_).has_value());
}

// Project id lists: every JSON spelling of an array of strings reads back, anything else fails.
TEST_F(SqliteColumnsTest, ProjectIdListsReadEveryJsonSpelling) {
  Task t;
  t.id = "t1";
  ASSERT_TRUE(s_.Tasks->Create(ctx_, t).has_value());
  using Ids = std::vector<std::string>;
  // Each case pairs the stored text with the ids expected from it; nullopt means the read must
  // fail. The failing ones include a trailing comma, a missing bracket, text after the array, a
  // missing comma, a number, an object and a byte that is not UTF-8.
  const std::vector<std::pair<std::string, std::optional<Ids>>> cases = {
      {"[]", Ids{}},
      {"", Ids{}},
      {"null", Ids{}},
      {R"(["a","b"])", Ids{"a", "b"}},
      {" [ \"a\" ,\n\"b\" ] ", Ids{"a", "b"}},
      {R"(["p\u003c2\u003e","q\"r"])", Ids{"p<2>", "q\"r"}},
      {"[\"caf\xc3\xa9\"]", Ids{"caf\xc3\xa9"}},
      {R"([""])", Ids{""}},
      {R"(["a",])", std::nullopt},
      {R"(["a")", std::nullopt},
      {R"(["a"] x)", std::nullopt},
      {R"(["a" "b"])", std::nullopt},
      {R"([1])", std::nullopt},
      {R"({"a":1})", std::nullopt},
      {"[\"bad\xff\"]", std::nullopt},
  };
  for (const auto& [stored, want] : cases) {
    // There is no WHERE clause because t1 is the only task in the table.
    MustExecWith(*db_, "UPDATE tasks SET project_ids = ?", stored);
    auto got = s_.Tasks->GetByID(ctx_, "t1");
    if (want) {
      ASSERT_TRUE(got.has_value()) << stored << ": " << got.error().message();
      EXPECT_EQ(got->project_ids, *want) << stored;
    } else {
      ASSERT_FALSE(got.has_value()) << stored;
      // Each refusal must be a parse error that names the column, not an empty list that would
      // quietly detach the task from its projects.
      EXPECT_EQ(got.error().code(), ErrorCode::kParse) << stored;
      EXPECT_THAT(got.error().message(), HasSubstr("project_ids")) << stored;
    }
  }
}

TEST_F(SqliteColumnsTest, AttributesThatDoNotParseReadAsAnEmptyMap) {
  Actor a;
  a.id = "a1";
  a.project_id = "p1";
  a.attributes = Json{{"role", "lead"}};
  ASSERT_TRUE(s_.Actors->Create(ctx_, a).has_value());
  Task t;
  t.id = "t1";
  ASSERT_TRUE(s_.Tasks->Create(ctx_, t).has_value());

  // Attributes are read leniently, in contrast to node lists and project ids. The text null stays
  // null, an object is read as it is, and anything else, such as [1], 42 or broken text, becomes
  // an empty object without an error.
  const std::vector<std::pair<std::string, Json>> cases = {
      {"null", Json()},
      {"[1]", Json::object()},
      {"{broken", Json::object()},
      {"", Json::object()},
      {"42", Json::object()},
      {R"({"a":{"b":[1,2]}})", Json{{"a", {{"b", {1, 2}}}}}},
  };
  for (const auto& [stored, want] : cases) {
    // Actors and tasks get the same text, so both must follow the same rule.
    for (const char* sql :
         {"UPDATE actors SET attributes = ?", "UPDATE tasks SET attributes = ?"}) {
      MustExecWith(*db_, sql, stored);
    }
    auto actor = s_.Actors->GetByID(ctx_, "a1");
    ASSERT_TRUE(actor.has_value()) << stored;
    EXPECT_EQ(actor->attributes, want) << stored;
    // The list is checked too, since it must treat the column as GetByID does.
    auto actors = s_.Actors->ListByProject(ctx_, "p1");
    ASSERT_TRUE(actors.has_value()) << stored;
    EXPECT_EQ((*actors)[0].attributes, want) << stored;
    auto task = s_.Tasks->GetByID(ctx_, "t1");
    ASSERT_TRUE(task.has_value()) << stored;
    EXPECT_EQ(task->attributes, want) << stored;
  }
}

}  // namespace
}  // namespace lh::testing
