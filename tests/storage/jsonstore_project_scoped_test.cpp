// Behaviour of the JSON back end's project-scoped repositories that the SQLite back end does not
// share: what deletes take with them, look-ups by the passed project id, topics' links and
// description documents in files, and threads and messages filed by their topic's project.
#include "storage/jsonstore_fixture.h"

namespace lh::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using namespace lh::storage;

// Adds one helper, FillProject, to the JSON store fixture so that tests can delete, purge or
// damage a populated project folder and then see which files remain. The tests act through the
// repositories in s_ and check the result on disk through Exists, Get and Mode. Failures come from
// fs_, where a fault set with FailPaths stays active until Clear.
class JsonProjectScopedTest : public JsonStoreTest {
 protected:
  // A project with one record of every kind filed in its folder, and an attachment file.
  void FillProject(const std::string& id) {
    MakeProject(id);
    WikiPage page;
    page.project_id = id;
    LH_EXPECT_OK(s_.Wiki->Create(ctx_, page));
    MeetingNote note;
    note.project_id = id;
    LH_EXPECT_OK(s_.Meetings->Create(ctx_, note));
    Actor actor;
    actor.project_id = id;
    LH_EXPECT_OK(s_.Actors->Create(ctx_, actor));
    Deadline deadline;
    deadline.project_id = id;
    LH_EXPECT_OK(s_.Deadlines->Create(ctx_, deadline));
    Topic topic;
    // Both ids are built from the project id, so "p1" gives "p1-topic" and "p1-thread". Tests can
    // then spell out the file paths, and two filled projects do not share ids.
    topic.id = id + "-topic";
    topic.project_id = id;
    LH_EXPECT_OK(s_.Topics->Create(ctx_, topic));
    // The order topic, thread, message matters: creating a thread fails unless some project holds
    // its topic, and a message needs its thread in the same way.
    Thread thread;
    thread.id = id + "-thread";
    thread.topic_id = topic.id;
    LH_EXPECT_OK(s_.Threads->Create(ctx_, thread));
    Message message;
    message.thread_id = thread.id;
    LH_EXPECT_OK(s_.Messages->Create(ctx_, message));
    // Written straight to disk rather than through a repository, so the folder also holds a file
    // that is not a record.
    Put(id + "/attachments/abc.bin", "bytes");
  }
};

TEST_F(JsonProjectScopedTest, ProjectDeleteRemovesTheFolderWholeButNotTasksOrReminders) {
  FillProject("p1");
  Task task;
  // The task and the reminder only refer to p1. Their files lie outside its folder, which is why
  // they outlive it.
  task.project_ids = {"p1"};
  LH_EXPECT_OK(s_.Tasks->Create(ctx_, task));
  Reminder reminder;
  reminder.project_id = "p1";
  LH_EXPECT_OK(s_.Reminders->Create(ctx_, reminder));

  LH_EXPECT_OK(s_.Projects->Delete(ctx_, "p1"));
  // Checking the folder itself also covers the attachment and every record that FillProject put
  // there.
  EXPECT_FALSE(Exists("p1"));
  LH_EXPECT_OK(s_.Tasks->GetByID(ctx_, task.id));
  LH_EXPECT_OK(s_.Reminders->GetByID(ctx_, reminder.id));
  // Delete is not idempotent: once the folder is gone, the same id is reported like one that was
  // never used.
  ExpectNotFound(s_.Projects->Delete(ctx_, "p1"), "second Delete");
  ExpectNotFound(s_.Projects->Delete(ctx_, "never-there"), "Delete of an unknown id");
}

TEST_F(JsonProjectScopedTest, ProjectPurgeRemovesProjectFoldersOnlyAndIgnoresFailures) {
  FillProject("p1");
  FillProject("p2");
  // The ghost folder holds a wiki record but no project.json, so Purge must not take it for a
  // project.
  Put("ghost/wiki/w.json", R"({"id": "w", "projectId": "ghost"})");
  Reminder reminder;
  reminder.project_id = "p1";
  LH_EXPECT_OK(s_.Reminders->Create(ctx_, reminder));

  // The fault hits p1 but not p2, so a single Purge shows both that a failed removal goes
  // unreported and that the other project is still removed.
  fs_.FailPaths(FaultFs::Op::kRemoveAll, "p1", EIO);
  LH_EXPECT_OK(s_.Projects->Purge(ctx_));
  fs_.Clear();
  EXPECT_TRUE(Exists("p1/project.json"));  // its removal failed, silently
  EXPECT_FALSE(Exists("p2"));
  EXPECT_TRUE(Exists("ghost/wiki/w.json"));
  LH_EXPECT_OK(s_.Reminders->GetByID(ctx_, reminder.id));

  // The empty pattern is meant to match every path, so no folder can be listed. Purge still has to
  // return success, and the call after Clear is the one that must finally remove p1.
  fs_.FailPaths(FaultFs::Op::kList, "", EIO);
  LH_EXPECT_OK(s_.Projects->Purge(ctx_));
  fs_.Clear();
  LH_EXPECT_OK(s_.Projects->Purge(ctx_));
  EXPECT_FALSE(Exists("p1"));
  // These shared folders sit beside the project folders. All five must exist afterwards, although
  // this test wrote nothing but a reminder into them.
  for (const char* folder : {"tasks", "reminders", "activity", "statuses", "task_groups"}) {
    EXPECT_TRUE(Exists(folder)) << folder;
  }
}

TEST_F(JsonProjectScopedTest, ProjectUpdateWritesThePassedProjectWithStoredCreationAndNodes) {
  // Creation happens at T(1), the update at T(2), and the passed record claims T(9). With three
  // different times the checks can tell which one was kept.
  clock_.Set(T(1));
  Project p;
  p.id = "p1";
  p.name = "A";
  p.nodes = TwoNodes("p1", "project");
  LH_EXPECT_OK(s_.Projects->Create(ctx_, p));
  clock_.Set(T(2));
  // This record has a new name, a wrong creation time and no nodes. Update keeps the name "B", but
  // fills in T(1) and the two stored nodes and writes them back into the caller's object.
  Project change;
  change.id = "p1";
  change.name = "B";
  change.created_at = T(9);
  LH_EXPECT_OK(s_.Projects->Update(ctx_, change));
  // The caller's object now is what the file holds.
  EXPECT_EQ(change.created_at, T(1));
  EXPECT_EQ(change.nodes.size(), 2u);
  // Comparing the whole file with the serialised object covers the remaining fields too, such as
  // the name, without listing them.
  EXPECT_EQ(Get("p1/project.json"), domain::WriteRecord(change));
}

// Family members looked up by the passed record's project id, not by id alone.
TEST_F(JsonProjectScopedTest, UpdateUnderAnotherProjectIdIsNotFound) {
  MakeProject("p1");
  MakeProject("p2");
  WikiPage page;
  page.project_id = "p1";
  LH_EXPECT_OK(s_.Wiki->Create(ctx_, page));
  MeetingNote note;
  note.project_id = "p1";
  LH_EXPECT_OK(s_.Meetings->Create(ctx_, note));
  Actor actor;
  actor.project_id = "p1";
  LH_EXPECT_OK(s_.Actors->Create(ctx_, actor));
  Topic topic;
  topic.project_id = "p1";
  LH_EXPECT_OK(s_.Topics->Create(ctx_, topic));

  // p2 is a real project, so the not-found results below come from the missing record and not from
  // a missing project.
  page.project_id = note.project_id = actor.project_id = topic.project_id = "p2";
  ExpectNotFound(s_.Wiki->Update(ctx_, page), "wiki moved by Update");
  ExpectNotFound(s_.Meetings->Update(ctx_, note), "meeting moved by Update");
  ExpectNotFound(s_.Actors->Update(ctx_, actor), "actor moved by Update");
  ExpectNotFound(s_.Topics->Update(ctx_, topic), "topic moved by Update");
  EXPECT_EQ(s_.Wiki->GetByID(ctx_, page.id)->project_id, "p1");
  // The refused updates must not leave an empty folder behind in the target project.
  EXPECT_FALSE(Exists("p2/wiki"));
}

TEST_F(JsonProjectScopedTest, CreateUnderAMissingProjectMakesTheFolders) {
  for (const char* sub : {"wiki", "meetings", "actors", "deadlines", "topics"}) {
    SCOPED_TRACE(sub);
    // Each kind gets its own project name, for example "nowhere-wiki", so a folder made for one
    // kind cannot help the next.
    const std::string project = std::string("nowhere-") + sub;
    std::string id;
    if (std::string(sub) == "wiki") {
      WikiPage r;
      r.project_id = project;
      LH_EXPECT_OK(s_.Wiki->Create(ctx_, r));
      // The id was left empty; Create generates one and stores it in the passed record, which is
      // how the file name is known below.
      id = r.id;
    } else if (std::string(sub) == "meetings") {
      MeetingNote r;
      r.project_id = project;
      LH_EXPECT_OK(s_.Meetings->Create(ctx_, r));
      id = r.id;
    } else if (std::string(sub) == "actors") {
      Actor r;
      r.project_id = project;
      LH_EXPECT_OK(s_.Actors->Create(ctx_, r));
      id = r.id;
    } else if (std::string(sub) == "deadlines") {
      Deadline r;
      r.project_id = project;
      LH_EXPECT_OK(s_.Deadlines->Create(ctx_, r));
      id = r.id;
    } else {
      Topic r;
      r.project_id = project;
      LH_EXPECT_OK(s_.Topics->Create(ctx_, r));
      id = r.id;
    }
    EXPECT_TRUE(Exists(project + "/" + sub + "/" + id + ".json"));
    // The project folder made on the way must be open to its owner alone.
    EXPECT_EQ(Mode(P(project)), 0700u);
  }
  // A folder without project.json is not a project, so the five folders just made do not show up
  // in the list.
  auto projects = s_.Projects->List(ctx_);
  LH_EXPECT_OK(projects);
  EXPECT_THAT(*projects, IsEmpty());
}

TEST_F(JsonProjectScopedTest, DeletesOfUnknownIdsAreNotFoundAndOtherRemovalFailuresReported) {
  // With a filled project, each folder exists and holds a record, so not found can only be about
  // the id "x".
  FillProject("p1");
  ExpectNotFound(s_.Wiki->Delete(ctx_, "x"), "wiki");
  ExpectNotFound(s_.Meetings->Delete(ctx_, "x"), "meeting");
  ExpectNotFound(s_.Actors->Delete(ctx_, "x"), "actor");
  ExpectNotFound(s_.Deadlines->Delete(ctx_, "x"), "deadline");
  ExpectNotFound(s_.Topics->Delete(ctx_, "x"), "topic");
  ExpectNotFound(s_.Threads->Delete(ctx_, "x"), "thread");
  ExpectNotFound(s_.Messages->Delete(ctx_, "x"), "message");

  // A file that is there but cannot be removed is a failure, not a silent success.
  fs_.FailPaths(FaultFs::Op::kRemove, "/topics/", EBUSY);
  // EBUSY stands for a failure other than a missing file. It must reach the caller with the
  // system's text, which contains "busy", instead of turning into not found.
  auto deleted = s_.Topics->Delete(ctx_, "p1-topic");
  ASSERT_FALSE(deleted.has_value());
  EXPECT_THAT(deleted.error().message(), HasSubstr("busy"));
  EXPECT_TRUE(Exists("p1/topics/p1-topic.json"));
}

TEST_F(JsonProjectScopedTest, DeadlineUpdateRewritesInPlaceWithThePassedProjectId) {
  MakeProject("p1");
  MakeProject("p2");
  Deadline d;
  d.id = "d1";
  d.project_id = "p1";
  d.name = "Launch";
  LH_EXPECT_OK(s_.Deadlines->Create(ctx_, d));
  // Unlike wiki pages, meetings, actors and topics, a deadline is found by its id alone. Changing
  // the project id therefore does not make Update fail; the file stays in p1 and merely says p2
  // inside.
  d.project_id = "p2";
  d.name = "Launch moved?";
  LH_EXPECT_OK(s_.Deadlines->Update(ctx_, d));
  EXPECT_THAT(Get("p1/deadlines/d1.json"), HasSubstr("\"projectId\": \"p2\""));
  EXPECT_FALSE(Exists("p2/deadlines"));
  auto old_list = s_.Deadlines->ListByProject(ctx_, "p1");
  LH_EXPECT_OK(old_list);
  // ListByProject goes by folder and not by the stored projectId, so p1 still lists the deadline
  // that names p2, while p2 lists nothing.
  ASSERT_EQ(old_list->size(), 1u);
  EXPECT_EQ((*old_list)[0].project_id, "p2");
  auto new_list = s_.Deadlines->ListByProject(ctx_, "p2");
  LH_EXPECT_OK(new_list);
  EXPECT_THAT(*new_list, IsEmpty());
}

TEST_F(JsonProjectScopedTest, DeadlineListAllGoesFolderByFolderInNameOrder) {
  // The files are put down out of order. The one under "tasks" shows that ListAll looks into a
  // folder that is no project as well.
  for (const char* rel : {"b/deadlines/d1.json", "a/deadlines/d9.json", "a/deadlines/d2.json",
                          "tasks/deadlines/d0.json"}) {
    // The id is the first two characters of the file name: "b/deadlines/d1.json" gives "d1.json"
    // and then "d1".
    const std::string id = lh::fs::Base(rel).substr(0, 2);
    Put(rel, R"({"id": ")" + id + R"("})");
  }
  auto all = s_.Deadlines->ListAll(ctx_);
  LH_EXPECT_OK(all);
  std::vector<std::string> order;
  for (const auto& d : *all) order.push_back(d.id);
  // Folder order comes first and file name second: a gives d2 and d9, b gives d1, tasks gives d0.
  // Sorting by id alone would put d0 first.
  EXPECT_THAT(order, ElementsAre("d2", "d9", "d1", "d0"));
}

TEST_F(JsonProjectScopedTest, TopicListsCarryLinksAndDescriptionDocuments) {
  MakeProject("p1");
  Topic topic;
  topic.id = "t1";
  topic.project_id = "p1";
  // The nodes are stored so that the list has something to leave out; the last check on the list
  // expects them to be empty.
  topic.nodes = TwoNodes("t1", "topic");
  LH_EXPECT_OK(s_.Topics->Create(ctx_, topic));
  LH_EXPECT_OK(s_.Topics->SaveDescriptionNodes(ctx_, "t1", R"({"type": "doc"})"));
  TopicLink link;
  link.topic_id = "t1";
  link.resource_type = "wiki";
  LH_EXPECT_OK(s_.Topics->AddLink(ctx_, link));
  auto list = s_.Topics->ListByProject(ctx_, "p1");
  LH_EXPECT_OK(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].links.size(), 1u);
  // Saved with a space after the colon but read back without it: the document is parsed and
  // written anew, so its spacing is not kept.
  EXPECT_EQ((*list)[0].description_nodes, R"({"type":"doc"})");
  EXPECT_THAT((*list)[0].nodes, IsEmpty());
  // Embedded as JSON and indented with the rest, not as a quoted text.
  EXPECT_THAT(Get("p1/topics/t1.json"),
              HasSubstr("\"descriptionNodes\": {\n    \"type\": \"doc\"\n  },"));
}

TEST_F(JsonProjectScopedTest, LinkChangesStampTheTopicAndNeedAnExistingTopic) {
  MakeProject("p1");
  clock_.Set(T(1));
  Topic topic;
  topic.id = "t1";
  topic.project_id = "p1";
  topic.state = "";  // stored as given
  LH_EXPECT_OK(s_.Topics->Create(ctx_, topic));

  clock_.Set(T(2));
  TopicLink link;
  link.topic_id = "t1";
  link.resource_type = "topic";  // no check of the type
  link.resource_id = "r";
  LH_EXPECT_OK(s_.Topics->AddLink(ctx_, link));
  LH_EXPECT_OK(s_.Topics->AddLink(ctx_, link));  // duplicates are kept
  auto got = s_.Topics->GetByID(ctx_, "t1");
  LH_EXPECT_OK(got);
  EXPECT_EQ(got->updated_at, T(2));
  EXPECT_EQ(got->state, "");
  ASSERT_EQ(got->links.size(), 2u);
  // The same link object was passed twice, yet each stored link needs an id of its own, or
  // RemoveLink could not tell them apart.
  EXPECT_NE(got->links[0].id, got->links[1].id);
  EXPECT_EQ(got->links[0].resource_type, "topic");

  clock_.Set(T(3));
  // Removing a link that is not there succeeds and still moves the topic's update time on to T(3).
  LH_EXPECT_OK(s_.Topics->RemoveLink(ctx_, "t1", "no-such-link"));
  EXPECT_EQ(s_.Topics->GetByID(ctx_, "t1")->updated_at, T(3));

  link.topic_id = "unknown";
  ExpectNotFound(s_.Topics->AddLink(ctx_, link), "AddLink to an unknown topic");
  ExpectNotFound(s_.Topics->RemoveLink(ctx_, "unknown", "l"), "RemoveLink on an unknown topic");
}

TEST_F(JsonProjectScopedTest, DescriptionDocumentsThatAreNotJsonAreRefused) {
  MakeProject("p1");
  Topic topic;
  topic.id = "t1";
  topic.project_id = "p1";
  LH_EXPECT_OK(s_.Topics->Create(ctx_, topic));
  LH_EXPECT_OK(s_.Topics->SaveDescriptionNodes(ctx_, "t1", R"({"type":"doc"})"));
  // Kept to show that a refused document leaves the file unchanged, byte for byte.
  const std::string before = Get("p1/topics/t1.json");
  auto refused = s_.Topics->SaveDescriptionNodes(ctx_, "t1", "{not json");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code(), lh::ErrorCode::kParse);
  EXPECT_EQ(Get("p1/topics/t1.json"), before);

  // An empty text clears the document: the key disappears from the file, and reading gives an
  // empty string again.
  LH_EXPECT_OK(s_.Topics->SaveDescriptionNodes(ctx_, "t1", ""));
  EXPECT_THAT(Get("p1/topics/t1.json"), ::testing::Not(HasSubstr("descriptionNodes")));
  EXPECT_EQ(s_.Topics->GetByID(ctx_, "t1")->description_nodes, "");
}

TEST_F(JsonProjectScopedTest, TopicDeleteLeavesThreadsAndMessagesOnDisk) {
  FillProject("p1");
  LH_EXPECT_OK(s_.Topics->Delete(ctx_, "p1-topic"));
  EXPECT_FALSE(Exists("p1/topics/p1-topic.json"));
  EXPECT_TRUE(Exists("p1/threads/p1-thread.json"));
  // The thread's file still exists, but with the topic gone the list is empty rather than an
  // error.
  auto threads = s_.Threads->ListByTopic(ctx_, "p1-topic");
  LH_EXPECT_OK(threads);
  EXPECT_THAT(*threads, IsEmpty());
  auto messages = s_.Messages->ListByThread(ctx_, "p1-thread");  // the thread is still there
  LH_EXPECT_OK(messages);
  EXPECT_EQ(messages->size(), 1u);
}

TEST_F(JsonProjectScopedTest, ThreadsAndMessagesNeedAProjectThatHoldsTheirParent) {
  // A quote, a backslash and a newline in the id check that the error message shows it quoted and
  // escaped on one line.
  const std::string odd = "a\"b\\c\n";
  Thread thread;
  thread.topic_id = odd;
  auto made = s_.Threads->Create(ctx_, thread);
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error().message(), R"(topic "a\"b\\c\n" not found in any project)");
  // A missing parent on Create is an ordinary failure. Not found is kept for the record being
  // addressed, as in the Rename below.
  EXPECT_FALSE(lh::is_not_found(made.error()));
  Message message;
  message.thread_id = "th-x";
  auto sent = s_.Messages->Create(ctx_, message);
  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(sent.error().message(), R"(thread "th-x" not found in any project)");

  ExpectNotFound(s_.Threads->Rename(ctx_, "th-x", "n"), "Rename of an unknown thread");

  // Filed under the project that holds the topic.
  FillProject("p1");
  EXPECT_TRUE(Exists("p1/threads/p1-thread.json"));
  EXPECT_EQ(s_.Messages->ListByThread(ctx_, "p1-thread")->size(), 1u);
}

TEST_F(JsonProjectScopedTest, ThreadDeletesLeaveMessagesAndDeleteByTopicIgnoresFailures) {
  FillProject("p1");
  // Two more threads join p1-topic, while the third belongs to another topic of the same project
  // and must survive DeleteByTopic.
  Thread second, third, elsewhere;
  second.id = "th-2";
  third.id = "th-3";
  second.topic_id = third.topic_id = "p1-topic";
  Topic other;
  other.id = "other";
  other.project_id = "p1";
  LH_EXPECT_OK(s_.Topics->Create(ctx_, other));
  elsewhere.topic_id = "other";
  // The loop goes through pointers so that the id generated for elsewhere lands in the variable
  // itself; the last check builds a path from it.
  for (Thread* t : {&second, &third, &elsewhere}) LH_EXPECT_OK(s_.Threads->Create(ctx_, *t));

  LH_EXPECT_OK(s_.Threads->Delete(ctx_, "p1-thread"));
  EXPECT_EQ(s_.Messages->ListByThread(ctx_, "p1-thread")->size(), 0u);  // thread gone ...
  // The message's id was generated inside FillProject and is not known here, so the test counts
  // the files in the folder instead.
  auto files = lh::RealFs().ListDir(P("p1/messages"));
  ASSERT_TRUE(files.has_value());
  EXPECT_EQ(files->size(), 1u);  // ... its message file stays

  // Only the removal of th-2 fails. DeleteByTopic must still report success and remove th-3.
  fs_.FailPaths(FaultFs::Op::kRemove, "th-2", EIO);
  LH_EXPECT_OK(s_.Threads->DeleteByTopic(ctx_, "p1-topic"));
  fs_.Clear();
  EXPECT_TRUE(Exists("p1/threads/th-2.json"));
  EXPECT_FALSE(Exists("p1/threads/th-3.json"));
  EXPECT_TRUE(Exists("p1/threads/" + elsewhere.id + ".json"));
}

}  // namespace
}  // namespace lh::testing
