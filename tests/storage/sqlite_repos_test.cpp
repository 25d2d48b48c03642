// Behaviour of the SQLite repositories that differs from the JSON back end, and their orders.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <stop_token>
#include <thread>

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

// Gives each test a new database file with the full schema, the stores on top of it and a clock
// that moves only when the test sets it. Tests act through s_ and use db_ for raw SQL on the same
// database, to plant rows or to count what is left. Times written by the stores come from clock_,
// so a test sets the clock before the call whose timestamp it checks.
class SqliteReposTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests use db_ and s_ without
  // checking them again.
  void SetUp() override {
    auto db = sqlite::Open(dir_.Join("data.db"), Migrations());
    ASSERT_TRUE(db.has_value()) << db.error().message();
    db_ = *db;
    s_ = sqlite::NewStores(db_, clock_);
  }

  // Midnight UTC by default, in March 2024: T(20) is 20 March 2024, 00:00. Days must stay within 1
  // to 31.
  static Time T(int day, int hour = 0) {
    return Time::FromCivil(2024, 3, day, hour, 0, 0, 0, 0, "UTC");
  }

  // The id doubles as the name. Creation uses the current clock_ time, so set the clock first when
  // the order or the timestamp matters. A failure is recorded but does not stop the caller, as a
  // function with a return value cannot use ASSERT.
  Project MakeProject(const std::string& id) {
    Project p;
    p.id = id;
    p.name = id;
    EXPECT_TRUE(s_.Projects->Create(ctx_, p).has_value());
    return p;
  }
  // The project must already be stored, or the foreign key rejects the topic.
  Topic MakeTopic(const std::string& id, const std::string& project_id) {
    Topic t;
    t.id = id;
    t.project_id = project_id;
    t.name = id;
    EXPECT_TRUE(s_.Topics->Create(ctx_, t).has_value());
    return t;
  }
  // Returns the number as text, so compare it with "0" and not 0. The table name is pasted into
  // the SQL and must be a fixed one.
  std::string Count(const std::string& table) {
    return Scalar(*db_, "SELECT COUNT(*) FROM " + table);
  }
  // The ASSERT leaves only this helper, not the calling test, which carries on with its next
  // check; what tells the failures apart in the output.
  void ExpectForeignKeyError(const lh::Status& st, const char* what) {
    ASSERT_FALSE(st.has_value()) << what;
    EXPECT_EQ(st.error().code(), ErrorCode::kDb) << what;
    EXPECT_EQ(st.error().message(), "FOREIGN KEY constraint failed") << what;
  }
  void ExpectDatabaseClean() {
    EXPECT_EQ(Scalar(*db_, "PRAGMA integrity_check"), "ok");
    EXPECT_THAT(Rows(*db_, "PRAGMA foreign_key_check"), IsEmpty());
  }

  // Members are destroyed in reverse order, so the stores and the database handle go before the
  // clock and the temporary folder they work with. Keep dir_ first and s_ after db_ and clock_.
  TempDir dir_;
  FakeClock clock_{T(1)};
  std::shared_ptr<sqlite::Database> db_;
  Stores s_;
  const Context ctx_ = Context::background();
};

TEST_F(SqliteReposTest, ProjectDeleteCascadesUpdateWritesThreeColumnsUnknownDeleteSucceeds) {
  EXPECT_TRUE(s_.Projects->Delete(ctx_, "nope").has_value());

  Project p = MakeProject("p1");
  // The second project is the control: its reminder must outlive the deletion of p1.
  MakeProject("p2");
  WikiPage w;
  w.project_id = "p1";
  ASSERT_TRUE(s_.Wiki->Create(ctx_, w).has_value());
  MeetingNote m;
  m.project_id = "p1";
  ASSERT_TRUE(s_.Meetings->Create(ctx_, m).has_value());
  Actor a;
  a.project_id = "p1";
  ASSERT_TRUE(s_.Actors->Create(ctx_, a).has_value());
  Deadline d;
  d.project_id = "p1";
  ASSERT_TRUE(s_.Deadlines->Create(ctx_, d).has_value());
  MakeTopic("t1", "p1");
  ASSERT_TRUE(s_.Topics->AddLink(ctx_, {"", "t1", "r", "wiki", "R"}).has_value());
  Thread th;
  th.topic_id = "t1";
  ASSERT_TRUE(s_.Threads->Create(ctx_, th).has_value());
  Message msg;
  // Create writes the generated id back into the record passed to it, so th.id is filled by now.
  // An empty id here would fail the foreign key.
  msg.thread_id = th.id;
  ASSERT_TRUE(s_.Messages->Create(ctx_, msg).has_value());
  Reminder mine, other, loose;
  mine.project_id = "p1";
  other.project_id = "p2";
  // The loop goes through pointers so that the generated ids land in the three named variables,
  // two of which are compared at the end. The reminder loose has no project at all, which the
  // nullable project_id column allows.
  for (Reminder* r : {&mine, &other, &loose}) {
    ASSERT_TRUE(s_.Reminders->Create(ctx_, *r).has_value());
  }
  MustExec(*db_,
           "INSERT INTO attachments (id, project_id, filename, mime_type, sha256, data) "
           "VALUES ('att', 'p1', 'f.txt', 'text/plain', 'x', X'00')");
  // The reference hangs two levels below the project: deleting the project removes the attachment,
  // and that in turn removes this row. The context id 'w' need not exist, as only attachment_id
  // has a foreign key.
  MustExec(*db_, "INSERT INTO attachment_refs VALUES ('att', 'wiki', 'w')");
  Task task;
  // A task keeps its project ids as a JSON list in a text column, with no foreign key, so the
  // deletion of p1 must leave the task in place.
  task.project_ids = {"p1"};
  ASSERT_TRUE(s_.Tasks->Create(ctx_, task).has_value());

  // Update writes name, image and deadline only: nodes and creation time stay as stored.
  clock_.Set(T(2));
  Project change;
  // The added node and the creation time of T(20) are bait: if Update wrote them, the checks for
  // empty nodes and for T(1) would fail. Only updated_at follows the clock, to T(2).
  change.id = "p1";
  change.name = "renamed";
  change.nodes.resize(1);
  change.created_at = T(20);
  ASSERT_TRUE(s_.Projects->Update(ctx_, change).has_value());
  auto got = s_.Projects->GetByID(ctx_, "p1");
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->name, "renamed");
  EXPECT_THAT(got->nodes, IsEmpty());
  EXPECT_EQ(got->created_at, T(1));
  EXPECT_EQ(got->updated_at, T(2));

  ASSERT_TRUE(s_.Projects->Delete(ctx_, p.id).has_value());
  // Some of these rows go through a chain and not directly: a message disappears because its
  // thread does, the thread because its topic does, and the topic because the project does.
  for (const char* table :
       {"wiki_pages", "meeting_notes", "actors", "deadlines", "topics", "topic_links", "threads",
        "messages", "attachments", "attachment_refs"}) {
    EXPECT_EQ(Count(table), "0") << table;
  }
  auto reminders = s_.Reminders->ListAll(ctx_);
  ASSERT_TRUE(reminders.has_value());
  std::vector<std::string> left;
  for (const auto& r : *reminders) left.push_back(r.id);
  // The order is left open because these reminders share the same trigger time and have generated
  // ids.
  EXPECT_THAT(left, ::testing::UnorderedElementsAre(other.id, loose.id));
  EXPECT_TRUE(s_.Tasks->GetByID(ctx_, task.id).has_value());
  ExpectDatabaseClean();
}

TEST_F(SqliteReposTest, ProjectPurgeReturnsTheDatabaseError) {
  MakeProject("p1");
  std::stop_source stop;
  // The stop is requested before the call, so the delete is interrupted without any dependence on
  // timing. The count afterwards runs with a background context of its own and finds the project
  // still there.
  stop.request_stop();
  auto st = s_.Projects->Purge(Context::WithStop(stop.get_token()));
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "interrupted");
  EXPECT_EQ(Count("projects"), "1");
}

// Wiki pages, meeting notes and actors share one Differs line: delete of an unknown id succeeds,
// Update matches on id alone and never moves the record, and Create needs the project.
TEST_F(SqliteReposTest, ProjectRecordsNeedTheirProjectAndNeverMove) {
  MakeProject("p1");
  MakeProject("p2");
  EXPECT_TRUE(s_.Wiki->Delete(ctx_, "nope").has_value());
  EXPECT_TRUE(s_.Meetings->Delete(ctx_, "nope").has_value());
  EXPECT_TRUE(s_.Actors->Delete(ctx_, "nope").has_value());

  WikiPage orphan_page;
  orphan_page.project_id = "missing";
  // The foreign key does the checking here, so the caller sees SQLite's constraint error and not a
  // "not found" error for the project.
  ExpectForeignKeyError(s_.Wiki->Create(ctx_, orphan_page), "wiki");
  MeetingNote orphan_note;
  orphan_note.project_id = "missing";
  ExpectForeignKeyError(s_.Meetings->Create(ctx_, orphan_note), "meeting");
  Actor orphan_actor;
  orphan_actor.project_id = "missing";
  ExpectForeignKeyError(s_.Actors->Create(ctx_, orphan_actor), "actor");

  WikiPage w;
  w.project_id = "p1";
  ASSERT_TRUE(s_.Wiki->Create(ctx_, w).has_value());
  w.project_id = "p2";
  // The title changes together with the project id. Seeing the new title with the old project
  // proves that Update reached the row and left project_id out, and did not just ignore the call.
  w.title = "moved?";
  ASSERT_TRUE(s_.Wiki->Update(ctx_, w).has_value());
  EXPECT_EQ(s_.Wiki->GetByID(ctx_, w.id)->project_id, "p1");
  EXPECT_EQ(s_.Wiki->GetByID(ctx_, w.id)->title, "moved?");

  MeetingNote m;
  m.project_id = "p1";
  ASSERT_TRUE(s_.Meetings->Create(ctx_, m).has_value());
  m.project_id = "p2";
  ASSERT_TRUE(s_.Meetings->Update(ctx_, m).has_value());
  EXPECT_EQ(s_.Meetings->GetByID(ctx_, m.id)->project_id, "p1");

  Actor a;
  a.project_id = "p1";
  ASSERT_TRUE(s_.Actors->Create(ctx_, a).has_value());
  a.project_id = "p2";
  ASSERT_TRUE(s_.Actors->Update(ctx_, a).has_value());
  EXPECT_EQ(s_.Actors->GetByID(ctx_, a.id)->project_id, "p1");

  // Delete of an unknown id succeeds while Update of it is not found.
  WikiPage ghost;
  ghost.id = "nope";
  // An update that matches no row is reported, while a delete that matches none counts as done,
  // since the record is absent either way.
  EXPECT_TRUE(is_not_found(s_.Wiki->Update(ctx_, ghost).error()));
}

TEST_F(SqliteReposTest, DeadlineUpdateNeverMovesItAndUnknownDeleteSucceeds) {
  MakeProject("p1");
  MakeProject("p2");
  EXPECT_TRUE(s_.Deadlines->Delete(ctx_, "nope").has_value());
  Deadline d;
  d.project_id = "p1";
  d.name = "ship";
  ASSERT_TRUE(s_.Deadlines->Create(ctx_, d).has_value());
  // Both fields change in one call, but only the name may reach the row; the deadline stays with
  // p1.
  d.project_id = "p2";
  d.name = "ship later";
  ASSERT_TRUE(s_.Deadlines->Update(ctx_, d).has_value());
  auto got = s_.Deadlines->GetByID(ctx_, d.id);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->project_id, "p1");
  EXPECT_EQ(got->name, "ship later");
}

TEST_F(SqliteReposTest, TopicDiffers) {
  MakeProject("p1");
  MakeProject("p2");
  EXPECT_TRUE(s_.Topics->Delete(ctx_, "nope").has_value());

  // Create fills an empty state with "open", in the row and in the passed record.
  Topic t;
  t.project_id = "p1";
  ASSERT_TRUE(s_.Topics->Create(ctx_, t).has_value());
  EXPECT_EQ(t.state, "open");
  EXPECT_EQ(s_.Topics->GetByID(ctx_, t.id)->state, "open");

  // Links: the topic's updated time stays; unknown topics fail the foreign key on add and are
  // no error on remove; only the five resource types pass the check.
  clock_.Set(T(3));
  ASSERT_TRUE(s_.Topics->AddLink(ctx_, {"l1", t.id, "r1", "task", "Task"}).has_value());
  // The document is passed as raw JSON text and must come back character for character, as the
  // comparison further down shows.
  ASSERT_TRUE(s_.Topics->SaveDescriptionNodes(ctx_, t.id, R"({"type":"doc"})").has_value());
  // The link l1 exists but belongs to another topic. The call reports success yet must not remove
  // it, which the count of five links below confirms.
  EXPECT_TRUE(s_.Topics->RemoveLink(ctx_, "unknown-topic", "l1").has_value());
  ExpectForeignKeyError(s_.Topics->AddLink(ctx_, {"", "unknown-topic", "r", "wiki", ""}), "link");
  auto bad_type = s_.Topics->AddLink(ctx_, {"", t.id, "r", "topic", ""});
  ASSERT_FALSE(bad_type.has_value());
  EXPECT_THAT(bad_type.error().message(), HasSubstr("CHECK constraint failed"));
  // These four types and the "task" of l1 make up the five that the CHECK allows. Each call passes
  // an empty id and still succeeds, so AddLink has to generate one: a second stored empty id would
  // break the primary key.
  for (const char* type : {"wiki", "meeting", "actor", "deadline"}) {
    EXPECT_TRUE(s_.Topics->AddLink(ctx_, {"", t.id, "r", type, ""}).has_value()) << type;
  }
  auto full = s_.Topics->GetByID(ctx_, t.id);
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->links.size(), 5u);
  EXPECT_EQ(full->description_nodes, R"({"type":"doc"})");

  // Lists carry neither links nor description documents.
  auto list = s_.Topics->ListByProject(ctx_, "p1");
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 1u);
  EXPECT_THAT((*list)[0].links, IsEmpty());
  EXPECT_EQ((*list)[0].description_nodes, "");

  // Update matches on id alone.
  t.project_id = "p2";
  ASSERT_TRUE(s_.Topics->Update(ctx_, t).has_value());
  EXPECT_EQ(s_.Topics->GetByID(ctx_, t.id)->project_id, "p1");

  // Delete takes links, threads and their messages along.
  Thread th;
  th.topic_id = t.id;
  ASSERT_TRUE(s_.Threads->Create(ctx_, th).has_value());
  Message msg;
  msg.thread_id = th.id;
  ASSERT_TRUE(s_.Messages->Create(ctx_, msg).has_value());
  ASSERT_TRUE(s_.Topics->Delete(ctx_, t.id).has_value());
  EXPECT_EQ(Count("topic_links"), "0");
  EXPECT_EQ(Count("threads"), "0");
  EXPECT_EQ(Count("messages"), "0");
  ExpectDatabaseClean();
}

TEST_F(SqliteReposTest, AddLinkTouchesNoUpdateTime) {
  MakeProject("p1");
  Topic t = MakeTopic("t1", "p1");
  clock_.Set(T(9));
  ASSERT_TRUE(s_.Topics->AddLink(ctx_, {"l1", "t1", "r", "wiki", ""}).has_value());
  ASSERT_TRUE(s_.Topics->RemoveLink(ctx_, "t1", "l1").has_value());
  // The topic was made at T(1) and both link calls ran at T(9), so an update time touched by
  // either of them would show.
  EXPECT_EQ(s_.Topics->GetByID(ctx_, "t1")->updated_at, T(1));
}

TEST_F(SqliteReposTest, ThreadAndMessageDiffers) {
  MakeProject("p1");
  MakeTopic("t1", "p1");
  Thread orphan;
  orphan.topic_id = "missing";
  ExpectForeignKeyError(s_.Threads->Create(ctx_, orphan), "thread");
  Message orphan_msg;
  orphan_msg.thread_id = "missing";
  ExpectForeignKeyError(s_.Messages->Create(ctx_, orphan_msg), "message");
  // Renaming an unknown thread succeeds, unlike renaming an unknown status or task group, which is
  // reported as not found.
  EXPECT_TRUE(s_.Threads->Rename(ctx_, "nope", "x").has_value());
  EXPECT_TRUE(s_.Threads->Delete(ctx_, "nope").has_value());
  EXPECT_TRUE(s_.Messages->Delete(ctx_, "nope").has_value());

  Thread a, b;
  a.topic_id = b.topic_id = "t1";
  ASSERT_TRUE(s_.Threads->Create(ctx_, a).has_value());
  ASSERT_TRUE(s_.Threads->Create(ctx_, b).has_value());
  // Thread a gets two messages and b gets one. Deleting a must therefore leave exactly one
  // message, and DeleteByTopic then clears b together with the last.
  for (const Thread* th : {&a, &a, &b}) {
    Message m;
    m.thread_id = th->id;
    ASSERT_TRUE(s_.Messages->Create(ctx_, m).has_value());
  }
  // Deleting threads removes their messages.
  ASSERT_TRUE(s_.Threads->Delete(ctx_, a.id).has_value());
  EXPECT_EQ(Count("messages"), "1");
  ASSERT_TRUE(s_.Threads->DeleteByTopic(ctx_, "t1").has_value());
  EXPECT_EQ(Count("messages"), "0");
  EXPECT_EQ(Count("threads"), "0");
}

TEST_F(SqliteReposTest, TaskListsLeaveOutAttributesAndNodesAndUpdateKeepsItsOrigin) {
  EXPECT_TRUE(s_.Tasks->Delete(ctx_, "nope").has_value());
  Task t;
  // No project p1 is stored in this test; a task may name a project that does not exist.
  t.project_ids = {"p1"};
  t.node_id = "n1";
  t.context_id = "c1";
  t.context_type = "wiki";
  t.attributes = Json{{"k", "v"}};
  t.nodes.resize(1);
  t.nodes[0].id = "n";
  ASSERT_TRUE(s_.Tasks->Create(ctx_, t).has_value());

  // Both list calls are held to the same shape: attributes come back as null and nodes as empty
  // although the row holds values, so a caller that needs them has to use GetByID. The node_id is
  // still included.
  for (auto list : {s_.Tasks->ListAll(ctx_), s_.Tasks->ListByProject(ctx_, "p1")}) {
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 1u);
    EXPECT_TRUE((*list)[0].attributes.is_null());
    EXPECT_THAT((*list)[0].nodes, IsEmpty());
    EXPECT_EQ((*list)[0].node_id, "n1");
  }

  // Update has to ignore these three origin fields, even the context id set to nullopt, and write
  // only the new title. A caller cannot move or clear a task's origin this way.
  t.node_id = "n2";
  t.context_id = std::nullopt;
  t.context_type = "topic";
  t.title = "changed";
  ASSERT_TRUE(s_.Tasks->Update(ctx_, t).has_value());
  auto got = s_.Tasks->GetByID(ctx_, t.id);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->title, "changed");
  EXPECT_EQ(got->node_id, "n1");
  EXPECT_EQ(got->context_id, "c1");
  EXPECT_EQ(got->context_type, "wiki");
  EXPECT_EQ(got->attributes, (Json{{"k", "v"}}));
}

TEST_F(SqliteReposTest, TaskListByProjectMatchesWholeIdsOnly) {
  Task a, b;
  // Both ids contain "p1" as part of a longer text, so a plain substring search on the JSON column
  // would wrongly return this task. The other task names p1 twice and must still be listed once,
  // which a join over the list's elements would get wrong.
  a.project_ids = {"p1-extra", "xp1"};
  b.project_ids = {"p1", "p1"};
  ASSERT_TRUE(s_.Tasks->Create(ctx_, a).has_value());
  ASSERT_TRUE(s_.Tasks->Create(ctx_, b).has_value());
  auto list = s_.Tasks->ListByProject(ctx_, "p1");
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].id, b.id);
}

TEST_F(SqliteReposTest, ReminderDiffers) {
  MakeProject("p1");
  // None of these four calls reports an unknown id, so success does not prove that a reminder was
  // there.
  for (auto st :
       {s_.Reminders->Update(ctx_, "nope", "m", T(1)), s_.Reminders->Dismiss(ctx_, "nope"),
        s_.Reminders->Undismiss(ctx_, "nope"), s_.Reminders->Delete(ctx_, "nope")}) {
    EXPECT_TRUE(st.has_value());
  }
  // Create always stores "not dismissed".
  Reminder r;
  r.project_id = "p1";
  r.dismissed = true;
  r.trigger_at = T(1);
  ASSERT_TRUE(s_.Reminders->Create(ctx_, r).has_value());
  EXPECT_FALSE(s_.Reminders->GetByID(ctx_, r.id)->dismissed);

  // ListByProject returns undismissed reminders whatever their trigger time.
  Reminder future;
  future.project_id = "p1";
  future.trigger_at = T(30);
  ASSERT_TRUE(s_.Reminders->Create(ctx_, future).has_value());
  Reminder dismissed;
  dismissed.project_id = "p1";
  ASSERT_TRUE(s_.Reminders->Create(ctx_, dismissed).has_value());
  ASSERT_TRUE(s_.Reminders->Dismiss(ctx_, dismissed.id).has_value());
  auto list = s_.Reminders->ListByProject(ctx_, "p1");
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 2u);
  // The two are ordered by trigger time, T(1) before T(30). The third reminder is missing because
  // it was dismissed, not because of its time.
  EXPECT_EQ((*list)[0].id, r.id);
  EXPECT_EQ((*list)[1].id, future.id);
}

TEST_F(SqliteReposTest, PendingComparesToTheSecond) {
  // This is 12:00:00.5 at an offset of one hour, or 11:00:00.5 UTC. A reminder for 11:00:00 is due
  // and one for 11:00:01 is not; rounding the clock up to the next second would wrongly make the
  // latter pending. The reminder at T(1) is long due and drops out only because it is dismissed.
  clock_.Set(Time::FromCivil(2024, 3, 5, 12, 0, 0, 500000000, 3600, "CET"));
  Reminder now, later, dismissed;
  now.trigger_at = Time::FromCivil(2024, 3, 5, 11, 0, 0, 0, 0, "UTC");  // this second
  later.trigger_at = now.trigger_at.AddSeconds(1);
  dismissed.trigger_at = T(1);
  for (Reminder* r : {&now, &later, &dismissed}) {
    ASSERT_TRUE(s_.Reminders->Create(ctx_, *r).has_value());
  }
  ASSERT_TRUE(s_.Reminders->Dismiss(ctx_, dismissed.id).has_value());
  auto pending = s_.Reminders->ListPending(ctx_);
  ASSERT_TRUE(pending.has_value());
  ASSERT_EQ(pending->size(), 1u);
  EXPECT_EQ((*pending)[0].id, now.id);

  // A trigger time that SQLite's date functions cannot read is never pending, though the row
  // itself reads fine.
  MustExec(*db_,
           "UPDATE reminders SET trigger_at = '2024-03-01 10:00:00 +0100 CET', "
           "dismissed = 0");
  // The statement above has no WHERE, so it changes all three rows and clears their dismissed
  // flag. The time it writes lies before the clock, which leaves its format as the only reason for
  // the empty list: julianday gives NULL for it, and a comparison with NULL is not true.
  pending = s_.Reminders->ListPending(ctx_);
  ASSERT_TRUE(pending.has_value());
  EXPECT_THAT(*pending, IsEmpty());
  EXPECT_EQ(s_.Reminders->ListAll(ctx_)->size(), 3u);
}

TEST_F(SqliteReposTest, StatusAndGroupDeleteOfUnknownIdSucceeds) {
  EXPECT_TRUE(s_.Statuses->Delete(ctx_, "nope").has_value());
  EXPECT_TRUE(s_.TaskGroups->Delete(ctx_, "nope").has_value());
  EXPECT_TRUE(is_not_found(s_.Statuses->Rename(ctx_, "nope", "x").error()));
  EXPECT_TRUE(is_not_found(s_.TaskGroups->Rename(ctx_, "nope", "x").error()));
}

TEST_F(SqliteReposTest, CreateWithAStoredIdFailsWithTheConstraintError) {
  MakeProject("p1");
  Project again;
  again.id = "p1";
  auto st = s_.Projects->Create(ctx_, again);
  ASSERT_FALSE(st.has_value());
  // SQLite's text arrives unchanged and names the table and column, so a caller can tell a
  // duplicate id from other failures only by that message or its code.
  EXPECT_EQ(st.error().message(), "UNIQUE constraint failed: projects.id");
  domain::Status status{"s1", "Open"};
  ASSERT_TRUE(s_.Statuses->Create(ctx_, status).has_value());
  EXPECT_EQ(s_.Statuses->Create(ctx_, status).error().message(),
            "UNIQUE constraint failed: statuses.id");
}

TEST_F(SqliteReposTest, PurgeAllKeepsProjectlessRemindersAndTheGlobalRecords) {
  MakeProject("p1");
  Reminder mine, loose;
  mine.project_id = "p1";
  // Has a project, so it must go with p1, while the second reminder has none and stays.
  ASSERT_TRUE(s_.Reminders->Create(ctx_, mine).has_value());
  ASSERT_TRUE(s_.Reminders->Create(ctx_, loose).has_value());
  MustExec(*db_,
           "INSERT INTO attachments (id, project_id, filename, mime_type, sha256, data) "
           "VALUES ('att', 'p1', 'f.txt', 'text/plain', 'x', X'00')");
  ASSERT_TRUE(s_.PurgeAll(ctx_).has_value());
  auto left = s_.Reminders->ListAll(ctx_);
  ASSERT_TRUE(left.has_value());
  ASSERT_EQ(left->size(), 1u);
  EXPECT_EQ((*left)[0].id, loose.id);
  EXPECT_EQ(Count("attachments"), "0");
}

// Page calls and the reminder poller use the one connection from several threads at once.
TEST_F(SqliteReposTest, ConcurrentCallsShareTheConnection) {
  MakeProject("p1");
  // Four threads with 50 rounds each store 200 reminders and 200 tasks, the totals expected at the
  // end.
  constexpr int kThreads = 4, kEach = 50;
  std::vector<std::thread> threads;
  // The workers only count failures, in an atomic because they do so at the same time; the test
  // thread does the checking after the joins.
  std::atomic<int> failures{0};
  for (int i = 0; i < kThreads; ++i) {
    // The loop variable i is captured by value, since it changes while the threads run. The rest
    // is captured by reference and stays alive until the joins below.
    threads.emplace_back([&, i] {
      for (int j = 0; j < kEach; ++j) {
        Reminder r;
        // Threads 0 and 2 write reminders for p1, threads 1 and 3 write reminders without a
        // project.
        r.project_id = (i % 2 == 0) ? std::optional<std::string>("p1") : std::nullopt;
        r.message = "m" + std::to_string(i) + "-" + std::to_string(j);
        if (!s_.Reminders->Create(ctx_, r).has_value()) ++failures;
        if (!s_.Reminders->ListPending(ctx_).has_value()) ++failures;
        Task t;
        t.project_ids = {"p1"};
        if (!s_.Tasks->Create(ctx_, t).has_value()) ++failures;
        if (!s_.Tasks->ListByProject(ctx_, "p1").has_value()) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  // Checking the totals as well as the failure count catches a write that reported success but was
  // lost.
  EXPECT_EQ(s_.Reminders->ListAll(ctx_)->size(), size_t{kThreads * kEach});
  EXPECT_EQ(s_.Tasks->ListByProject(ctx_, "p1")->size(), size_t{kThreads * kEach});
  ExpectDatabaseClean();
}

// Each list's SQLite order, with records created so that id order and creation order disagree.
TEST_F(SqliteReposTest, ListOrders) {
  clock_.Set(T(2));
  MakeProject("a-late");
  clock_.Set(T(1));
  MakeProject("b-early");
  auto projects = s_.Projects->List(ctx_);
  ASSERT_TRUE(projects.has_value());
  EXPECT_EQ((*projects)[0].id, "b-early");

  auto ids = [](const auto& list) {
    std::vector<std::string> out;
    for (const auto& r : list) out.push_back(r.id);
    return out;
  };

  // The positions 2, 10 and 1 tell numeric order from text order: sorted as text, 10 would come
  // before 2 and the result would be w3, w2, w1.
  for (auto [id, position] : {std::pair{"w1", 2}, {"w2", 10}, {"w3", 1}}) {
    WikiPage w;
    w.id = id;
    w.project_id = "a-late";
    w.position = position;
    ASSERT_TRUE(s_.Wiki->Create(ctx_, w).has_value());
  }
  EXPECT_THAT(ids(*s_.Wiki->ListByProject(ctx_, "a-late")), ElementsAre("w3", "w1", "w2"));

  // Notes and deadlines get the same days but run in opposite directions: day 9 puts m2 first
  // among the notes, newest first, and dm2 last among the deadlines, earliest first.
  for (auto [id, day] : {std::pair{"m1", 3}, {"m2", 9}, {"m3", 5}}) {
    MeetingNote m;
    m.id = id;
    m.project_id = "a-late";
    m.date = T(day);
    ASSERT_TRUE(s_.Meetings->Create(ctx_, m).has_value());
    Deadline d;
    d.id = std::string("d") + id;
    d.project_id = "a-late";
    d.date = T(day);
    ASSERT_TRUE(s_.Deadlines->Create(ctx_, d).has_value());
  }
  EXPECT_THAT(ids(*s_.Meetings->ListByProject(ctx_, "a-late")), ElementsAre("m2", "m3", "m1"));
  EXPECT_THAT(ids(*s_.Deadlines->ListByProject(ctx_, "a-late")), ElementsAre("dm1", "dm3", "dm2"));
  EXPECT_THAT(ids(*s_.Deadlines->ListAll(ctx_)), ElementsAre("dm1", "dm3", "dm2"));

  // Names in byte order: upper case first.
  for (auto [id, name] : {std::pair{"x1", "adam"}, {"x2", "Zoe"}, {"x3", "bob"}}) {
    Actor a;
    a.id = id;
    a.project_id = "a-late";
    a.name = name;
    ASSERT_TRUE(s_.Actors->Create(ctx_, a).has_value());
    domain::Status st{id, name};
    ASSERT_TRUE(s_.Statuses->Create(ctx_, st).has_value());
    TaskGroup g{id, name};
    ASSERT_TRUE(s_.TaskGroups->Create(ctx_, g).has_value());
  }
  // In byte order "Z" comes before "a", giving Zoe, adam, bob. An order that ignores case would
  // give adam, bob, Zoe.
  EXPECT_THAT(ids(*s_.Actors->ListByProject(ctx_, "a-late")), ElementsAre("x2", "x1", "x3"));
  EXPECT_THAT(ids(*s_.Statuses->ListAll(ctx_)), ElementsAre("x2", "x1", "x3"));
  EXPECT_THAT(ids(*s_.TaskGroups->ListAll(ctx_)), ElementsAre("x2", "x1", "x3"));

  // Creation order for topics, threads, tasks and activity; trigger order for reminders.
  for (auto [id, day] : {std::pair{"c", 4}, {"a", 6}, {"b", 5}}) {
    // The days 4, 6 and 5 make the creation times run c, b, a, which matches neither the id order
    // a, b, c nor the insertion order c, a, b. A list that lost its ORDER BY would be noticed.
    clock_.Set(T(day));
    MakeTopic(std::string("t") + id, "a-late");
    Thread th;
    th.id = std::string("h") + id;
    // The three threads hang on the topic tc, which the first pass creates. The pair for "c" must
    // therefore stay first, or the foreign key rejects the thread.
    th.topic_id = "tc";
    ASSERT_TRUE(s_.Threads->Create(ctx_, th).has_value());
    Task task;
    task.id = std::string("k") + id;
    task.project_ids = {"a-late"};
    ASSERT_TRUE(s_.Tasks->Create(ctx_, task).has_value());
    ActivityEntry e;
    e.id = std::string("e") + id;
    ASSERT_TRUE(s_.ActivityEntries->Create(ctx_, e).has_value());
    Reminder r;
    r.id = std::string("r") + id;
    r.project_id = "a-late";
    // Trigger times run against creation times: c fires on day 26, b on 25 and a on 24. Sorting
    // reminders by creation would give rc first instead of ra.
    r.trigger_at = T(30 - day);
    ASSERT_TRUE(s_.Reminders->Create(ctx_, r).has_value());
  }
  EXPECT_THAT(ids(*s_.Topics->ListByProject(ctx_, "a-late")), ElementsAre("tc", "tb", "ta"));
  EXPECT_THAT(ids(*s_.Threads->ListByTopic(ctx_, "tc")), ElementsAre("hc", "hb", "ha"));
  EXPECT_THAT(ids(*s_.Tasks->ListAll(ctx_)), ElementsAre("kc", "kb", "ka"));
  EXPECT_THAT(ids(*s_.Tasks->ListByProject(ctx_, "a-late")), ElementsAre("kc", "kb", "ka"));
  EXPECT_THAT(ids(*s_.ActivityEntries->ListAll(ctx_)), ElementsAre("ec", "eb", "ea"));
  EXPECT_THAT(ids(*s_.Reminders->ListAll(ctx_)), ElementsAre("ra", "rb", "rc"));
  EXPECT_THAT(ids(*s_.Reminders->ListAllUndismissed(ctx_)), ElementsAre("ra", "rb", "rc"));
  EXPECT_THAT(ids(*s_.Reminders->ListAllByProject(ctx_, "a-late")), ElementsAre("ra", "rb", "rc"));
  ExpectDatabaseClean();
}

}  // namespace
}  // namespace lh::testing
