// Meeting notes, actors, statuses, task groups and reminders over both back ends.
#include "common/strings.h"
#include "service/meeting_service.h"
#include "service_fixture.h"

namespace lh::testing {
namespace {

LH_SERVICE_SUITE(MeetingServiceTest);
LH_SERVICE_SUITE(ActorServiceTest);
LH_SERVICE_SUITE(NamedListServiceTest);
LH_SERVICE_SUITE(ReminderServiceTest);

TEST(ParseMeetingDateTest, AcceptsOnlyPlainDates) {
  auto ok = service::ParseMeetingDate("2025-03-01");
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(FormatRFC3339(*ok), "2025-03-01T00:00:00Z");
  // The rejected inputs cover wrong separators, missing zero padding, a date with a time attached,
  // no text at all and a control character.
  for (const char* text : {"2025/03/01", "2025-3-1", "2025-03-01T00:00:00Z", "", "tab\there"}) {
    auto bad = service::ParseMeetingDate(text);
    ASSERT_FALSE(bad.has_value()) << text;
    // The prefix is built with the same Quote call for each input, so the tab case needs no
    // hand-written escape. The text after the prefix is left open here: it has to be present, but
    // its wording is not pinned.
    const std::string prefix = "invalid date " + Quote(text) + " (expected YYYY-MM-DD): ";
    EXPECT_EQ(bad.error().message().substr(0, prefix.size()), prefix);
    EXPECT_GT(bad.error().message().size(), prefix.size()) << "parser message missing";
  }
}

TEST_P(MeetingServiceTest, ListsLatestDateFirstAndUpdatesTitleAndDate) {
  const std::string project = MakeProject();
  // Creating in the order 1, 3, 2 means that neither insertion order (1, 3, 2) nor its reverse (2,
  // 3, 1) matches the expected 3, 2, 1, so the checks below pass only if the list is sorted by
  // date.
  for (int day : {1, 3, 2}) {
    LH_ASSERT_OK(meetings_->Create(ctx_, project, " Day " + std::to_string(day), T(day)));
  }
  auto notes = meetings_->ListByProject(ctx_, project);
  LH_ASSERT_OK(notes);
  ASSERT_EQ(notes->size(), 3u);
  EXPECT_EQ((*notes)[0].date, T(3));
  EXPECT_EQ((*notes)[1].date, T(2));
  EXPECT_EQ((*notes)[2].date, T(1));
  EXPECT_EQ((*notes)[2].title, "Day 1");

  const std::string id = (*notes)[2].id;
  LH_ASSERT_OK(meetings_->Update(ctx_, id, " Kickoff ", T(9)));
  auto got = meetings_->GetByID(ctx_, id);
  LH_ASSERT_OK(got);
  EXPECT_EQ(got->title, "Kickoff");
  EXPECT_EQ(got->date, T(9));

  LH_EXPECT_ERROR(meetings_->Create(ctx_, project, "  ", T(1)), "title cannot be empty");
  LH_EXPECT_ERROR(meetings_->Update(ctx_, id, "", T(1)), "title cannot be empty");
  // The refused update also carried T(1) and an empty title. Reading the title back shows that the
  // check runs before anything is stored.
  EXPECT_EQ(meetings_->GetByID(ctx_, id)->title, "Kickoff");
  // The title is valid here, so the title check cannot be what fails. An id that looks like a
  // relative path must be answered like an unknown one on both back ends.
  LH_EXPECT_NOT_FOUND(meetings_->Update(ctx_, "../x", "T", T(1)));
  LH_ASSERT_OK(meetings_->Delete(ctx_, id));
  LH_EXPECT_NOT_FOUND(meetings_->GetByID(ctx_, id));
}

TEST_P(ActorServiceTest, CreateAndUpdateTrimNamesAndNormaliseAttributes) {
  const std::string project = MakeProject();
  auto actor = actors_->Create(ctx_, project, "  Ada ", " Lovelace  ");
  LH_ASSERT_OK(actor);
  EXPECT_EQ(actor->name, "Ada");
  EXPECT_EQ(actor->last_name, "Lovelace");
  EXPECT_EQ(actor->attributes, Json::object());

  // A non-empty object is stored first so that the null update after it has something to replace.
  LH_ASSERT_OK(actors_->Update(ctx_, actor->id, "Ada", "King", Json{{"role", "analyst"}}));
  EXPECT_EQ(actors_->GetByID(ctx_, actor->id)->attributes, (Json{{"role", "analyst"}}));
  // Json() is null. Update stores it as an empty object and drops the earlier role, so null means
  // "clear the attributes", not "leave them alone".
  LH_ASSERT_OK(actors_->Update(ctx_, actor->id, " Ada ", "King", Json()));
  auto got = actors_->GetByID(ctx_, actor->id);
  LH_ASSERT_OK(got);
  EXPECT_EQ(got->attributes, Json::object());
  EXPECT_EQ(got->last_name, "King");

  for (const char* name : {"", " ", "\t"}) {
    LH_EXPECT_ERROR(actors_->Create(ctx_, project, name, "X"), "name cannot be empty");
    LH_EXPECT_ERROR(actors_->Update(ctx_, actor->id, name, "X", Json()), "name cannot be empty");
  }
  // The name is valid, so the call gets as far as the attributes check. A JSON string is refused,
  // and the last name "X" sent with it must not be stored either.
  LH_EXPECT_ERROR(actors_->Update(ctx_, actor->id, "Ada", "X", Json("text")),
                  "attributes must be an object");
  EXPECT_EQ(actors_->GetByID(ctx_, actor->id)->last_name, "King");
  LH_EXPECT_NOT_FOUND(actors_->Update(ctx_, "a/b", "Ada", "", Json()));
  auto listed = actors_->ListByProject(ctx_, project);
  LH_ASSERT_OK(listed);
  // One actor is left from the first Create, so the three blank-name attempts added no record.
  EXPECT_EQ(listed->size(), 1u);
}

TEST_P(NamedListServiceTest, StatusesAndGroupsTrimValidateAndLookUp) {
  auto status = statuses_->Create(ctx_, "  Blocked ");
  LH_ASSERT_OK(status);
  EXPECT_EQ(status->name, "Blocked");
  EXPECT_EQ(status->id.size(), 36u);
  auto twin = statuses_->Create(ctx_, "Blocked");  // names need not be unique
  LH_ASSERT_OK(twin);
  EXPECT_NE(twin->id, status->id);
  // With value_or a failed lookup shows up as "?" in a normal mismatch instead of reading a value
  // that is not there.
  EXPECT_EQ(statuses_->StatusName(ctx_, status->id).value_or("?"), "Blocked");
  LH_EXPECT_NOT_FOUND(statuses_->StatusName(ctx_, "missing"));
  LH_ASSERT_OK(statuses_->Rename(ctx_, status->id, " Stuck "));
  EXPECT_EQ(statuses_->StatusName(ctx_, status->id).value_or("?"), "Stuck");

  auto group = groups_->Create(ctx_, "\tSprint 1\n");
  LH_ASSERT_OK(group);
  EXPECT_EQ(group->name, "Sprint 1");
  LH_ASSERT_OK(groups_->Rename(ctx_, group->id, "Sprint 2"));
  auto groups = groups_->List(ctx_);
  LH_ASSERT_OK(groups);
  ASSERT_EQ(groups->size(), 1u);
  EXPECT_EQ((*groups)[0].name, "Sprint 2");

  for (const char* name : {"", "   "}) {
    LH_EXPECT_ERROR(statuses_->Create(ctx_, name), "name cannot be empty");
    LH_EXPECT_ERROR(statuses_->Rename(ctx_, status->id, name), "name cannot be empty");
    LH_EXPECT_ERROR(groups_->Create(ctx_, name), "name cannot be empty");
    LH_EXPECT_ERROR(groups_->Rename(ctx_, group->id, name), "name cannot be empty");
  }
  auto statuses = statuses_->List(ctx_);
  LH_ASSERT_OK(statuses);
  // The two are the renamed status and its twin. The blank names in the loop above created
  // nothing.
  EXPECT_EQ(statuses->size(), 2u);
  LH_EXPECT_NOT_FOUND(statuses_->Rename(ctx_, "../statuses", "X"));
  LH_EXPECT_NOT_FOUND(groups_->Rename(ctx_, "missing", "X"));
}

TEST_P(NamedListServiceTest, DeleteWithoutTaskServiceOnlyDeletes) {
  // This service shares the status repository with the fixture but is never given a task service,
  // so its Delete has no way to reach the tasks that use the status.
  service::StatusService unwired(s_.Statuses);
  auto status = unwired.Create(ctx_, "Alone");
  LH_ASSERT_OK(status);
  const domain::Task task = MakeTask();
  LH_ASSERT_OK(tasks_->SetStatus(ctx_, task.id, status->id));
  LH_ASSERT_OK(unwired.Delete(ctx_, status->id));
  EXPECT_EQ(Reload(task.id).status_id, status->id);  // dangling, as nothing cleared it
}

TEST_P(ReminderServiceTest, CreateUpdateDismissAndPending) {
  // The clock sits between the two trigger times used below: T(9) is already due and T(11) is not,
  // so just the first reminder counts as pending.
  clock_.Set(T(10, 12));
  service::CreateReminderRequest due;
  due.message = "";  // not validated
  due.trigger_at = T(9);
  auto first = reminders_->Create(ctx_, due);
  LH_ASSERT_OK(first);
  EXPECT_FALSE(first->project_id.has_value());
  EXPECT_FALSE(first->dismissed);

  const std::string project = MakeProject();
  service::CreateReminderRequest later;
  later.project_id = project;
  later.context_type = "task";
  later.context_id = "t1";
  later.message = "call back";
  later.trigger_at = T(11);
  auto second = reminders_->Create(ctx_, later);
  LH_ASSERT_OK(second);

  auto pending = reminders_->ListPending(ctx_);
  LH_ASSERT_OK(pending);
  ASSERT_EQ(pending->size(), 1u);
  EXPECT_EQ((*pending)[0].id, first->id);

  LH_ASSERT_OK(reminders_->Dismiss(ctx_, first->id));
  // The new time T(8) is also in the past. The reminder is therefore still due, and the dismissed
  // flag alone keeps it out of the pending list checked below.
  LH_ASSERT_OK(reminders_->Update(ctx_, first->id, "new text", T(8)));
  auto back = reminders_->GetByID(ctx_, first->id);
  LH_ASSERT_OK(back);
  EXPECT_EQ(back->message, "new text");
  EXPECT_EQ(back->trigger_at, T(8));
  EXPECT_TRUE(back->dismissed);  // untouched by Update
  EXPECT_TRUE(reminders_->ListPending(ctx_)->empty());
  LH_ASSERT_OK(reminders_->Undismiss(ctx_, first->id));
  // Clearing the flag is enough to bring the reminder back, because its trigger time has already
  // passed.
  EXPECT_EQ(reminders_->ListPending(ctx_)->size(), 1u);

  auto by_project = reminders_->ListAllByProject(ctx_, project);
  LH_ASSERT_OK(by_project);
  ASSERT_EQ(by_project->size(), 1u);
  EXPECT_EQ((*by_project)[0].context_id, "t1");
  LH_ASSERT_OK(reminders_->DeleteByProject(ctx_, project));
  // The first reminder has no project, so deleting by project leaves it as the one remaining
  // entry.
  EXPECT_EQ(reminders_->ListAll(ctx_)->size(), 1u);
  LH_ASSERT_OK(reminders_->Delete(ctx_, first->id));
  LH_EXPECT_NOT_FOUND(reminders_->GetByID(ctx_, first->id));
  LH_EXPECT_NOT_FOUND(reminders_->GetByID(ctx_, "../reminders"));
}

}  // namespace
}  // namespace lh::testing
