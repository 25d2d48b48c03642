// TaskService over both back ends: creation, the start/end rules and the state table, references
// and their clearing, activity recording, attributes, block content and bad ids.
#include "service/task_service.h"

#include <filesystem>
#include <functional>

#include "common/strings.h"
#include "domain/records.h"
#include "service_fixture.h"

namespace lh::testing {
namespace {

using domain::Task;
using service::DayAfter;

// Drives the task service through its public calls and then judges it by what the store holds. A
// typical test creates a task, changes it, reloads it by id and compares times, references or
// content. The fake clock is moved between steps so that a write shows up in the update time and a
// skipped write does not. Status, group and activity services are the real ones wired by the
// fixture, except where a test puts in a recorder that fails. The reference-clearing tests share
// one helper that builds a task with content worth losing.
LH_SERVICE_SUITE(TaskServiceTest);

// The start and end rules compare dates with this function, which is why an end at 08:00 can go
// with a start at 18:00 of the same day.
TEST(DayAfterTest, ComparesCalendarDatesInEachTimesOwnOffset) {
  const int32_t kPlus2 = 2 * 3600;
  struct Case {
    const char* name;
    Time a, b;
    bool after;
  } cases[] = {
      {"same date, later clock", Time::FromCivil(2024, 3, 5, 23, 0, 0, 0, 0, "UTC"),
       Time::FromCivil(2024, 3, 5, 1, 0, 0, 0, 0, "UTC"), false},
      {"next date, earlier clock", Time::FromCivil(2024, 3, 6, 0, 0, 0, 0, 0, "UTC"),
       Time::FromCivil(2024, 3, 5, 23, 59, 59, 0, 0, "UTC"), true},
      {"earlier date", Time::FromCivil(2024, 3, 4, 12, 0, 0, 0, 0, "UTC"),
       Time::FromCivil(2024, 3, 5, 12, 0, 0, 0, 0, "UTC"), false},
      // 01:00 on the 6th at +02:00 is 23:00 on the 5th in UTC, yet its own date is the 6th.
      {"own offset decides", Time::FromCivil(2024, 3, 6, 1, 0, 0, 0, kPlus2, ""),
       Time::FromCivil(2024, 3, 5, 23, 30, 0, 0, 0, "UTC"), true},
  };
  for (const Case& c : cases) EXPECT_EQ(DayAfter(c.a, c.b), c.after) << c.name;
}

TEST_P(TaskServiceTest, CreateTrimsTitleStoresEmptyProjectListAndNoAttributes) {
  auto task = tasks_->Create(ctx_, {}, "  Write report \n", false);
  LH_ASSERT_OK(task);
  EXPECT_EQ(task->title, "Write report");
  EXPECT_FALSE(task->started_at.has_value());
  // Reloading checks the stored title, not just the one in the returned object.
  const Task stored = Reload(task->id);
  EXPECT_EQ(stored.title, "Write report");
  const OrderedJson json = domain::ToJson(stored);
  // An empty project list is written as an empty array, whereas missing attributes leave no key at
  // all. Readers of the JSON can rely on projectIds being there.
  ASSERT_TRUE(json.contains("projectIds"));
  EXPECT_TRUE(json["projectIds"].is_array());
  EXPECT_TRUE(json["projectIds"].empty());
  EXPECT_FALSE(json.contains("attributes"));
  EXPECT_EQ(stored.Status(), "todo");
}

TEST_P(TaskServiceTest, CreateWithStartNowStartsAtTheCreationMoment) {
  auto task = tasks_->Create(ctx_, {"p1", "p1"}, "Go", true);
  LH_ASSERT_OK(task);
  const Task stored = Reload(task->id);
  ASSERT_TRUE(stored.started_at.has_value());
  // The clock is not advanced after Create, so the start must equal it exactly, even after a round
  // trip through the store.
  EXPECT_EQ(*stored.started_at, clock_.Now());
  EXPECT_EQ(stored.Status(), "doing");
  // The project list keeps its order and its duplicates.
  EXPECT_THAT(stored.project_ids, ::testing::ElementsAre("p1", "p1"));
}

TEST_P(TaskServiceTest, BlankTitlesAreRefusedAndNothingChanges) {
  const Task task = MakeTask("Keep me");
  // The last title is a no-break space and an em space, so trimming has to know Unicode white
  // space and not just the ASCII kind.
  for (const char* title : {"", "   ", "\t\n", "\u00a0\u2003"}) {
    LH_EXPECT_ERROR(tasks_->Create(ctx_, {}, title, false), "title cannot be empty");
    LH_EXPECT_ERROR(tasks_->UpdateTitle(ctx_, task.id, title), "title cannot be empty");
    // Validation comes before the read: an unknown id still gets the title message.
    LH_EXPECT_ERROR(tasks_->UpdateTitle(ctx_, "missing", title), "title cannot be empty");
  }
  auto all = tasks_->ListAll(ctx_);
  LH_ASSERT_OK(all);
  // One task means that none of the refused Create calls left a record behind.
  ASSERT_EQ(all->size(), 1u);
  EXPECT_EQ(Reload(task.id).title, "Keep me");
  LH_ASSERT_OK(tasks_->UpdateTitle(ctx_, task.id, " Renamed "));
  EXPECT_EQ(Reload(task.id).title, "Renamed");
}

// The derived-status table: each row starts from a task with the given times, applies one
// operation and expects the resulting times (or an error with the stored task unchanged).
TEST_P(TaskServiceTest, StateTable) {
  // Later than any time used in the rows, so a time taken from the clock cannot be mistaken for
  // one that was passed in or already stored.
  const Time now = T(20, 9);
  using Op = std::function<lh::Status(service::TaskService&, const std::string&)>;
  // start and done are the times stored before the operation, and the want fields are those
  // expected after it. In a row with an error the two pairs are equal, which states that a refused
  // call changes nothing.
  struct Row {
    const char* name;
    std::optional<Time> start, done;
    Op op;
    std::optional<Time> want_start, want_done;
    const char* error;  // nullptr: success
  };
  // The rows show two rules. Limits go by date: with an end on the 6th at 10:00, a start on the
  // 6th at 22:00 is accepted, while one on the 7th is refused. And an end needs a start: setting
  // an end on a task without a start sets both, and clearing the start clears the end too, while
  // clearing the end leaves the start alone.
  const std::vector<Row> rows = {
      {"todo Start",
       {},
       {},
       [&](auto& s, auto& id) { return s.Start(ctx_, id); },
       now,
       {},
       nullptr},
      {"todo SetStartedAt",
       {},
       {},
       [&](auto& s, auto& id) { return s.SetStartedAt(ctx_, id, T(3)); },
       T(3),
       {},
       nullptr},
      {"todo MarkDone sets equal times",
       {},
       {},
       [&](auto& s, auto& id) { return s.MarkDone(ctx_, id); },
       now,
       now,
       nullptr},
      {"todo SetDoneAt starts too",
       {},
       {},
       [&](auto& s, auto& id) { return s.SetDoneAt(ctx_, id, T(4, 15)); },
       T(4, 15),
       T(4, 15),
       nullptr},
      {"doing MarkDone",
       T(2),
       {},
       [&](auto& s, auto& id) { return s.MarkDone(ctx_, id); },
       T(2),
       now,
       nullptr},
      {"doing SetDoneAt same date earlier clock",
       T(2, 18),
       {},
       [&](auto& s, auto& id) { return s.SetDoneAt(ctx_, id, T(2, 8)); },
       T(2, 18),
       T(2, 8),
       nullptr},
      {"doing SetDoneAt earlier date",
       T(5),
       {},
       [&](auto& s, auto& id) { return s.SetDoneAt(ctx_, id, T(4, 23)); },
       T(5),
       {},
       "end date cannot be before the start date"},
      {"doing SetStartedAt none",
       T(2),
       {},
       [&](auto& s, auto& id) { return s.SetStartedAt(ctx_, id, std::nullopt); },
       {},
       {},
       nullptr},
      {"done Reopen",
       T(2),
       T(6),
       [&](auto& s, auto& id) { return s.Reopen(ctx_, id); },
       T(2),
       {},
       nullptr},
      {"done SetDoneAt none keeps start",
       T(2),
       T(6),
       [&](auto& s, auto& id) { return s.SetDoneAt(ctx_, id, std::nullopt); },
       T(2),
       {},
       nullptr},
      {"done SetStartedAt none clears both",
       T(2),
       T(6),
       [&](auto& s, auto& id) { return s.SetStartedAt(ctx_, id, std::nullopt); },
       {},
       {},
       nullptr},
      {"done SetStartedAt same date later clock", T(2), T(6, 10),
       [&](auto& s, auto& id) { return s.SetStartedAt(ctx_, id, T(6, 22)); }, T(6, 22), T(6, 10),
       nullptr},
      {"done SetStartedAt next date", T(2), T(6, 10),
       [&](auto& s, auto& id) { return s.SetStartedAt(ctx_, id, T(7)); }, T(2), T(6, 10),
       "start date cannot be after the end date"},
      {"done MarkDone unchanged", T(2), T(6),
       [&](auto& s, auto& id) { return s.MarkDone(ctx_, id); }, T(2), T(6), nullptr},
      {"doing Start unchanged",
       T(2),
       {},
       [&](auto& s, auto& id) { return s.Start(ctx_, id); },
       T(2),
       {},
       nullptr},
  };
  // The rows share one store, but each works on a task of its own, so their order does not matter.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Creation happens on the 1st, well before the operation, so creation time and operation time
    // stay distinct.
    clock_.Set(T(1));
    Task task = MakeTask(row.name);
    task.started_at = row.start;
    task.done_at = row.done;
    // Written straight to the repository, because going through the service would apply the very
    // rules under test while setting up the starting state.
    LH_ASSERT_OK(s_.Tasks->Update(ctx_, task));
    clock_.Set(now);
    auto result = row.op(*tasks_, task.id);
    if (row.error != nullptr) {
      // Must be fatal: reading the error of a successful result is not allowed.
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().message(), row.error);
    } else {
      LH_ASSERT_OK(result);
    }
    // Runs for both outcomes. For an error row this is the check that the stored times were left
    // as they were.
    const Task after = Reload(task.id);
    EXPECT_EQ(after.started_at, row.want_start);
    EXPECT_EQ(after.done_at, row.want_done);
  }
}

// Covers two calls on a finished task: MarkDone again, and Start, which has nothing to do because
// a finished task already has a start.
TEST_P(TaskServiceTest, NoOpTransitionsWriteNothing) {
  Task task = MakeTask();
  LH_ASSERT_OK(tasks_->MarkDone(ctx_, task.id));
  const Task done = Reload(task.id);
  // Without this hour a second write would carry the same times as the first and go unnoticed.
  clock_.Advance(3600);
  LH_ASSERT_OK(tasks_->MarkDone(ctx_, task.id));
  LH_ASSERT_OK(tasks_->Start(ctx_, task.id));
  const Task again = Reload(task.id);
  EXPECT_EQ(again.done_at, done.done_at);
  EXPECT_EQ(again.updated_at, done.updated_at);  // not written at all
}

TEST_P(TaskServiceTest, ReferencesSetAndClearWithEmptyText) {
  const Task task = MakeTask();
  // No deadline or group with these ids was created. The task service stores the reference without
  // checking that its target exists.
  LH_ASSERT_OK(tasks_->SetDeadline(ctx_, task.id, "d1"));
  LH_ASSERT_OK(tasks_->SetGroup(ctx_, task.id, "g1"));
  LH_ASSERT_OK(tasks_->SetProjects(ctx_, task.id, {"p2", "p1", "p2"}));
  Task after = Reload(task.id);
  EXPECT_EQ(after.deadline_id, "d1");
  EXPECT_EQ(after.group_id, "g1");
  EXPECT_THAT(after.project_ids, ::testing::ElementsAre("p2", "p1", "p2"));

  // Empty text and no value both clear a reference. The stored field becomes absent, not an empty
  // string, so the key also disappears from the JSON.
  LH_ASSERT_OK(tasks_->SetDeadline(ctx_, task.id, std::string()));
  LH_ASSERT_OK(tasks_->SetGroup(ctx_, task.id, std::nullopt));
  LH_ASSERT_OK(tasks_->SetProjects(ctx_, task.id, {}));
  after = Reload(task.id);
  EXPECT_FALSE(after.deadline_id.has_value());
  EXPECT_FALSE(after.group_id.has_value());
  EXPECT_TRUE(after.project_ids.empty());
  EXPECT_FALSE(domain::ToJson(after).contains("deadlineId"));
}

TEST_P(TaskServiceTest, SetStatusRecordsOnlyRealChanges) {
  auto doing = statuses_->Create(ctx_, "In review");
  LH_ASSERT_OK(doing);
  // Two projects, to show that the activity entry carries just the first one.
  const Task task = MakeTask("T", {"p-first", "p-second"});
  // Has no project, so its entry gets an empty project id.
  const Task loose = MakeTask("Loose");

  LH_ASSERT_OK(tasks_->SetStatus(ctx_, task.id, doing->id));      // records
  LH_ASSERT_OK(tasks_->SetStatus(ctx_, task.id, doing->id));      // same status: nothing
  LH_ASSERT_OK(tasks_->SetStatus(ctx_, task.id, std::string()));  // clearing: nothing
  EXPECT_FALSE(Reload(task.id).status_id.has_value());
  LH_ASSERT_OK(tasks_->SetStatus(ctx_, loose.id, "no-such-status"));  // records, empty name
  EXPECT_EQ(Reload(loose.id).status_id, "no-such-status");

  auto entries = activity_->ListAll(ctx_);
  LH_ASSERT_OK(entries);
  ASSERT_EQ(entries->size(), 2u);
  // Keyed by task because the back ends may list entries in different orders. With the size of two
  // checked above, finding both tasks also proves that each has exactly one entry.
  std::map<std::string, domain::ActivityEntry> by_task;
  for (const auto& e : *entries) by_task[e.resource_id] = e;
  ASSERT_TRUE(by_task.contains(task.id));
  EXPECT_EQ(by_task[task.id].kind, "task-status-changed");
  EXPECT_EQ(by_task[task.id].project_id, "p-first");
  // The snippet is the name of the status, found through the status lookup, and not its id.
  EXPECT_EQ(by_task[task.id].snippet, "In review");
  ASSERT_TRUE(by_task.contains(loose.id));
  EXPECT_EQ(by_task[loose.id].project_id, "");
  EXPECT_EQ(by_task[loose.id].snippet, "");
  // An empty snippet is left out of the JSON instead of being written as empty text.
  EXPECT_FALSE(domain::ToJson(by_task[loose.id]).contains("snippet"));
}

// Takes the place of the activity service, fails each call and counts it, so a test can tell a
// failed record from one that was never tried.
class FailingRecorder final : public service::ActivityRecorder {
 public:
  lh::Status Record(const Context&, const std::string&, const std::string&, const std::string&,
                    const std::string&) override {
    ++calls;
    return Fail(ErrorCode::kIo, "disk full");
  }
  int calls = 0;
};

TEST_P(TaskServiceTest, FailedActivityRecordIsPrintedAndTheChangeStands) {
  FailingRecorder recorder;
  // Replaces the recorder set by the fixture. The service keeps a plain pointer to this local,
  // which dies at the end of the test body, so nothing may change a status during tear-down.
  tasks_->SetActivityRecorder(&recorder);
  // Created before the capture starts, so the captured text comes from SetStatus alone.
  const Task task = MakeTask();
  ::testing::internal::CaptureStdout();
  auto result = tasks_->SetStatus(ctx_, task.id, "s1");
  // Ends the capture before the first assertion, since a fatal one would return with standard
  // output still redirected.
  const std::string out = ::testing::internal::GetCapturedStdout();
  LH_ASSERT_OK(result);
  EXPECT_EQ(recorder.calls, 1);
  // Compares the whole output, so the line must appear once, with the operation, the task id and
  // the cause.
  EXPECT_EQ(out, "activity: Record task-status-changed for task " + task.id + ": disk full\n");
  // The status is kept even though its activity entry is lost.
  EXPECT_EQ(Reload(task.id).status_id, "s1");
}

TEST_P(TaskServiceTest, AttributesAreReplacedWholeAndNullRemovesThem) {
  const Task task = MakeTask();
  // Has keys that the next call does not mention. A merge would keep "a" and "b", a replacement
  // leaves "z" alone.
  LH_ASSERT_OK(tasks_->SetAttributes(ctx_, task.id, Json{{"a", 1}, {"b", {{"c", "d"}}}}));
  LH_ASSERT_OK(tasks_->SetAttributes(ctx_, task.id, Json{{"z", true}}));
  // The extra parentheses keep the commas inside the braces from splitting the macro arguments.
  EXPECT_EQ(Reload(task.id).attributes, (Json{{"z", true}}));

  // An array is valid JSON but not an object, and the refusal must leave the earlier attributes in
  // place.
  LH_EXPECT_ERROR(tasks_->SetAttributes(ctx_, task.id, Json::array({1, 2})),
                  "attributes must be an object");
  EXPECT_EQ(Reload(task.id).attributes, (Json{{"z", true}}));

  // A default Json is null, which removes the attributes, so the key is absent afterwards and not
  // stored as null.
  LH_ASSERT_OK(tasks_->SetAttributes(ctx_, task.id, Json()));
  EXPECT_FALSE(domain::ToJson(Reload(task.id)).contains("attributes"));
}

TEST_P(TaskServiceTest, HugeAttributeObjectIsStoredAsGiven) {
  const Task task = MakeTask();
  Json big = Json::object();
  // The values alone come to 20000 times 50, or one million characters, enough to show up a size
  // limit on the way to the store.
  for (int i = 0; i < 20000; ++i) big["key-" + std::to_string(i)] = std::string(50, 'x');
  // Adds nesting, a fraction and a null inside a list. A null in there is data and must survive,
  // unlike a null given as the whole value.
  big["nested"] = Json{{"list", Json::array({1, 2.5, "three", nullptr})}};
  LH_ASSERT_OK(tasks_->SetAttributes(ctx_, task.id, big));
  EXPECT_EQ(Reload(task.id).attributes, big);
}

TEST_P(TaskServiceTest, SaveNodesReplacesContentAndMovesTheUpdateTime) {
  const Task task = MakeTask();
  domain::Node node;
  node.id = "n1";
  node.type = "urn:lh:node:block";
  node.context_id = task.id;
  node.context_type = "task";
  node.content = Json{{"text", "hello"}};
  // Moves the clock away from the creation time, so the check at the end can only pass if
  // SaveNodes set the update time.
  clock_.Advance(60);
  LH_ASSERT_OK(tasks_->SaveNodes(ctx_, task.id, {node}));
  // Reads the task with its block content through the call made for that purpose.
  auto full = tasks_->GetByIDForNodes(ctx_, task.id);
  LH_ASSERT_OK(full);
  ASSERT_EQ(full->nodes.size(), 1u);
  EXPECT_EQ(full->nodes[0].content, node.content);
  EXPECT_EQ(full->updated_at, clock_.Now());
}

// A task with block content and attributes, as the reference-clearing tests need it.
Task RichTask(service::TaskService& tasks, const Context& ctx) {
  // "p1" is listed twice, on both sides of "p2", so that removing a project has to take out more
  // than the first match.
  auto created = tasks.Create(ctx, {"p1", "p2", "p1"}, "Rich", false);
  EXPECT_TRUE(created.has_value());
  domain::Node node;
  node.id = "n1";
  node.type = "urn:lh:node:block";
  node.context_id = created->id;
  node.context_type = "task";
  node.content = Json{{"text", "notes that must survive"}};
  EXPECT_TRUE(tasks.SaveNodes(ctx, created->id, {node}).has_value());
  EXPECT_TRUE(tasks.SetAttributes(ctx, created->id, Json{{"estimate", 3}}).has_value());
  // This copy dates from before the nodes and attributes were saved. Callers use its id and reload
  // the rest.
  return *created;
}

TEST_P(TaskServiceTest, DeletingAStatusClearsExactlyItsTasksAndKeepsTheirContent) {
  auto s1 = statuses_->Create(ctx_, "Blocked");
  auto s2 = statuses_->Create(ctx_, "Waiting");
  LH_ASSERT_OK(s1);
  LH_ASSERT_OK(s2);
  const Task rich = RichTask(*tasks_, ctx_);
  const Task other = MakeTask("Other");
  const Task plain = MakeTask("Plain");
  LH_ASSERT_OK(tasks_->SetStatus(ctx_, rich.id, s1->id));
  // A second status in use shows that deleting the first one clears by id and not everything that
  // has a status.
  LH_ASSERT_OK(tasks_->SetStatus(ctx_, other.id, s2->id));
  LH_ASSERT_OK(statuses_->Rename(ctx_, s1->id, "Stuck"));
  EXPECT_EQ(Reload(rich.id).status_id, s1->id);  // renaming keeps the reference

  // With the clock moved, a needless write to the plain task would change its update time.
  clock_.Advance(10);
  const Time before_plain = Reload(plain.id).updated_at;
  // The status service reaches the tasks through the link made in the fixture, so this one call
  // both deletes the status and clears its references.
  LH_ASSERT_OK(statuses_->Delete(ctx_, s1->id));

  const Task after = Reload(rich.id);
  EXPECT_FALSE(after.status_id.has_value());
  // Clearing a reference rewrites the task. If it wrote back a copy loaded without nodes or
  // attributes, they would be lost, and these checks would fail.
  ASSERT_EQ(after.nodes.size(), 1u);
  EXPECT_EQ(after.nodes[0].content, (Json{{"text", "notes that must survive"}}));
  EXPECT_EQ(after.attributes, (Json{{"estimate", 3}}));
  EXPECT_THAT(after.project_ids, ::testing::ElementsAre("p1", "p2", "p1"));
  EXPECT_EQ(Reload(other.id).status_id, s2->id);
  EXPECT_EQ(Reload(plain.id).updated_at, before_plain);  // not written
}

TEST_P(TaskServiceTest, ClearingEachReferenceKindKeepsContent) {
  auto group = groups_->Create(ctx_, "Q3");
  LH_ASSERT_OK(group);
  const Task rich = RichTask(*tasks_, ctx_);
  LH_ASSERT_OK(tasks_->SetDeadline(ctx_, rich.id, "d1"));
  LH_ASSERT_OK(tasks_->SetGroup(ctx_, rich.id, group->id));

  // Project and deadline references are cleared by calling the task service directly, because the
  // fixture has no service for either. The group goes the full way through its own Delete.
  LH_ASSERT_OK(tasks_->RemoveProjectReference(ctx_, "p1"));
  LH_ASSERT_OK(tasks_->ClearDeadlineReference(ctx_, "d1"));
  LH_ASSERT_OK(groups_->Delete(ctx_, group->id));

  const Task after = Reload(rich.id);
  EXPECT_THAT(after.project_ids, ::testing::ElementsAre("p2"));  // both "p1" entries gone
  EXPECT_FALSE(after.deadline_id.has_value());
  EXPECT_FALSE(after.group_id.has_value());
  ASSERT_EQ(after.nodes.size(), 1u);
  EXPECT_EQ(after.attributes, (Json{{"estimate", 3}}));
  // Deleting the group must remove the group itself as well as the references to it.
  auto listed = groups_->List(ctx_);
  LH_ASSERT_OK(listed);
  EXPECT_TRUE(listed->empty());
}

TEST_P(TaskServiceTest, UnknownAndUnsafeIdsAreNotFoundAndTouchNoFile) {
  // Apart from "missing", these ids are empty, hold a separator or a zero byte, or name a folder,
  // which matters to a back end that builds file names from ids. The explicit length 3 keeps the
  // zero byte, where a plain literal would stop at "a".
  const std::vector<std::string> ids = {
      "missing", "a/b", "..", ".", "../tasks", std::string("a\0b", 3), ""};
  const auto count_files = [&] {
    size_t n = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(dir_.path());
         it != std::filesystem::recursive_directory_iterator(); ++it) {
      // Database files are left out because SQLite creates and removes its side files on its own
      // schedule, which would upset the count.
      if (it->is_regular_file() && it->path().extension() != ".db-wal" &&
          it->path().extension() != ".db-shm" && it->path().extension() != ".db") {
        ++n;
      }
    }
    return n;
  };
  const size_t files_before = count_files();
  for (const std::string& id : ids) {
    // Quoted so that the empty id and the one with a zero byte can be told apart in a failure
    // message.
    SCOPED_TRACE(Quote(id));
    LH_EXPECT_NOT_FOUND(tasks_->GetByID(ctx_, id));
    LH_EXPECT_NOT_FOUND(tasks_->UpdateTitle(ctx_, id, "x"));
    LH_EXPECT_NOT_FOUND(tasks_->Start(ctx_, id));
    LH_EXPECT_NOT_FOUND(tasks_->SetStartedAt(ctx_, id, T(1)));
    // Clearing is refused as well: a call with nothing to clear still has to find its task first.
    LH_EXPECT_NOT_FOUND(tasks_->SetDoneAt(ctx_, id, std::nullopt));
    LH_EXPECT_NOT_FOUND(tasks_->MarkDone(ctx_, id));
    LH_EXPECT_NOT_FOUND(tasks_->Reopen(ctx_, id));
    LH_EXPECT_NOT_FOUND(tasks_->SetProjects(ctx_, id, {"p"}));
    LH_EXPECT_NOT_FOUND(tasks_->SetStatus(ctx_, id, "s"));
    LH_EXPECT_NOT_FOUND(tasks_->SetAttributes(ctx_, id, Json{{"a", 1}}));
    // An empty node list must not make the call succeed early or create a content file for an
    // unknown task.
    LH_EXPECT_NOT_FOUND(tasks_->SaveNodes(ctx_, id, {}));
  }
  // Compares the number of files, so it notices files that were created or removed, not files
  // whose content changed.
  EXPECT_EQ(count_files(), files_before);
  auto entries = activity_->ListAll(ctx_);
  LH_ASSERT_OK(entries);
  // In particular, the refused SetStatus calls must not have recorded a status change.
  EXPECT_TRUE(entries->empty());
}

}  // namespace
}  // namespace lh::testing
