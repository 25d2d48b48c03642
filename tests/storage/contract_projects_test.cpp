// What every back end promises for projects, wiki pages, meeting notes and actors.
#include "storage/contract_fixture.h"

namespace lh::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace lh::storage;

// Checks projects and the records that hang under them by storing, changing and reading them back,
// with a project created first because the others carry its id. Nodes follow a path of their own:
// Create stores them, GetByID returns them, Update leaves the stored ones alone, SaveNodes
// replaces them without moving updated_at, and the lists leave them out. The clock is moved
// between calls, so each stamp shows which call wrote it. Deleting or purging projects also takes
// their dependent records along, while tasks outlive the project they name.
LH_CONTRACT_SUITE(ProjectContract);

TEST_P(ProjectContract, CreateAssignsIdAndTimesAndGetReturnsEverything) {
  clock_.Set(T(5, 9));
  Project p;
  p.name = "Apollo";
  p.image_data_url = "data:image/png;base64,AAAA";
  p.deadline_id = "d-1";
  p.created_at = p.updated_at = T(1);  // overwritten by Create
  p.nodes = TwoNodes("", "project");
  LH_EXPECT_OK(s_.Projects->Create(ctx_, p));

  // Create writes the new id and both stamps into p itself, and the lookup below depends on that
  // id.
  EXPECT_TRUE(IsV4UUID(p.id)) << p.id;
  EXPECT_EQ(p.created_at, T(5, 9));
  EXPECT_EQ(p.updated_at, T(5, 9));

  auto got = s_.Projects->GetByID(ctx_, p.id);
  LH_EXPECT_OK(got);
  EXPECT_EQ(got->id, p.id);
  EXPECT_EQ(got->name, "Apollo");
  EXPECT_EQ(got->image_data_url, "data:image/png;base64,AAAA");
  EXPECT_EQ(got->deadline_id, "d-1");
  EXPECT_EQ(got->created_at, T(5, 9));
  EXPECT_EQ(got->updated_at, T(5, 9));
  ExpectSameNodes(got->nodes, p.nodes);
}

// An id set by the caller is kept, and one is generated only when it is empty.
TEST_P(ProjectContract, CreateKeepsAGivenIdAndIdsAreFreshEachTime) {
  Project a;
  a.id = "my-own-id";
  a.name = "A";
  LH_EXPECT_OK(s_.Projects->Create(ctx_, a));
  EXPECT_EQ(a.id, "my-own-id");
  // Both projects are left without a name, so equal names must neither be refused nor lead to
  // equal ids.
  Project b, c;
  LH_EXPECT_OK(s_.Projects->Create(ctx_, b));
  LH_EXPECT_OK(s_.Projects->Create(ctx_, c));
  EXPECT_NE(b.id, c.id);
  // Finding the project under its given id shows that the id was stored, not just left untouched
  // in the caller's record.
  LH_EXPECT_OK(s_.Projects->GetByID(ctx_, "my-own-id"));
}

TEST_P(ProjectContract, ListReturnsEveryProjectWithoutNodes) {
  // An empty store is a success with an empty list, not a not-found error.
  auto empty = s_.Projects->List(ctx_);
  LH_EXPECT_OK(empty);
  EXPECT_THAT(*empty, IsEmpty());

  Project a;
  a.name = "A";
  // This project really has nodes stored, so their absence from the list below means that List
  // dropped them.
  a.nodes = TwoNodes("", "project");
  LH_EXPECT_OK(s_.Projects->Create(ctx_, a));
  Project b = MakeProject("B");

  auto list = s_.Projects->List(ctx_);
  LH_EXPECT_OK(list);
  EXPECT_EQ(Ids(*list), Sorted(a.id, b.id));
  for (const auto& p : *list) EXPECT_THAT(p.nodes, IsEmpty()) << p.name;
}

TEST_P(ProjectContract, UpdateKeepsCreationTimeAndNodesAndStampsUpdateTime) {
  clock_.Set(T(1));
  Project p;
  p.name = "Old";
  p.nodes = TwoNodes("", "project");
  LH_EXPECT_OK(s_.Projects->Create(ctx_, p));

  clock_.Set(T(2));
  // A fresh record with only the id copied over, so its nodes are empty. Update must not take that
  // as a request to delete the stored ones.
  Project change;
  change.id = p.id;
  change.name = "New";
  change.image_data_url = "data:image/gif;base64,R0lG";
  change.deadline_id = "d-9";
  change.created_at = T(20);  // ignored
  LH_EXPECT_OK(s_.Projects->Update(ctx_, change));
  EXPECT_EQ(change.updated_at, T(2));

  auto got = s_.Projects->GetByID(ctx_, p.id);
  LH_EXPECT_OK(got);
  EXPECT_EQ(got->name, "New");
  EXPECT_EQ(got->image_data_url, "data:image/gif;base64,R0lG");
  EXPECT_EQ(got->deadline_id, "d-9");
  // Three dates are in play: created on the 1st, updated on the 2nd, and the 20th offered by the
  // caller, which must not show up anywhere.
  EXPECT_EQ(got->created_at, T(1));
  EXPECT_EQ(got->updated_at, T(2));
  ExpectSameNodes(got->nodes, p.nodes);
}

TEST_P(ProjectContract, SaveNodesReplacesNodesAndLeavesUpdateTime) {
  clock_.Set(T(1));
  Project p = MakeProject();
  // SaveNodes runs on 3 March, yet updated_at must still read 1 March afterwards: saving nodes
  // does not count as an update of the project.
  clock_.Set(T(3));
  auto nodes = TwoNodes(p.id, "project");
  LH_EXPECT_OK(s_.Projects->SaveNodes(ctx_, p.id, nodes));
  auto got = s_.Projects->GetByID(ctx_, p.id);
  LH_EXPECT_OK(got);
  ExpectSameNodes(got->nodes, nodes);
  EXPECT_EQ(got->updated_at, T(1));

  // An empty list means that the project has no nodes from now on. It must clear both stored nodes
  // instead of being skipped as nothing to do.
  LH_EXPECT_OK(s_.Projects->SaveNodes(ctx_, p.id, {}));
  got = s_.Projects->GetByID(ctx_, p.id);
  LH_EXPECT_OK(got);
  EXPECT_THAT(got->nodes, IsEmpty());
}

TEST_P(ProjectContract, MissingProjectIsNotFound) {
  ExpectNotFound(s_.Projects->GetByID(ctx_, "nope"), "GetByID");
  Project p;
  p.id = "nope";
  ExpectNotFound(s_.Projects->Update(ctx_, p), "Update");
  // Even with no nodes to write, an unknown id has to be reported instead of passing as a success.
  ExpectNotFound(s_.Projects->SaveNodes(ctx_, "nope", {}), "SaveNodes");
}

// The wiki page belongs to its project and goes with it. The task only names the project in
// project_ids, so it stays.
TEST_P(ProjectContract, DeleteRemovesProjectAndItsRecordsButKeepsTasks) {
  Project p = MakeProject();
  WikiPage page;
  page.project_id = p.id;
  page.title = "Home";
  LH_EXPECT_OK(s_.Wiki->Create(ctx_, page));
  Task task;
  task.title = "t";
  task.project_ids = {p.id};
  LH_EXPECT_OK(s_.Tasks->Create(ctx_, task));

  LH_EXPECT_OK(s_.Projects->Delete(ctx_, p.id));
  ExpectNotFound(s_.Projects->GetByID(ctx_, p.id), "GetByID after Delete");
  ExpectNotFound(s_.Wiki->GetByID(ctx_, page.id), "wiki page of deleted project");
  // Only the existence of the task is checked, not what its project_ids hold after the deletion.
  LH_EXPECT_OK(s_.Tasks->GetByID(ctx_, task.id));
}

// Wiki pages, meeting notes and actors share the shape of the project-scoped family.
TEST_P(ProjectContract, WikiPagesRoundTripAndUpdate) {
  Project p = MakeProject();
  clock_.Set(T(4));
  WikiPage page;
  page.project_id = p.id;
  // No page with this id exists, so the reference must be stored as given.
  page.parent_page_id = "parent";
  page.title = "Home";
  page.position = 3;
  page.nodes = TwoNodes("", "wiki");
  LH_EXPECT_OK(s_.Wiki->Create(ctx_, page));
  EXPECT_TRUE(IsV4UUID(page.id));
  EXPECT_EQ(page.created_at, T(4));
  EXPECT_EQ(page.updated_at, T(4));

  auto got = s_.Wiki->GetByID(ctx_, page.id);
  LH_EXPECT_OK(got);
  EXPECT_EQ(got->project_id, p.id);
  EXPECT_EQ(got->parent_page_id, "parent");
  EXPECT_EQ(got->title, "Home");
  EXPECT_EQ(got->position, 3);
  ExpectSameNodes(got->nodes, page.nodes);

  clock_.Set(T(6));
  // A copy of what was read, so got can be assigned again below while change keeps the edited
  // values.
  WikiPage change = *got;
  change.title = "Start";
  change.position = 7;
  // Clearing the parent has to reach the store: an Update that wrote only fields with a value
  // would leave "parent" in place and fail the nullopt check.
  change.parent_page_id.reset();
  change.nodes.clear();  // Update keeps the stored nodes
  LH_EXPECT_OK(s_.Wiki->Update(ctx_, change));
  got = s_.Wiki->GetByID(ctx_, page.id);
  LH_EXPECT_OK(got);
  EXPECT_EQ(got->title, "Start");
  EXPECT_EQ(got->position, 7);
  EXPECT_EQ(got->parent_page_id, std::nullopt);
  EXPECT_EQ(got->created_at, T(4));
  EXPECT_EQ(got->updated_at, T(6));
  ExpectSameNodes(got->nodes, page.nodes);

  clock_.Set(T(8));
  LH_EXPECT_OK(s_.Wiki->SaveNodes(ctx_, page.id, {}));
  got = s_.Wiki->GetByID(ctx_, page.id);
  LH_EXPECT_OK(got);
  EXPECT_THAT(got->nodes, IsEmpty());
  // The nodes were saved on 8 March, but the stamp remains that of the Update on 6 March.
  EXPECT_EQ(got->updated_at, T(6));
}

TEST_P(ProjectContract, ListsByProjectFilterAndDropNodes) {
  Project a = MakeProject("A");
  Project b = MakeProject("B");
  std::vector<std::string> pages_a, notes_a, actors_a;
  // Both projects get records with the same titles, names, positions and dates, so nothing but
  // project_id can tell them apart in the lists.
  for (const auto* proj : {&a, &b}) {
    for (int i = 0; i < 2; ++i) {
      WikiPage page;
      page.project_id = proj->id;
      page.title = "p";
      page.position = i;
      page.nodes = TwoNodes("", "wiki");
      LH_EXPECT_OK(s_.Wiki->Create(ctx_, page));
      MeetingNote note;
      note.project_id = proj->id;
      note.title = "m";
      // The two notes of a project fall on 10 and 11 March.
      note.date = T(10 + i);
      note.nodes = TwoNodes("", "meeting");
      LH_EXPECT_OK(s_.Meetings->Create(ctx_, note));
      Actor actor;
      actor.project_id = proj->id;
      actor.name = i == 0 ? "Ada" : "Bob";
      actor.attributes = lh::Json{{"role", "lead"}};
      LH_EXPECT_OK(s_.Actors->Create(ctx_, actor));
      // The pointer comparison picks the records of project A. Those of B are stored only to show
      // that the filter leaves them out.
      if (proj == &a) {
        pages_a.push_back(page.id);
        notes_a.push_back(note.id);
        actors_a.push_back(actor.id);
      }
    }
  }
  // Ids returns sorted ids, and generated ids do not follow the order of creation, so the expected
  // lists are sorted as well.
  std::sort(pages_a.begin(), pages_a.end());
  std::sort(notes_a.begin(), notes_a.end());
  std::sort(actors_a.begin(), actors_a.end());

  auto pages = s_.Wiki->ListByProject(ctx_, a.id);
  LH_EXPECT_OK(pages);
  EXPECT_EQ(Ids(*pages), pages_a);
  for (const auto& page : *pages) EXPECT_THAT(page.nodes, IsEmpty());
  auto notes = s_.Meetings->ListByProject(ctx_, a.id);
  LH_EXPECT_OK(notes);
  EXPECT_EQ(Ids(*notes), notes_a);
  for (const auto& note : *notes) EXPECT_THAT(note.nodes, IsEmpty());
  auto actors = s_.Actors->ListByProject(ctx_, a.id);
  LH_EXPECT_OK(actors);
  EXPECT_EQ(Ids(*actors), actors_a);
  // Attributes stay in the list, unlike the nodes of pages and notes.
  for (const auto& actor : *actors) EXPECT_EQ(actor.attributes, (lh::Json{{"role", "lead"}}));

  // Listing an unknown project succeeds with an empty list, whereas looking up an unknown record
  // by id gives not-found.
  const std::string unknown = "no-such-project";
  auto none = s_.Wiki->ListByProject(ctx_, unknown);
  LH_EXPECT_OK(none);
  EXPECT_THAT(*none, IsEmpty());
  auto no_notes = s_.Meetings->ListByProject(ctx_, unknown);
  LH_EXPECT_OK(no_notes);
  EXPECT_THAT(*no_notes, IsEmpty());
  auto no_actors = s_.Actors->ListByProject(ctx_, unknown);
  LH_EXPECT_OK(no_actors);
  EXPECT_THAT(*no_actors, IsEmpty());
}

TEST_P(ProjectContract, MeetingNoteUpdateStoresTitleAndDate) {
  Project p = MakeProject();
  clock_.Set(T(1));
  MeetingNote note;
  note.project_id = p.id;
  note.title = "Kick-off";
  // The date of the meeting is the caller's own value and unrelated to the clock, which stands at
  // 1 March.
  note.date = T(2);
  note.nodes = TwoNodes("", "meeting");
  LH_EXPECT_OK(s_.Meetings->Create(ctx_, note));
  clock_.Set(T(3));
  note.title = "Kick-off (moved)";
  note.date = T(4);
  // Emptied in the caller's record only. The count of two at the end shows that Update kept the
  // stored nodes.
  note.nodes.clear();
  LH_EXPECT_OK(s_.Meetings->Update(ctx_, note));
  auto got = s_.Meetings->GetByID(ctx_, note.id);
  LH_EXPECT_OK(got);
  EXPECT_EQ(got->title, "Kick-off (moved)");
  EXPECT_EQ(got->date, T(4));
  EXPECT_EQ(got->created_at, T(1));
  EXPECT_EQ(got->updated_at, T(3));
  EXPECT_EQ(got->nodes.size(), 2u);
}

TEST_P(ProjectContract, ActorRoundTripUpdateAndDelete) {
  Project p = MakeProject();
  clock_.Set(T(1));
  Actor actor;
  actor.project_id = p.id;
  actor.name = "Ada";
  actor.last_name = "Lovelace";
  actor.attributes = lh::Json{{"email", "ada@example.org"}, {"n", 1}};
  LH_EXPECT_OK(s_.Actors->Create(ctx_, actor));
  EXPECT_EQ(actor.created_at, T(1));

  clock_.Set(T(2));
  actor.name = "Augusta";
  // The attributes are replaced as a whole, not merged: "n" was stored by Create and must be gone
  // after the update.
  actor.attributes = lh::Json{{"email", "a@example.org"}};
  LH_EXPECT_OK(s_.Actors->Update(ctx_, actor));
  auto got = s_.Actors->GetByID(ctx_, actor.id);
  LH_EXPECT_OK(got);
  EXPECT_EQ(got->name, "Augusta");
  // The same record was sent again with last_name untouched, so it has to come back unchanged
  // beside the new name.
  EXPECT_EQ(got->last_name, "Lovelace");
  EXPECT_EQ(got->attributes, (lh::Json{{"email", "a@example.org"}}));
  EXPECT_EQ(got->created_at, T(1));
  EXPECT_EQ(got->updated_at, T(2));

  LH_EXPECT_OK(s_.Actors->Delete(ctx_, actor.id));
  ExpectNotFound(s_.Actors->GetByID(ctx_, actor.id), "actor after Delete");
}

TEST_P(ProjectContract, FamilyLookupsOfMissingIdsAreNotFound) {
  Project p = MakeProject();
  ExpectNotFound(s_.Wiki->GetByID(ctx_, "x"), "wiki GetByID");
  ExpectNotFound(s_.Wiki->SaveNodes(ctx_, "x", {}), "wiki SaveNodes");
  WikiPage page;
  page.id = "x";
  // The project does exist, so the not-found error can only come from the unknown page id. The
  // note and the actor below are set up the same way.
  page.project_id = p.id;
  ExpectNotFound(s_.Wiki->Update(ctx_, page), "wiki Update");
  ExpectNotFound(s_.Meetings->GetByID(ctx_, "x"), "meeting GetByID");
  ExpectNotFound(s_.Meetings->SaveNodes(ctx_, "x", {}), "meeting SaveNodes");
  MeetingNote note;
  note.id = "x";
  note.project_id = p.id;
  ExpectNotFound(s_.Meetings->Update(ctx_, note), "meeting Update");
  ExpectNotFound(s_.Actors->GetByID(ctx_, "x"), "actor GetByID");
  Actor actor;
  actor.id = "x";
  actor.project_id = p.id;
  ExpectNotFound(s_.Actors->Update(ctx_, actor), "actor Update");
}

TEST_P(ProjectContract, DeleteRemovesOnlyThatRecord) {
  Project p = MakeProject();
  // Two untitled pages in one project differ only by their ids, so Delete has to pick its record
  // by id alone.
  WikiPage one, two;
  one.project_id = two.project_id = p.id;
  LH_EXPECT_OK(s_.Wiki->Create(ctx_, one));
  LH_EXPECT_OK(s_.Wiki->Create(ctx_, two));
  MeetingNote note;
  note.project_id = p.id;
  LH_EXPECT_OK(s_.Meetings->Create(ctx_, note));

  LH_EXPECT_OK(s_.Wiki->Delete(ctx_, one.id));
  LH_EXPECT_OK(s_.Meetings->Delete(ctx_, note.id));
  auto pages = s_.Wiki->ListByProject(ctx_, p.id);
  LH_EXPECT_OK(pages);
  // Exactly one page may be left, and it must be the second: this catches a Delete that removed
  // too much as well as one that removed nothing.
  EXPECT_THAT(Ids(*pages), ElementsAre(two.id));
  ExpectNotFound(s_.Meetings->GetByID(ctx_, note.id), "meeting after Delete");
}

TEST_P(ProjectContract, PurgeRemovesEveryProjectAndItsRecords) {
  Project a = MakeProject("A");
  Project b = MakeProject("B");
  // The actor hangs under project A and is never deleted directly, so its absence at the end shows
  // that Purge reaches the records of a project too.
  Actor actor;
  actor.project_id = a.id;
  LH_EXPECT_OK(s_.Actors->Create(ctx_, actor));
  LH_EXPECT_OK(s_.Projects->Purge(ctx_));
  auto list = s_.Projects->List(ctx_);
  LH_EXPECT_OK(list);
  EXPECT_THAT(*list, IsEmpty());
  ExpectNotFound(s_.Actors->GetByID(ctx_, actor.id), "actor after project Purge");
  // The lookup by id backs up the empty list: the project must be gone itself, not merely left out
  // of List.
  ExpectNotFound(s_.Projects->GetByID(ctx_, b.id), "project after Purge");
}

}  // namespace
}  // namespace lh::testing
