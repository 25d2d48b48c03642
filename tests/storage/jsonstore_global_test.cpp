// Behaviour of the JSON back end's task, reminder, activity, status and task group repositories,
// and of its PurgeAll, that the SQLite back end does not share.
#include "storage/jsonstore_fixture.h"

namespace lh::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using namespace lh::storage;

// Pins down rules of the global repositories that callers of this back end can observe: which
// fields lists and updates carry, which failures are reported or swallowed, and how far purges
// reach. Time-dependent cases set the fake clock first, because pending reminders and creation
// times are judged against it. Failure cases set a fault on fs_, act through s_, and clear the
// fault before later store calls have to succeed. Exists looks at the real files, so it shows what
// a partly failed operation left.
class JsonGlobalTest : public JsonStoreTest {};

TEST_F(JsonGlobalTest, TaskListsReturnCompleteTasks) {
  Task task;
  task.project_ids = {"p1"};
  task.attributes = lh::Json{{"k", "v"}};
  task.nodes = TwoNodes("", "task");
  LH_EXPECT_OK(s_.Tasks->Create(ctx_, task));
  // Both lists must carry attributes and nodes, so a caller can use a listed task without fetching
  // it again by id.
  for (const auto& list : {s_.Tasks->ListAll(ctx_), s_.Tasks->ListByProject(ctx_, "p1")}) {
    LH_EXPECT_OK(list);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].attributes, task.attributes);
    ExpectSameNodes((*list)[0].nodes, task.nodes);
  }
}

TEST_F(JsonGlobalTest, TaskUpdateWritesTheWholeTaskIncludingItsOrigin) {
  clock_.Set(T(1));
  Task task;
  task.id = "t1";
  task.node_id = "n1";
  task.context_id = "c1";
  task.context_type = "wiki";
  LH_EXPECT_OK(s_.Tasks->Create(ctx_, task));
  clock_.Set(T(2));
  // The three origin fields all change, one of them to empty, so an update that kept old values or
  // skipped empty ones would show up below.
  task.node_id = "n2";
  task.context_id.reset();
  task.context_type = "topic";
  // Creation time is not the caller's to change: the T(9) set here is replaced by the stored T(1).
  task.created_at = T(9);
  LH_EXPECT_OK(s_.Tasks->Update(ctx_, task));
  EXPECT_EQ(task.created_at, T(1));  // the stored one, copied into the caller's task
  auto got = s_.Tasks->GetByID(ctx_, "t1");
  LH_EXPECT_OK(got);
  EXPECT_EQ(got->node_id, "n2");
  EXPECT_EQ(got->context_id, std::nullopt);
  EXPECT_EQ(got->context_type, "topic");
  // The file must match the caller's task byte for byte, so whatever Update adjusts while writing
  // has to be put into that task as well.
  EXPECT_EQ(Get("tasks/t1.json"), domain::WriteRecord(task));
}

TEST_F(JsonGlobalTest, DeletesOfUnknownIdsAreNotFound) {
  ExpectNotFound(s_.Tasks->Delete(ctx_, "x"), "task");
  ExpectNotFound(s_.Reminders->Delete(ctx_, "x"), "reminder");
  ExpectNotFound(s_.Statuses->Delete(ctx_, "x"), "status");
  ExpectNotFound(s_.TaskGroups->Delete(ctx_, "x"), "task group");
  // Removal failures other than absence are reported.
  Task task;
  task.id = "t1";
  LH_EXPECT_OK(s_.Tasks->Create(ctx_, task));
  // The file exists but cannot be removed. Reporting that as not-found would tell the caller the
  // task is gone while it is still on disk.
  fs_.FailPaths(FaultFs::Op::kRemove, "t1", EIO);
  auto deleted = s_.Tasks->Delete(ctx_, "t1");
  ASSERT_FALSE(deleted.has_value());
  EXPECT_FALSE(lh::is_not_found(deleted.error()));
}

TEST_F(JsonGlobalTest, ReminderListByProjectIsThePendingOnesOfTheProject) {
  clock_.Set(T(10));
  Reminder due, later;
  due.project_id = later.project_id = "p1";
  // A reminder due exactly now counts as pending; one due a second later does not.
  // ListAllByProject ignores the clock and returns both.
  due.trigger_at = T(10);
  later.trigger_at = T(10).AddSeconds(1);
  LH_EXPECT_OK(s_.Reminders->Create(ctx_, due));
  LH_EXPECT_OK(s_.Reminders->Create(ctx_, later));
  auto pending = s_.Reminders->ListByProject(ctx_, "p1");
  LH_EXPECT_OK(pending);
  EXPECT_EQ(Ids(*pending), Sorted(due.id));
  auto all = s_.Reminders->ListAllByProject(ctx_, "p1");
  LH_EXPECT_OK(all);
  EXPECT_EQ(Ids(*all), Sorted(due.id, later.id));
}

TEST_F(JsonGlobalTest, ReminderCreateStoresTheDismissedFlagAsPassed) {
  Reminder r;
  r.dismissed = true;
  LH_EXPECT_OK(s_.Reminders->Create(ctx_, r));
  EXPECT_TRUE(s_.Reminders->GetByID(ctx_, r.id)->dismissed);
  // The trigger time was left unset, which does not keep a reminder from being pending, so the
  // flag alone excludes it.
  auto pending = s_.Reminders->ListPending(ctx_);
  LH_EXPECT_OK(pending);
  EXPECT_THAT(*pending, IsEmpty());
}

TEST_F(JsonGlobalTest, ReminderChangesOfUnknownIdsAreNotFound) {
  ExpectNotFound(s_.Reminders->Update(ctx_, "x", "m", T(1)), "Update");
  ExpectNotFound(s_.Reminders->Dismiss(ctx_, "x"), "Dismiss");
  ExpectNotFound(s_.Reminders->Undismiss(ctx_, "x"), "Undismiss");
  ExpectNotFound(s_.Reminders->GetByID(ctx_, "x"), "GetByID");
}

TEST_F(JsonGlobalTest, ReminderDeleteByProjectSkipsUnreadableFilesAndIgnoresRemovalFailures) {
  Reminder a, b, loose;
  a.id = "a";
  b.id = "b";
  a.project_id = b.project_id = "p1";
  // Create goes through the pointers so that the id made for "loose" lands in the variable; the
  // last check needs it.
  for (Reminder* r : {&a, &b, &loose}) LH_EXPECT_OK(s_.Reminders->Create(ctx_, *r));
  Put("reminders/damaged.json", "{");
  fs_.FailPaths(FaultFs::Op::kRemove, "reminders/b.json", EIO);
  // The call succeeds although b could not be removed. The damaged file stays because its project
  // cannot be read, and "loose" because it has none.
  LH_EXPECT_OK(s_.Reminders->DeleteByProject(ctx_, "p1"));
  fs_.Clear();
  EXPECT_FALSE(Exists("reminders/a.json"));
  EXPECT_TRUE(Exists("reminders/b.json"));
  EXPECT_TRUE(Exists("reminders/damaged.json"));
  EXPECT_TRUE(Exists("reminders/" + loose.id + ".json"));

  // A folder that cannot be listed is an error even for these lenient calls, unlike a single bad
  // file.
  fs_.FailPaths(FaultFs::Op::kList, "reminders", EIO);
  EXPECT_FALSE(s_.Reminders->DeleteByProject(ctx_, "p1").has_value());
  EXPECT_FALSE(s_.Reminders->ListAll(ctx_).has_value());
}

TEST_F(JsonGlobalTest, ActivityListLeavesInFlightTemporaryFilesOut) {
  ActivityEntry entry;
  entry.kind = "k";
  LH_EXPECT_OK(s_.ActivityEntries->Create(ctx_, entry));
  // What a create that has written but not yet renamed leaves for a moment.
  Put("activity/in-flight.json.tmp", "{\"id\": \"in-fl");
  auto all = s_.ActivityEntries->ListAll(ctx_);
  LH_EXPECT_OK(all);
  EXPECT_EQ(Ids(*all), Sorted(entry.id));
  // Every other name follows the listing rule.
  Put("activity/notes.txt", "{}");
  ExpectNotFound(s_.ActivityEntries->ListAll(ctx_), "activity list with a stray file");
}

TEST_F(JsonGlobalTest, PurgeAllKeepsEveryReminder) {
  MakeProject("p1");
  Reminder r;
  // The reminder belongs to a project that the purge removes, yet it outlives that project.
  r.project_id = "p1";
  LH_EXPECT_OK(s_.Reminders->Create(ctx_, r));
  LH_EXPECT_OK(s_.PurgeAll(ctx_));
  LH_EXPECT_OK(s_.Reminders->GetByID(ctx_, r.id));
  ExpectNotFound(s_.Projects->GetByID(ctx_, "p1"), "project after PurgeAll");
}

TEST_F(JsonGlobalTest, PurgeAllStopsWhenTheTaskPurgeFails) {
  MakeProject("p1");
  Task a, b;
  a.id = "a";
  b.id = "b";
  LH_EXPECT_OK(s_.Tasks->Create(ctx_, a));
  LH_EXPECT_OK(s_.Tasks->Create(ctx_, b));
  // Tasks are removed in name order, so a is gone before b fails. Projects come after tasks, so p1
  // must still be readable.
  fs_.FailPaths(FaultFs::Op::kRemove, "tasks/b.json", EIO);
  auto purged = s_.PurgeAll(ctx_);
  ASSERT_FALSE(purged.has_value());
  EXPECT_THAT(purged.error().message(), HasSubstr("tasks/b.json"));
  fs_.Clear();
  LH_EXPECT_OK(s_.Projects->GetByID(ctx_, "p1"));
  EXPECT_FALSE(Exists("tasks/a.json"));  // the purge stops at the first failure
  EXPECT_TRUE(Exists("tasks/b.json"));
}

}  // namespace
}  // namespace lh::testing
