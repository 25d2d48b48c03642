// Projects and deadlines over both back ends: the delete cascade and its clean-up, the image
// rules, the deadline date forms and reference clearing.
#include "service/project_service.h"

#include <sys/stat.h>

#include <fstream>

#include "common/crypto.h"
#include "common/fs.h"
#include "common/time.h"
#include "service/deadline_service.h"
#include "service/thread_service.h"
#include "service/topic_service.h"
#include "service_fixture.h"

namespace lh::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Task repository that delegates everything but fails its lists, so that clearing a project or
// deadline from tasks fails.
class TasksWithFailingLists final : public storage::TaskRepository {
 public:
  // The wrapped repository is shared, not copied, so this class and the store it came from work on
  // the same tasks.
  explicit TasksWithFailingLists(std::shared_ptr<storage::TaskRepository> inner)
      : inner_(std::move(inner)) {}
  lh::Status Create(const Context& c, domain::Task& t) override { return inner_->Create(c, t); }
  lh::Status Delete(const Context& c, const std::string& id) override {
    return inner_->Delete(c, id);
  }
  Result<domain::Task> GetByID(const Context& c, const std::string& id) override {
    return inner_->GetByID(c, id);
  }
  // Both list methods fail with the same text, so a test can expect that text whichever list the
  // clean-up asks for.
  Result<std::vector<domain::Task>> ListAll(const Context&) override {
    return Fail(ErrorCode::kIo, "tasks unreadable");
  }
  Result<std::vector<domain::Task>> ListByProject(const Context&, const std::string&) override {
    return Fail(ErrorCode::kIo, "tasks unreadable");
  }
  lh::Status Purge(const Context& c) override { return inner_->Purge(c); }
  lh::Status Update(const Context& c, domain::Task& t) override { return inner_->Update(c, t); }

 private:
  std::shared_ptr<storage::TaskRepository> inner_;
};

class ProjectServiceTest : public ServiceTest {
 protected:
  // The base set-up runs first because the lines after it read s_, tasks_ and reminders_.
  void SetUp() override {
    ServiceTest::SetUp();
    projects_ = std::make_unique<service::ProjectService>(s_.Projects);
    // get() hands over a pointer without ownership. The order of destruction suits this: members
    // of this class are destroyed before those of the base class, so projects_ and deadlines_ go
    // before the services they point to.
    projects_->SetTaskService(tasks_.get());
    projects_->SetReminderService(reminders_.get());
    deadlines_ = std::make_unique<service::DeadlineService>(s_.Deadlines);
    deadlines_->SetTaskService(tasks_.get());
  }

  // A project with one of everything that lives under it; the ids, for checking what is left.
  struct Filled {
    // The message hangs under the thread, the thread under the topic and the topic under the
    // project, so the cascade has to reach three levels down.
    std::string project, wiki, meeting, actor, deadline, topic, thread, message, reminder;
  };
  // A reminder with only a project (or none) and a message.
  Result<domain::Reminder> MakeReminder(std::optional<std::string> project) {
    // The result is returned unchecked: Fill takes the id from it, and the tests that call this
    // directly assert on it themselves.
    service::CreateReminderRequest r;
    r.project_id = std::move(project);
    r.message = "Ping";
    r.trigger_at = T(1);
    return reminders_->Create(ctx_, r);
  }

  // Creation follows the ownership chain, since the thread needs the topic's id and the message
  // needs the thread's id. The records differ between two calls just in their ids, their parents
  // and the project name, so a test can fill two projects and tell them apart by the returned ids.
  Filled Fill(const std::string& name) {
    Filled f;
    auto project = projects_->Create(ctx_, name);
    EXPECT_TRUE(project.has_value());
    f.project = project->id;
    f.wiki = wiki_->Create(ctx_, f.project, std::nullopt, "Page")->id;
    f.meeting = meetings_->Create(ctx_, f.project, "Standup", T(1))->id;
    f.actor = actors_->Create(ctx_, f.project, "Ada", "Lovelace")->id;
    f.deadline = deadlines_->Create(ctx_, f.project, "Launch", "2025-03-01", "")->id;
    // Local services are enough here: the records go into s_, and nothing but the ids leaves the
    // function.
    service::TopicService topics(s_.Topics, clock_);
    service::ThreadService threads(s_.Threads, s_.Messages);
    f.topic = topics.Create(ctx_, f.project, "Scope", "")->id;
    f.thread = threads.Create(ctx_, f.topic, "Main")->id;
    f.message = threads.AddMessage(ctx_, f.thread, "hello", std::nullopt)->id;
    f.reminder = MakeReminder(f.project)->id;
    return f;
  }

  // Present: every record of f can be read. Gone: none can.
  void ExpectPresent(const Filled& f, bool present) {
    // The checks read the repositories directly, so they show what the store holds without a
    // service in between. Comparing has_value() with the flag lets one function serve both
    // directions.
    EXPECT_EQ(s_.Projects->GetByID(ctx_, f.project).has_value(), present);
    EXPECT_EQ(s_.Wiki->GetByID(ctx_, f.wiki).has_value(), present);
    EXPECT_EQ(s_.Meetings->GetByID(ctx_, f.meeting).has_value(), present);
    EXPECT_EQ(s_.Actors->GetByID(ctx_, f.actor).has_value(), present);
    EXPECT_EQ(s_.Deadlines->GetByID(ctx_, f.deadline).has_value(), present);
    EXPECT_EQ(s_.Topics->GetByID(ctx_, f.topic).has_value(), present);
    EXPECT_EQ(s_.Threads->GetByID(ctx_, f.thread).has_value(), present);
    EXPECT_EQ(s_.Messages->GetByID(ctx_, f.message).has_value(), present);
    EXPECT_EQ(s_.Reminders->GetByID(ctx_, f.reminder).has_value(), present);
  }

  std::string WriteFile(const std::string& name, size_t size) {
    const std::string path = dir_.Join(name);
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file has its full size before the path is returned. The content is a run of 'x' and no real
    // image, so an expected MIME type can come from nothing but the file name.
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    return path;
  }

  std::unique_ptr<service::ProjectService> projects_;
  std::unique_ptr<service::DeadlineService> deadlines_;
};

INSTANTIATE_TEST_SUITE_P(Backends, ProjectServiceTest, ::testing::ValuesIn(AllBackends()),
                         ServiceBackendName);

TEST_P(ProjectServiceTest, CreateAndRenameTrimAndRefuseBlankNames) {
  auto p = projects_->Create(ctx_, "  Alpha  ");
  LH_ASSERT_OK(p);
  EXPECT_EQ(p->name, "Alpha");
  EXPECT_EQ(p->id.size(), 36u);
  // A tab counts as blank just like a space. The list still has one entry afterwards, so the
  // refused name left no record behind.
  LH_EXPECT_ERROR(projects_->Create(ctx_, " \t "), "project name cannot be empty");
  EXPECT_EQ(projects_->List(ctx_)->size(), 1u);

  LH_ASSERT_OK(projects_->Rename(ctx_, p->id, " Beta "));
  EXPECT_EQ(s_.Projects->GetByID(ctx_, p->id)->name, "Beta");
  LH_EXPECT_ERROR(projects_->Rename(ctx_, p->id, "  "), "project name cannot be empty");
  // The name is read back after the refused rename to show that the check comes before any write.
  EXPECT_EQ(s_.Projects->GetByID(ctx_, p->id)->name, "Beta");
  LH_EXPECT_NOT_FOUND(projects_->Rename(ctx_, "no-such-project", "Gamma"));
}

TEST_P(ProjectServiceTest, DeleteRemovesDependantsTaskReferencesAndRemindersOfThatProjectOnly) {
  // The second project is filled the same way and serves as the control: a delete that reaches too
  // far shows up there.
  const Filled doomed = Fill("Doomed");
  const Filled kept = Fill("Kept");
  LH_ASSERT_OK(MakeReminder(std::nullopt));

  // The three tasks cover the cases of clearing a reference: one of two projects is removed, the
  // sole project is removed, and a task of another project stays as it is.
  const auto both = MakeTask("Both", {doomed.project, kept.project});
  auto only = MakeTask("Only doomed", {doomed.project});
  // The attribute reveals a careless write-back. If the clean-up saved a task taken from a list
  // that lacks attributes, the value 3 would be lost.
  LH_ASSERT_OK(tasks_->SetAttributes(ctx_, only.id, Json{{"effort", 3}}));
  const auto other = MakeTask("Other", {kept.project});

  LH_ASSERT_OK(projects_->Delete(ctx_, doomed.project));

  ExpectPresent(doomed, false);
  ExpectPresent(kept, true);
  EXPECT_THAT(Reload(both.id).project_ids, ElementsAre(kept.project));
  const auto only_after = Reload(only.id);
  EXPECT_THAT(only_after.project_ids, IsEmpty());
  EXPECT_EQ(only_after.attributes, (Json{{"effort", 3}}));  // re-read by id, not from a list
  EXPECT_THAT(Reload(other.id).project_ids, ElementsAre(kept.project));
  auto reminders = reminders_->ListAll(ctx_);
  LH_ASSERT_OK(reminders);
  // Three reminders existed: one from each Fill and one without a project. The delete takes the
  // one of the doomed project, so two are left.
  ASSERT_EQ(reminders->size(), 2u);
  // project_id is optional, and an empty optional is unequal to any string, so the reminder
  // without a project passes too.
  for (const auto& r : *reminders) EXPECT_NE(r.project_id, doomed.project);
}

TEST_P(ProjectServiceTest, DeleteOfAnUnknownProjectTouchesNothing) {
  const Filled f = Fill("Kept");
  // A task may name a project that does not exist, which gives the clean-up a dangling reference
  // to find or to leave alone.
  const auto task = MakeTask("T", {"ghost", f.project});
  // SQLite refuses a reminder of a project that does not exist.
  if (!IsSQLite()) {
    LH_ASSERT_OK(MakeReminder("ghost"));
  }
  auto deleted = projects_->Delete(ctx_, "ghost");
  // The back ends differ here because an SQL DELETE that matches no row is not an error. The
  // service therefore carries on with the clean-up on SQLite, while on the JSON store the
  // not-found error ends the call first.
  if (IsSQLite()) {
    // SQLite reports success and the clean-up steps run (the project's id is a dangling one).
    LH_ASSERT_OK(deleted);
    EXPECT_THAT(Reload(task.id).project_ids, ElementsAre(f.project));
  } else {
    LH_EXPECT_NOT_FOUND(deleted);
    EXPECT_THAT(Reload(task.id).project_ids, ElementsAre("ghost", f.project));
    // The two are the reminder from Fill and the one for "ghost", which survives because the
    // clean-up did not run.
    EXPECT_EQ(reminders_->ListAll(ctx_)->size(), 2u);
  }
  ExpectPresent(f, true);
}

TEST_P(ProjectServiceTest, DeleteRunsEveryCleanUpStepAndReturnsTheFirstError) {
  // The failing repository wraps s_.Tasks and goes to the project service alone, so the task can
  // still be created and read back for the last check.
  service::TaskService failing_tasks(std::make_shared<TasksWithFailingLists>(s_.Tasks), clock_);
  projects_->SetTaskService(&failing_tasks);
  const Filled f = Fill("Doomed");
  const auto task = MakeTask("T", {f.project});

  // The text comes from the failing list methods, so the error of the task step is the one
  // returned, although later steps succeed.
  LH_EXPECT_ERROR(projects_->Delete(ctx_, f.project), "tasks unreadable");
  ExpectPresent(f, false);  // the reminders were deleted after the task step failed
  // The task still names the deleted project: without a list the service had no tasks to clear.
  EXPECT_THAT(Reload(task.id).project_ids, ElementsAre(f.project));
}

TEST_P(ProjectServiceTest, ImageFromFile) {
  const std::string id = projects_->Create(ctx_, "Alpha")->id;
  // The dot in the folder name is deliberate input: for "my.images/logo" an extension search over
  // the whole path would find "images/logo" instead of none. The folder must exist before the case
  // list is built, because a file is written into it there.
  ASSERT_EQ(::mkdir(dir_.Join("my.images").c_str(), 0700), 0);
  struct Case {
    std::string name;
    std::string path;
    std::string want_mime;   // "" when the call must fail
    std::string want_error;  // exact message, or "" for any error
  };
  const std::string big = WriteFile("big.png", service::kMaxProjectImageBytes + 1);
  const std::string fifo = dir_.Join("pipe.png");
  // Opening a FIFO for reading normally blocks until a writer opens it. This case therefore
  // finishes only if the service learns the file type without such a blocking open; otherwise the
  // test hangs instead of failing.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The WriteFile calls run while this list is built, so the files exist before the loop starts.
  // The two sizes around the limit differ by one byte: kMaxProjectImageBytes is accepted and one
  // more is refused.
  const std::vector<Case> cases = {
      {"exactly 5 MiB", WriteFile("limit.png", service::kMaxProjectImageBytes), "image/png", ""},
      {"upper-case extension", WriteFile("Photo.JPG", 3), "image/jpeg", ""},
      {"svg", WriteFile("logo.svg", 3), "image/svg+xml", ""},
      {"no extension", WriteFile("logo", 3), "application/octet-stream", ""},
      {"dot only in a folder name", WriteFile("my.images/logo", 3), "application/octet-stream", ""},
      {"one byte over the limit", big, "", "image is too large (max 5 MB)"},
      {"a folder", dir_.Join("my.images"), "",
       "image is not a regular file: " + dir_.Join("my.images")},
      {"a FIFO without a writer", fifo, "", "image is not a regular file: " + fifo},
      {"missing file", dir_.Join("missing.png"), "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one project and the successful ones come first. By the time of the first
    // failing case an image is stored, so a failed call that wiped or replaced it would be
    // noticed.
    const std::string before = s_.Projects->GetByID(ctx_, id)->image_data_url;
    auto got = projects_->SetImageFromFile(ctx_, id, c.path);
    // An empty want_mime marks a case that must fail; the success checks below are then skipped.
    if (c.want_mime.empty()) {
      ASSERT_FALSE(got.has_value());
      if (!c.want_error.empty()) {
        EXPECT_EQ(got.error().message(), c.want_error);
      }
      EXPECT_EQ(s_.Projects->GetByID(ctx_, id)->image_data_url, before);
      continue;
    }
    LH_ASSERT_OK(got);
    auto bytes = RealFs().ReadFile(c.path);
    LH_ASSERT_OK(bytes);
    // The expected text is built from the bytes on disk. For "Photo.JPG" with its three 'x' bytes
    // it is "data:image/jpeg;base64,eHh4".
    const std::string want = "data:" + c.want_mime + ";base64," + Base64Encode(*bytes);
    EXPECT_EQ(got->image_data_url, want);
    EXPECT_EQ(s_.Projects->GetByID(ctx_, id)->image_data_url, want);
  }
  // The loop checks just that this call fails, as its case has no expected text. Here the kind of
  // error is checked, so that callers can tell a missing file from other failures.
  auto missing = projects_->SetImageFromFile(ctx_, id, dir_.Join("missing.png"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(IsNotExist(missing.error())) << missing.error().message();

  // The file is read first; an unknown project then fails with not-found.
  LH_EXPECT_NOT_FOUND(projects_->SetImageFromFile(ctx_, "ghost", dir_.Join("logo")));

  LH_ASSERT_OK(projects_->ClearImage(ctx_, id));
  auto cleared = s_.Projects->GetByID(ctx_, id);
  LH_ASSERT_OK(cleared);
  // A cleared image leaves the key out of the JSON altogether, which is different from a key with
  // an empty string.
  EXPECT_FALSE(domain::ToJson(*cleared).contains("imageDataUrl"));
}

TEST_P(ProjectServiceTest, HeadlineDeadlineIsSetUnvalidatedAndClearedByEmptyText) {
  const std::string id = projects_->Create(ctx_, "Alpha")->id;
  LH_ASSERT_OK(projects_->SetDeadline(ctx_, id, std::string("no-such-deadline")));
  EXPECT_EQ(s_.Projects->GetByID(ctx_, id)->deadline_id, "no-such-deadline");
  // Empty text and no value mean the same to SetDeadline: the stored field becomes an empty
  // optional, not an optional that holds "".
  LH_ASSERT_OK(projects_->SetDeadline(ctx_, id, std::string()));
  EXPECT_EQ(s_.Projects->GetByID(ctx_, id)->deadline_id, std::nullopt);
  LH_EXPECT_NOT_FOUND(projects_->SetDeadline(ctx_, "ghost", std::nullopt));
}

TEST(ParseDeadlineDateTest, RfcTimeElseDateElseTheDateParsersError) {
  auto date = service::ParseDeadlineDate("2025-03-01");
  LH_ASSERT_OK(date);
  // A plain date becomes midnight UTC of that day.
  EXPECT_EQ(FormatRFC3339(*date), "2025-03-01T00:00:00Z");
  auto full = service::ParseDeadlineDate("2025-03-01T09:30:00+02:00");
  LH_ASSERT_OK(full);
  // The offset is kept as written; the time is not converted to 07:30 UTC.
  EXPECT_EQ(FormatRFC3339(*full), "2025-03-01T09:30:00+02:00");
  // The third text has a time but no offset, so it is no RFC 3339 time, and the date parser
  // refuses it too because of the rest after the day. In each case the error must equal the one
  // ParseDate gives, which shows that the last parser tried is the one reported.
  for (const char* bad : {"1 March", "2025-3-1", "2025-03-01T09:30:00", ""}) {
    auto got = service::ParseDeadlineDate(bad);
    ASSERT_FALSE(got.has_value()) << bad;
    EXPECT_EQ(got.error().message(), ParseDate(bad).error().message()) << bad;
  }
}

TEST_P(ProjectServiceTest, DeadlineCreateUpdateAndSetDone) {
  const std::string project = MakeProject();
  auto d = deadlines_->Create(ctx_, project, " Launch ", "2025-03-01T09:30:00+02:00", "Go");
  LH_ASSERT_OK(d);
  // Deadline names are not trimmed, unlike project names, where "  Alpha  " becomes "Alpha".
  EXPECT_EQ(d->name, " Launch ");  // stored as passed
  EXPECT_FALSE(d->done);
  LH_EXPECT_ERROR(deadlines_->Create(ctx_, project, "Bad", "1 March", ""),
                  ParseDate("1 March").error().message());
  // The count is still one, so the deadline with the bad date was not stored.
  EXPECT_EQ(deadlines_->ListByProject(ctx_, project)->size(), 1u);

  // The flag is set before the update, so that an update which writes a fresh record with done at
  // its default would fail the check below.
  LH_ASSERT_OK(deadlines_->SetDone(ctx_, d->id, true));
  auto updated = deadlines_->Update(ctx_, d->id, "Ship", "2025-04-02", "Later");
  LH_ASSERT_OK(updated);
  auto stored = s_.Deadlines->GetByID(ctx_, d->id);
  LH_ASSERT_OK(stored);
  EXPECT_EQ(stored->name, "Ship");
  EXPECT_EQ(FormatRFC3339(stored->date), "2025-04-02T00:00:00Z");
  EXPECT_EQ(stored->description, "Later");
  EXPECT_TRUE(stored->done);  // only SetDone changes it

  LH_EXPECT_ERROR(deadlines_->Update(ctx_, d->id, "X", "soon", ""),
                  ParseDate("soon").error().message());
  // The bad date is found before anything is saved, so the new name "X" is not stored either.
  EXPECT_EQ(s_.Deadlines->GetByID(ctx_, d->id)->name, "Ship");
  // The deadline is read before the date is parsed.
  LH_EXPECT_NOT_FOUND(deadlines_->Update(ctx_, "ghost", "X", "soon", ""));
}

TEST_P(ProjectServiceTest, DeadlineDeleteClearsOnlyItsTasksAndKeepsProjectsPointingAtIt) {
  const std::string project = MakeProject();
  const std::string gone = deadlines_->Create(ctx_, project, "A", "2025-03-01", "")->id;
  const std::string stays = deadlines_->Create(ctx_, project, "B", "2025-03-02", "")->id;
  auto t1 = MakeTask("Points at A", {project});
  LH_ASSERT_OK(tasks_->SetDeadline(ctx_, t1.id, gone));
  // As in the project test, the attribute shows whether clearing the deadline rewrites the task
  // without losing other data.
  LH_ASSERT_OK(tasks_->SetAttributes(ctx_, t1.id, Json{{"k", "v"}}));
  auto t2 = MakeTask("Points at B", {project});
  LH_ASSERT_OK(tasks_->SetDeadline(ctx_, t2.id, stays));
  // The project's headline deadline also points at the one about to go. It is expected to keep
  // that id afterwards, so readers of a project must cope with a deadline that no longer exists.
  LH_ASSERT_OK(projects_->SetDeadline(ctx_, project, gone));

  LH_ASSERT_OK(deadlines_->Delete(ctx_, gone));
  LH_EXPECT_NOT_FOUND(s_.Deadlines->GetByID(ctx_, gone));
  const auto t1_after = Reload(t1.id);
  EXPECT_EQ(t1_after.deadline_id, std::nullopt);
  EXPECT_EQ(t1_after.attributes, (Json{{"k", "v"}}));
  // The second task is the control: its deadline is another one of the same project and must
  // survive.
  EXPECT_EQ(Reload(t2.id).deadline_id, stays);
  EXPECT_EQ(s_.Projects->GetByID(ctx_, project)->deadline_id, gone);

  auto unknown = deadlines_->Delete(ctx_, "ghost");
  if (IsSQLite()) {
    LH_ASSERT_OK(unknown);
  } else {
    LH_EXPECT_NOT_FOUND(unknown);
  }
}

}  // namespace
}  // namespace lh::testing
