// What every back end promises for tasks, reminders, the activity log, statuses, task groups and
// the PurgeAll of the bundle.
#include "storage/contract_fixture.h"

namespace lh::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace lh::storage;

// Drives the repositories of the store s_ through create, change, list and delete, and checks each
// step by reading the records back. Setting clock_ before a call decides the stamp that call must
// leave, so created and updated times can be told apart by day. Create fills the id and times into
// the caller's own record, and later steps look records up by that id. LH_EXPECT_OK ends the
// running function on failure, which is why it stands before each use of a result's value. Lists
// are mostly compared as sorted ids, since back ends may order them differently.
LH_CONTRACT_SUITE(GlobalContract);

// Nearly every text field gets a value of its own, so a back end that swapped two of them, say
// deadline_id and node_id, would fail here.
TEST_P(GlobalContract, TaskRoundTripKeepsEveryField) {
  clock_.Set(T(3, 8));
  Task task;
  task.title = "Write report";
  // No project, deadline, group or status with these ids exists in the fresh store. Create must
  // still succeed and keep the references as given.
  task.project_ids = {"p-1", "p-2"};
  task.deadline_id = "d-1";
  task.node_id = "n-1";
  task.context_id = "c-1";
  task.context_type = "wiki";
  task.group_id = "g-1";
  task.status_id = "s-1";
  task.started_at = T(1, 9, 30);
  task.done_at = T(2, 17);
  task.attributes = lh::Json{{"priority", "high"}, {"points", 3}};
  task.nodes = TwoNodes("", "task");
  // The clock stands at 3 March 08:00, so a created_at of 1 March after Create would mean that the
  // caller's value had leaked through.
  task.created_at = T(1);  // overwritten
  LH_EXPECT_OK(s_.Tasks->Create(ctx_, task));
  EXPECT_TRUE(IsV4UUID(task.id));
  EXPECT_EQ(task.created_at, T(3, 8));
  EXPECT_EQ(task.updated_at, T(3, 8));

  auto got = s_.Tasks->GetByID(ctx_, task.id);
  LH_EXPECT_OK(got);
  EXPECT_EQ(got->title, "Write report");
  EXPECT_THAT(got->project_ids, ElementsAre("p-1", "p-2"));
  EXPECT_EQ(got->deadline_id, "d-1");
  EXPECT_EQ(got->node_id, "n-1");
  EXPECT_EQ(got->context_id, "c-1");
  EXPECT_EQ(got->context_type, "wiki");
  EXPECT_EQ(got->group_id, "g-1");
  EXPECT_EQ(got->status_id, "s-1");
  EXPECT_EQ(got->started_at, T(1, 9, 30));
  EXPECT_EQ(got->done_at, T(2, 17));
  EXPECT_EQ(got->attributes, task.attributes);
  // The expected nodes are taken from task after Create. TwoNodes got an empty context_id, and the
  // check holds whether or not Create fills it in, as long as the stored nodes agree with the
  // record handed back.
  ExpectSameNodes(got->nodes, task.nodes);
  EXPECT_EQ(got->created_at, T(3, 8));
}

TEST_P(GlobalContract, TaskUpdateStoresFieldsAndKeepsCreationTime) {
  clock_.Set(T(1));
  Task task;
  task.title = "a";
  task.project_ids = {"p-1"};
  LH_EXPECT_OK(s_.Tasks->Create(ctx_, task));

  // Creation was on 1 March and the update is on 2 March, so the two stamps read back below must
  // differ.
  clock_.Set(T(2));
  task.title = "b";
  task.project_ids = {"p-2"};
  task.deadline_id = "d";
  task.group_id = "g";
  task.status_id = "s";
  task.started_at = T(2);
  task.attributes = lh::Json{{"k", "v"}};
  task.nodes = TwoNodes(task.id, "task");
  // A date that is neither the creation nor the update day: reading back T(9) would show that
  // Update had stored the caller's created_at instead of keeping T(1).
  task.created_at = T(9);
  LH_EXPECT_OK(s_.Tasks->Update(ctx_, task));
  EXPECT_EQ(task.updated_at, T(2));

  auto got = s_.Tasks->GetByID(ctx_, task.id);
  LH_EXPECT_OK(got);
  EXPECT_EQ(got->title, "b");
  EXPECT_THAT(got->project_ids, ElementsAre("p-2"));
  EXPECT_EQ(got->deadline_id, "d");
  EXPECT_EQ(got->group_id, "g");
  EXPECT_EQ(got->status_id, "s");
  EXPECT_EQ(got->started_at, T(2));
  // done_at was never set, so it must come back as absent, not as some zero time.
  EXPECT_EQ(got->done_at, std::nullopt);
  EXPECT_EQ(got->attributes, (lh::Json{{"k", "v"}}));
  ExpectSameNodes(got->nodes, task.nodes);
  EXPECT_EQ(got->created_at, T(1));
  EXPECT_EQ(got->updated_at, T(2));

  // Update must not insert: a record whose id was never created gives not-found, and the lookup
  // after it confirms that nothing was stored under that id.
  Task missing;
  missing.id = "nope";
  ExpectNotFound(s_.Tasks->Update(ctx_, missing), "Update");
  ExpectNotFound(s_.Tasks->GetByID(ctx_, "nope"), "GetByID");
}

TEST_P(GlobalContract, TasksAreListedByEachProjectTheyNameAndOnlyOnce) {
  auto none = s_.Tasks->ListAll(ctx_);
  LH_EXPECT_OK(none);
  EXPECT_THAT(*none, IsEmpty());

  // The four cases of project_ids: two different projects, the same project twice, one project,
  // and none. The last can be reached through ListAll but through no project.
  Task both, twice, only_b, loose;
  both.project_ids = {"p-a", "p-b"};
  twice.project_ids = {"p-a", "p-a"};
  only_b.project_ids = {"p-b"};
  for (Task* t : {&both, &twice, &only_b, &loose}) LH_EXPECT_OK(s_.Tasks->Create(ctx_, *t));

  auto all = s_.Tasks->ListAll(ctx_);
  LH_EXPECT_OK(all);
  EXPECT_EQ(Ids(*all), Sorted(both.id, twice.id, only_b.id, loose.id));
  auto in_a = s_.Tasks->ListByProject(ctx_, "p-a");
  LH_EXPECT_OK(in_a);
  // Ids keeps duplicates, so a back end that returned a task once per matching entry would give
  // three ids here, with twice.id repeated, and fail.
  EXPECT_EQ(Ids(*in_a), Sorted(both.id, twice.id));
  auto in_b = s_.Tasks->ListByProject(ctx_, "p-b");
  LH_EXPECT_OK(in_b);
  EXPECT_EQ(Ids(*in_b), Sorted(both.id, only_b.id));
  // Exact text: neither a prefix nor another case matches.
  for (const char* other : {"p-", "P-A", "p-c"}) {
    auto list = s_.Tasks->ListByProject(ctx_, other);
    LH_EXPECT_OK(list);
    EXPECT_THAT(*list, IsEmpty()) << other;
  }

  // Delete takes out one task by id, and Purge then has three left to remove. Both run in this
  // order so that each has something to act on.
  LH_EXPECT_OK(s_.Tasks->Delete(ctx_, twice.id));
  ExpectNotFound(s_.Tasks->GetByID(ctx_, twice.id), "task after Delete");
  LH_EXPECT_OK(s_.Tasks->Purge(ctx_));
  all = s_.Tasks->ListAll(ctx_);
  LH_EXPECT_OK(all);
  EXPECT_THAT(*all, IsEmpty());
}

// The page's task lists are lent out of the store where it can: the same tasks in the same order,
// written to the page byte for byte as the copies would be.
TEST_P(GlobalContract, LentTaskListsAnswerAsTheCopiedOnes) {
  // One task with attributes and nodes, one with neither, and one outside p-a, so the comparison
  // covers full and sparse records as well as the project filter.
  Task with_nodes, bare, elsewhere;
  with_nodes.title = "with nodes";
  with_nodes.project_ids = {"p-a"};
  with_nodes.attributes = lh::Json{{"priority", "high"}};
  with_nodes.nodes = TwoNodes("", "task");
  bare.title = "bare";
  bare.project_ids = {"p-a", "p-b"};
  elsewhere.project_ids = {"p-b"};
  for (Task* t : {&with_nodes, &bare, &elsewhere}) LH_EXPECT_OK(s_.Tasks->Create(ctx_, *t));

  // Joins the JSON of the records in list order, so one string comparison checks both order and
  // content. The parameter is generic because the copied and the lent list need not have the same
  // type.
  auto text = [](const auto& list) {
    std::string out;
    for (const auto& record : list) AppendJson(out, record);
    return out;
  };
  for (int round = 0; round < 2; ++round) {  // from the files, then from the cache
    auto copied = s_.Tasks->ListAll(ctx_);
    auto lent = s_.Tasks->ListAllShared(ctx_);
    LH_EXPECT_OK(copied);
    LH_EXPECT_OK(lent);
    // Without the size check two lists that were both wrongly empty would give equal texts and
    // pass.
    EXPECT_EQ(lent->size(), 3u);
    EXPECT_EQ(text(*lent), text(*copied));
    auto copied_a = s_.Tasks->ListByProject(ctx_, "p-a");
    auto lent_a = s_.Tasks->ListByProjectShared(ctx_, "p-a");
    LH_EXPECT_OK(copied_a);
    LH_EXPECT_OK(lent_a);
    // Only with_nodes and bare name p-a.
    EXPECT_EQ(lent_a->size(), 2u);
    EXPECT_EQ(text(*lent_a), text(*copied_a));
  }
  auto none = s_.Tasks->ListByProjectShared(ctx_, "p-c");
  LH_EXPECT_OK(none);
  EXPECT_THAT(*none, IsEmpty());
}

TEST_P(GlobalContract, ReminderRoundTripAndUpdateKeepsDismissed) {
  // The project is made before the clock is set, so T(4) below belongs to the reminder alone.
  Project p = MakeProject();
  clock_.Set(T(4));
  Reminder r;
  r.project_id = p.id;
  r.node_id = "n-1";
  r.context_id = p.id;
  r.context_type = "project";
  r.message = "call Ada";
  r.trigger_at = T(5, 9);
  r.created_at = T(1);  // overwritten
  LH_EXPECT_OK(s_.Reminders->Create(ctx_, r));
  EXPECT_TRUE(IsV4UUID(r.id));
  EXPECT_EQ(r.created_at, T(4));

  auto got = s_.Reminders->GetByID(ctx_, r.id);
  LH_EXPECT_OK(got);
  EXPECT_EQ(got->project_id, p.id);
  EXPECT_EQ(got->node_id, "n-1");
  EXPECT_EQ(got->context_id, p.id);
  EXPECT_EQ(got->context_type, "project");
  EXPECT_EQ(got->message, "call Ada");
  EXPECT_EQ(got->trigger_at, T(5, 9));
  EXPECT_FALSE(got->dismissed);
  EXPECT_EQ(got->created_at, T(4));

  // Dismissing comes before the update on purpose: Update is given only an id, a message and a
  // trigger time, and must leave the dismissed flag standing.
  LH_EXPECT_OK(s_.Reminders->Dismiss(ctx_, r.id));
  LH_EXPECT_OK(s_.Reminders->Update(ctx_, r.id, "call Ada again", T(6, 10)));
  got = s_.Reminders->GetByID(ctx_, r.id);
  LH_EXPECT_OK(got);
  EXPECT_EQ(got->message, "call Ada again");
  EXPECT_EQ(got->trigger_at, T(6, 10));
  EXPECT_TRUE(got->dismissed);
  EXPECT_EQ(got->created_at, T(4));

  LH_EXPECT_OK(s_.Reminders->Delete(ctx_, r.id));
  ExpectNotFound(s_.Reminders->GetByID(ctx_, r.id), "reminder after Delete");
}

// Now is 10 March 12:00:00 UTC. A reminder counts as pending when its trigger is at or before that
// instant and it is not dismissed. The one written at +02:00 reads 14:00 on its own clock, so a
// back end that compared the written times instead of the instants would wrongly leave it out.
TEST_P(GlobalContract, PendingMeansUndismissedAndNotAfterNow) {
  Project p = MakeProject();
  const lh::Time now = T(10, 12);
  clock_.Set(now);
  // Returns the new id, so it cannot use LH_EXPECT_OK, whose ASSERT needs a function returning
  // void. A failed Create is reported and the test goes on.
  auto make = [&](const std::string& message, lh::Time at, bool with_project) {
    Reminder r;
    if (with_project) r.project_id = p.id;
    r.message = message;
    r.trigger_at = at;
    auto st = s_.Reminders->Create(ctx_, r);
    EXPECT_TRUE(st.has_value()) << st.error().message();
    return r.id;
  };
  const std::string past = make("past", T(9), true);
  const std::string exactly_now = make("now", now, true);
  // The same instant written in another zone is just as due.
  const std::string now_elsewhere = make("now +02:00", now.In(2 * 3600, ""), false);
  // One second past now, the nearest later time in whole seconds, pins the upper edge of pending.
  const std::string future = make("future", now.AddSeconds(1), true);
  // Its trigger on 8 March is long due, so only the dismissed flag can keep it out of the pending
  // list.
  const std::string dismissed = make("dismissed", T(8), true);
  LH_EXPECT_OK(s_.Reminders->Dismiss(ctx_, dismissed));

  auto pending = s_.Reminders->ListPending(ctx_);
  LH_EXPECT_OK(pending);
  EXPECT_EQ(Ids(*pending), Sorted(past, exactly_now, now_elsewhere));

  auto undismissed = s_.Reminders->ListAllUndismissed(ctx_);
  LH_EXPECT_OK(undismissed);
  EXPECT_EQ(Ids(*undismissed), Sorted(past, exactly_now, now_elsewhere, future));
  auto all = s_.Reminders->ListAll(ctx_);
  LH_EXPECT_OK(all);
  EXPECT_EQ(Ids(*all), Sorted(past, exactly_now, now_elsewhere, future, dismissed));
  auto all_of_project = s_.Reminders->ListAllByProject(ctx_, p.id);
  LH_EXPECT_OK(all_of_project);
  // The list by project includes dismissed and future reminders, but not now_elsewhere, which was
  // made without a project.
  EXPECT_EQ(Ids(*all_of_project), Sorted(past, exactly_now, future, dismissed));

  // Due, undismissed reminders of the project are in both back ends' ListByProject; dismissed
  // and project-less ones in neither.
  auto by_project = s_.Reminders->ListByProject(ctx_, p.id);
  LH_EXPECT_OK(by_project);
  auto ids = Ids(*by_project);
  // binary_search needs sorted input, which Ids provides. Nothing is asserted about the future
  // reminder here, because back ends may differ on it.
  EXPECT_TRUE(std::ranges::binary_search(ids, past));
  EXPECT_TRUE(std::ranges::binary_search(ids, exactly_now));
  EXPECT_FALSE(std::ranges::binary_search(ids, dismissed));
  EXPECT_FALSE(std::ranges::binary_search(ids, now_elsewhere));

  // Once its time comes the future one is pending; undismissing brings a reminder back.
  clock_.Advance(1);
  LH_EXPECT_OK(s_.Reminders->Undismiss(ctx_, dismissed));
  pending = s_.Reminders->ListPending(ctx_);
  LH_EXPECT_OK(pending);
  // The clock has now reached the trigger of the future reminder, 12:00:01, and the other one is
  // no longer dismissed, so all five are pending.
  EXPECT_EQ(Ids(*pending), Sorted(past, exactly_now, now_elsewhere, future, dismissed));
}

TEST_P(GlobalContract, DeleteByProjectKeepsOtherAndProjectlessReminders) {
  Project a = MakeProject("A");
  Project b = MakeProject("B");
  // loose has no project_id. It must survive both deletions, so a missing project may never count
  // as a match.
  Reminder ra, rb, loose;
  ra.project_id = a.id;
  rb.project_id = b.id;
  for (Reminder* r : {&ra, &rb, &loose}) LH_EXPECT_OK(s_.Reminders->Create(ctx_, *r));
  LH_EXPECT_OK(s_.Reminders->DeleteByProject(ctx_, a.id));
  auto all = s_.Reminders->ListAll(ctx_);
  LH_EXPECT_OK(all);
  EXPECT_EQ(Ids(*all), Sorted(rb.id, loose.id));
  LH_EXPECT_OK(s_.Reminders->DeleteByProject(ctx_, b.id));
  all = s_.Reminders->ListAll(ctx_);
  LH_EXPECT_OK(all);
  EXPECT_EQ(Ids(*all), Sorted(loose.id));
}

// Unlike tasks and reminders, an activity entry that brings its own created_at keeps it. Only an
// entry without one is stamped from the clock, here 15 March.
TEST_P(GlobalContract, ActivityKeepsACreationTimeItCarries) {
  clock_.Set(T(15));
  ActivityEntry stamped;
  stamped.kind = "task.created";
  stamped.resource_id = "t-1";
  stamped.project_id = "p-1";
  stamped.snippet = "Write report";
  stamped.created_at = T(2, 6);
  LH_EXPECT_OK(s_.ActivityEntries->Create(ctx_, stamped));
  EXPECT_EQ(stamped.created_at, T(2, 6));
  ActivityEntry fresh;
  fresh.kind = "task.done";
  LH_EXPECT_OK(s_.ActivityEntries->Create(ctx_, fresh));
  EXPECT_TRUE(IsV4UUID(fresh.id));
  EXPECT_EQ(fresh.created_at, T(15));

  auto all = s_.ActivityEntries->ListAll(ctx_);
  LH_EXPECT_OK(all);
  // This has to be an ASSERT: with the stamped entry missing from the list, the loop below would
  // check nothing and pass.
  ASSERT_EQ(Ids(*all), Sorted(stamped.id, fresh.id));
  // The order of the list is not promised, so the entry is found by its id instead of by position.
  for (const auto& e : *all) {
    if (e.id != stamped.id) continue;
    EXPECT_EQ(e.created_at, T(2, 6));
    EXPECT_EQ(e.kind, "task.created");
    EXPECT_EQ(e.resource_id, "t-1");
    EXPECT_EQ(e.project_id, "p-1");
    EXPECT_EQ(e.snippet, "Write report");
  }
}

// Statuses and task groups have one shape; both run through the same steps.
template <typename Repo, typename T>
void NamedRecordLifecycle(const lh::Context& ctx, Repo& repo, const char* what) {
  // The steps are the same for both repositories, so the trace adds to a failure message which of
  // them was running.
  SCOPED_TRACE(what);
  // T is the record type here, not the date helper of the fixture.
  T a, b;
  a.name = "Blocked";
  b.name = "Waiting";
  LH_EXPECT_OK(repo.Create(ctx, a));
  LH_EXPECT_OK(repo.Create(ctx, b));
  EXPECT_TRUE(IsV4UUID(a.id));
  auto all = repo.ListAll(ctx);
  LH_EXPECT_OK(all);
  EXPECT_EQ(Ids(*all), Sorted(a.id, b.id));
  LH_EXPECT_OK(repo.Rename(ctx, a.id, "Stuck"));
  auto got = repo.GetByID(ctx, a.id);
  LH_EXPECT_OK(got);
  EXPECT_EQ(got->name, "Stuck");
  LH_EXPECT_OK(repo.Delete(ctx, b.id));
  ExpectNotFound(repo.GetByID(ctx, b.id), "GetByID after Delete");
  ExpectNotFound(repo.Rename(ctx, "nope", "x"), "Rename unknown");
}

// T appears only inside the body of the helper and cannot be deduced, so both template arguments
// are spelled out. A fatal failure in the first call returns from the helper only, and the task
// groups are still checked.
TEST_P(GlobalContract, StatusesAndTaskGroups) {
  NamedRecordLifecycle<StatusRepository, domain::Status>(ctx_, *s_.Statuses, "statuses");
  NamedRecordLifecycle<TaskGroupRepository, TaskGroup>(ctx_, *s_.TaskGroups, "task groups");
}

// One record of each kind is stored, and only the project and its task may go. The reminder and
// the activity entry carry no project, so the test says nothing about what happens to those that
// belong to a purged project.
TEST_P(GlobalContract, PurgeAllRemovesTasksAndProjectsOnly) {
  Project p = MakeProject();
  Task task;
  task.project_ids = {p.id};
  LH_EXPECT_OK(s_.Tasks->Create(ctx_, task));
  Reminder loose;
  loose.message = "no project";
  LH_EXPECT_OK(s_.Reminders->Create(ctx_, loose));
  domain::Status status;
  status.name = "Blocked";
  LH_EXPECT_OK(s_.Statuses->Create(ctx_, status));
  TaskGroup group;
  group.name = "Home";
  LH_EXPECT_OK(s_.TaskGroups->Create(ctx_, group));
  ActivityEntry entry;
  entry.kind = "project.created";
  LH_EXPECT_OK(s_.ActivityEntries->Create(ctx_, entry));

  LH_EXPECT_OK(s_.PurgeAll(ctx_));

  auto projects = s_.Projects->List(ctx_);
  LH_EXPECT_OK(projects);
  EXPECT_THAT(*projects, IsEmpty());
  auto tasks = s_.Tasks->ListAll(ctx_);
  LH_EXPECT_OK(tasks);
  EXPECT_THAT(*tasks, IsEmpty());
  auto reminders = s_.Reminders->ListAll(ctx_);
  LH_EXPECT_OK(reminders);
  // Comparing ids, not counts, shows that the very record stored before PurgeAll survived.
  EXPECT_EQ(Ids(*reminders), Sorted(loose.id));
  auto statuses = s_.Statuses->ListAll(ctx_);
  LH_EXPECT_OK(statuses);
  EXPECT_EQ(Ids(*statuses), Sorted(status.id));
  auto groups = s_.TaskGroups->ListAll(ctx_);
  LH_EXPECT_OK(groups);
  EXPECT_EQ(Ids(*groups), Sorted(group.id));
  auto activity = s_.ActivityEntries->ListAll(ctx_);
  LH_EXPECT_OK(activity);
  EXPECT_EQ(Ids(*activity), Sorted(entry.id));
}

}  // namespace
}  // namespace lh::testing
