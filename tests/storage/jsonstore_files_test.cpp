// The JSON back end's file mechanics: the tree NewStores makes, the record file format, the
// listing rule, damaged and stray files, ids that cannot be file names, failed writes, and locks.
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#include "settings/settings.h"
#include "storage/jsonstore_fixture.h"

namespace lh::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using namespace lh::storage;
namespace jsonstore = lh::storage::jsonstore;

// Checks what the JSON stores leave on disk and how they react to what they find there. The tests
// act through the stores in s_, which run on the fault-injecting fs_, but plant and inspect files
// through Put, Get and Exists, which use the real file system and so still work while a fault is
// set. Each test starts with a fresh temporary root. The unsafe-id test stands outside the fixture
// because it must also see the folder above its root.
class JsonFilesTest : public JsonStoreTest {};

// The root only has to be closed to group and others, while each of the five global folders must
// be exactly 0700.
TEST_F(JsonFilesTest, NewStoresMakesTheGlobalFoldersPrivate) {
  EXPECT_EQ(Mode(dir_.path()) & 0077, 0u);
  for (const char* folder : {"tasks", "reminders", "activity", "statuses", "task_groups"}) {
    EXPECT_TRUE(lh::RealFs().IsDir(P(folder))) << folder;
    EXPECT_EQ(Mode(P(folder)), 0700u) << folder;
  }
}

TEST_F(JsonFilesTest, NewStoresReturnsTheFirstFolderFailureAndNoBundle) {
  // The root does not exist yet, so the first case fails on making the root itself and the other
  // two on a folder inside it.
  for (const char* folder : {"nested/root", "reminders", "task_groups"}) {
    FaultFs fs;
    // The pattern matches part of a path, so "reminders" hits nested/root/reminders and lets the
    // root be made. The error must then name the folder that failed as well as the system's
    // reason.
    fs.FailPaths(FaultFs::Op::kMkdir, folder, EACCES);
    auto opened = jsonstore::NewStores(dir_.Join("nested/root"), clock_, fs);
    ASSERT_FALSE(opened.has_value()) << folder;
    EXPECT_THAT(opened.error().message(), HasSubstr(folder));
    EXPECT_THAT(opened.error().message(), HasSubstr("Permission denied"));
  }
}

// Sets an environment variable for the length of a scope and puts the earlier state back at the
// end. The environment belongs to the whole process, so a leaked value would change where later
// tests find their data. Only the name's pointer is kept, so the name must outlive the guard;
// string literals do.
class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name) {
    const char* v = std::getenv(name);
    // The value is copied because a later setenv may invalidate the pointer getenv returned. An
    // empty optional records "was not set", which differs from "was set to an empty string".
    if (v != nullptr) old_ = v;
  }
  // Runs on early returns too, so a failed ASSERT in the test still restores the variable.
  ~EnvGuard() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // Null removes the variable, whereas "" sets it to an empty value; the cases below need both.
  void Set(const char* value) {
    if (value == nullptr) {
      unsetenv(name_);
    } else {
      setenv(name_, value, 1);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(JsonFilesTest, DataDirFollowsXdgDataHomeThenHome) {
  // Both guards must exist before the first Set, or the values to restore would already be lost.
  EnvGuard xdg("XDG_DATA_HOME"), home("HOME");
  struct Case {
    const char* xdg;
    const char* home;
    const char* want;
  } cases[] = {
      {"/x/data", "/home/ada", "/x/data/larkhaven"},
      {"", "/home/ada", "/home/ada/.local/share/larkhaven"},
      {nullptr, "/home/ada", "/home/ada/.local/share/larkhaven"},
      {nullptr, nullptr, ".local/share/larkhaven"},
  };
  // An empty XDG_DATA_HOME counts as unset and falls back to HOME. With neither variable set the
  // result is a relative path, ".local/share/larkhaven", not an error.
  for (const auto& c : cases) {
    xdg.Set(c.xdg);
    home.Set(c.home);
    EXPECT_EQ(settings::DefaultJSONDataDir(), c.want) << (c.xdg ? c.xdg : "(unset)");
  }

  // An empty root means the default one.
  xdg.Set(dir_.Join("xdg").c_str());
  // The last case left HOME unset, so the root can come only from XDG_DATA_HOME, which now points
  // into the test's own folder. Without that Set the store would be made at the relative fallback
  // path.
  auto opened = jsonstore::NewStores("", clock_);
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  EXPECT_TRUE(lh::RealFs().IsDir(dir_.Join("xdg/larkhaven/task_groups")));
}

TEST_F(JsonFilesTest, RecordsAreWrittenWhereTheLayoutSaysPrivateAndIndented) {
  MakeProject("p1");
  WikiPage page;
  page.id = "w1";
  page.project_id = "p1";
  // The titles hold characters that JSON allows as they are but that the writer must escape: &, <,
  // > and, in the status below, U+2028.
  page.title = "Rock & <roll>";
  LH_EXPECT_OK(s_.Wiki->Create(ctx_, page));
  domain::Status status;
  status.id = "s1";
  status.name = "A <b>\u2028";
  LH_EXPECT_OK(s_.Statuses->Create(ctx_, status));

  for (const char* file : {"p1/project.json", "p1/wiki/w1.json", "statuses/s1.json"}) {
    EXPECT_EQ(Mode(P(file)), 0600u) << file;
    // The record is written to a ".tmp" name and then renamed, so none may remain after a
    // successful Create.
    EXPECT_FALSE(Exists(std::string(file) + ".tmp")) << file;
  }
  EXPECT_EQ(Mode(P("p1")), 0700u);
  EXPECT_EQ(Mode(P("p1/wiki")), 0700u);
  EXPECT_EQ(Get("statuses/s1.json"),
            "{\n  \"id\": \"s1\",\n  \"name\": \"A \\u003cb\\u003e\\u2028\"\n}");
  EXPECT_THAT(Get("p1/wiki/w1.json"), HasSubstr("\"title\": \"Rock \\u0026 \\u003croll\\u003e\""));
  // A page without nodes leaves the key out altogether instead of writing an empty list.
  EXPECT_THAT(Get("p1/wiki/w1.json"), ::testing::Not(HasSubstr("\"nodes\"")));
}

TEST_F(JsonFilesTest, ARecordReadBackKeepsEveryFieldIncludingNodes) {
  MakeProject("p1");
  MeetingNote note;
  note.project_id = "p1";
  note.title = "Weekly";
  note.date = lh::Time::FromCivil(2024, 3, 4, 0, 0, 0, 0, 3600, "");
  note.nodes = TwoNodes("", "meeting");
  note.nodes[1].actor_id = "a-1";
  LH_EXPECT_OK(s_.Meetings->Create(ctx_, note));
  // No id was set above, so this lookup relies on Create having put the new id into the caller's
  // note.
  auto got = s_.Meetings->GetByID(ctx_, note.id);
  LH_EXPECT_OK(got);
  // Comparing the serialised forms checks every written field at once, nodes and their actor ids
  // included, without naming them one by one.
  EXPECT_EQ(domain::WriteRecord(*got), domain::WriteRecord(note));
}

// Stray entries in a record folder, and what strict and lenient lists make of them.
TEST_F(JsonFilesTest, ListingRuleSkipsFoldersAndDotFilesAndLooksUpOtherNamesWithJson) {
  Task task;
  task.id = "t1";
  LH_EXPECT_OK(s_.Tasks->Create(ctx_, task));
  Reminder reminder;
  reminder.id = "r1";
  LH_EXPECT_OK(s_.Reminders->Create(ctx_, reminder));
  // Tasks have a strict list and reminders a lenient one, so the same stray entries go into both
  // folders. The contents are not JSON: a list that opened one of them would have to fail or skip
  // it.
  for (const char* folder : {"tasks", "reminders"}) {
    Put(std::string(folder) + "/.hidden", "not json");
    Put(std::string(folder) + "/sub/x.json", "not json");
  }
  auto tasks = s_.Tasks->ListAll(ctx_);
  LH_EXPECT_OK(tasks);
  EXPECT_EQ(Ids(*tasks), Sorted("t1"));

  // A stray name without ".json" is looked up with ".json" appended.
  for (const char* stray : {"t1.json.tmp", "notes.txt"}) {
    SCOPED_TRACE(stray);
    Put(std::string("tasks/") + stray, "{}");
    Put(std::string("reminders/") + stray, "{}");
    ExpectNotFound(s_.Tasks->ListAll(ctx_), "strict task list");
    // No task belongs to project "p", yet the list still fails, because every entry is read before
    // the project filter can apply.
    ExpectNotFound(s_.Tasks->ListByProject(ctx_, "p"), "strict task list by project");
    auto reminders = s_.Reminders->ListAll(ctx_);
    LH_EXPECT_OK(reminders);
    EXPECT_EQ(Ids(*reminders), Sorted("r1"));
    // The stray must go before the next round, or the strict lists would fail on the old name and
    // prove nothing about the new one.
    ASSERT_TRUE(lh::RealFs().Remove(P(std::string("tasks/") + stray)).has_value());
  }

  // "t1" beside "t1.json" names the same file, which is then read twice.
  Put("tasks/t1", "ignored bytes");
  // The bytes of "t1" are never parsed, since the name leads to t1.json. The task therefore
  // appears twice, and the list does not remove duplicates.
  tasks = s_.Tasks->ListAll(ctx_);
  LH_EXPECT_OK(tasks);
  EXPECT_THAT(Ids(*tasks), ElementsAre("t1", "t1"));
}

TEST_F(JsonFilesTest, DamagedFilesFailStrictListsAndAreSkippedByLenientOnes) {
  MakeProject("p1");
  Topic topic;
  topic.id = "topic";
  topic.project_id = "p1";
  LH_EXPECT_OK(s_.Topics->Create(ctx_, topic));
  Thread thread;
  thread.id = "th";
  thread.topic_id = "topic";
  LH_EXPECT_OK(s_.Threads->Create(ctx_, thread));
  Message message;
  message.id = "m";
  message.thread_id = "th";
  LH_EXPECT_OK(s_.Messages->Create(ctx_, message));
  Reminder reminder;
  reminder.id = "r";
  LH_EXPECT_OK(s_.Reminders->Create(ctx_, reminder));

  const std::string truncated = "{\"id\": \"bad\", \"title\": ";
  // A value of the wrong type for a key that each of these records has.
  const std::string wrong_type =
      R"({"id": "bad", "title": 5, "name": 5, "kind": 5, "message": 5, "threadId": 5})";
  // The first text is not valid JSON; the second is valid but has values of the wrong type. The
  // second round overwrites the same files, and both kinds must be reported alike.
  for (const std::string& bad : {truncated, wrong_type}) {
    SCOPED_TRACE(bad);
    for (const char* file :
         {"tasks/bad.json", "activity/bad.json", "statuses/bad.json", "task_groups/bad.json",
          "reminders/bad.json", "p1/wiki/bad.json", "p1/deadlines/bad.json", "p1/threads/bad.json",
          "p1/messages/bad.json", "p2/project.json"}) {
      Put(file, bad);
    }
    // Demands the parse code itself, so a list that failed for another reason, such as a missing
    // file, does not pass.
    auto is_parse = [](const auto& result) {
      return !result.has_value() && result.error().code() == lh::ErrorCode::kParse;
    };
    EXPECT_TRUE(is_parse(s_.Tasks->ListAll(ctx_)));
    EXPECT_TRUE(is_parse(s_.Tasks->GetByID(ctx_, "bad")));
    EXPECT_TRUE(is_parse(s_.ActivityEntries->ListAll(ctx_)));
    EXPECT_TRUE(is_parse(s_.Statuses->ListAll(ctx_)));
    EXPECT_TRUE(is_parse(s_.TaskGroups->ListAll(ctx_)));
    EXPECT_TRUE(is_parse(s_.Wiki->ListByProject(ctx_, "p1")));
    EXPECT_TRUE(is_parse(s_.Deadlines->ListByProject(ctx_, "p1")));
    // One damaged deadline in p1 fails the list over all projects too, just as the damaged
    // p2/project.json fails the project list below although p1 is intact.
    EXPECT_TRUE(is_parse(s_.Deadlines->ListAll(ctx_)));
    EXPECT_TRUE(is_parse(s_.Projects->List(ctx_)));

    // Single statuses and task groups: every read failure is not-found.
    ExpectNotFound(s_.Statuses->GetByID(ctx_, "bad"), "status GetByID");
    ExpectNotFound(s_.Statuses->Rename(ctx_, "bad", "x"), "status Rename");
    ExpectNotFound(s_.TaskGroups->GetByID(ctx_, "bad"), "task group GetByID");

    // The lenient lists succeed and return just the good record, so one damaged file does not hide
    // the others.
    auto reminders = s_.Reminders->ListPending(ctx_);
    LH_EXPECT_OK(reminders);
    EXPECT_EQ(Ids(*reminders), Sorted("r"));
    auto threads = s_.Threads->ListByTopic(ctx_, "topic");
    LH_EXPECT_OK(threads);
    EXPECT_EQ(Ids(*threads), Sorted("th"));
    auto messages = s_.Messages->ListByThread(ctx_, "th");
    LH_EXPECT_OK(messages);
    EXPECT_EQ(Ids(*messages), Sorted("m"));
  }
  EXPECT_EQ(Get("statuses/bad.json"), wrong_type);  // a failed Rename wrote nothing
}

TEST_F(JsonFilesTest, PurgeKeepsDotFilesSubfoldersAndSucceedsOnAMissingFolder) {
  Task task;
  LH_EXPECT_OK(s_.Tasks->Create(ctx_, task));
  Put("tasks/.keep", "x");
  Put("tasks/sub/t.json", "{}");
  // A purge goes by folder entries, not by the ".json" ending, so this stray goes along with the
  // real record. Only dot files and subfolders are spared.
  Put("tasks/stray.tmp", "x");
  LH_EXPECT_OK(s_.Tasks->Purge(ctx_));
  EXPECT_FALSE(Exists("tasks/" + task.id + ".json"));
  EXPECT_FALSE(Exists("tasks/stray.tmp"));
  EXPECT_TRUE(Exists("tasks/.keep"));
  EXPECT_TRUE(Exists("tasks/sub/t.json"));

  ASSERT_TRUE(lh::RealFs().RemoveAll(P("reminders")).has_value());
  LH_EXPECT_OK(s_.Reminders->Purge(ctx_));
  auto reminders = s_.Reminders->ListAll(ctx_);  // and its lists are empty, not failing
  LH_EXPECT_OK(reminders);
  EXPECT_THAT(*reminders, IsEmpty());
  // The same missing folder that leaves the reminder list empty is an error for the strict task
  // list, and the error stays recognisable as "does not exist".
  ASSERT_TRUE(lh::RealFs().RemoveAll(P("tasks")).has_value());
  auto tasks = s_.Tasks->ListAll(ctx_);
  ASSERT_FALSE(tasks.has_value());
  EXPECT_TRUE(lh::IsNotExist(tasks.error()));
}

TEST_F(JsonFilesTest, AFolderWithoutProjectJsonIsNoProjectButItsRecordsAreFound) {
  WikiPage page;
  page.project_id = "ghost";
  // Create makes the project's folder as needed and does not ask for a project.json first.
  LH_EXPECT_OK(s_.Wiki->Create(ctx_, page));
  auto projects = s_.Projects->List(ctx_);
  LH_EXPECT_OK(projects);
  EXPECT_THAT(*projects, IsEmpty());
  LH_EXPECT_OK(s_.Wiki->GetByID(ctx_, page.id));
  // Delete must refuse before it removes anything; otherwise the records in the folder would go
  // with it.
  ExpectNotFound(s_.Projects->Delete(ctx_, "ghost"), "Delete of a folder without project.json");
  EXPECT_TRUE(Exists("ghost/wiki/" + page.id + ".json"));
}

TEST_F(JsonFilesTest, TheSameIdInTwoFoldersIsFoundInTheFolderThatSortsFirst) {
  // "b" is written before "a", so a lookup that went by creation order would return the wrong
  // page.
  Put("b/wiki/w.json", R"({"id": "w", "projectId": "b", "title": "B"})");
  Put("a/wiki/w.json", R"({"id": "w", "projectId": "a", "title": "A"})");
  auto got = s_.Wiki->GetByID(ctx_, "w");
  LH_EXPECT_OK(got);
  EXPECT_EQ(got->title, "A");
  // Delete removes only the copy that GetByID finds. The one in "b" stays and answers the next
  // lookup.
  LH_EXPECT_OK(s_.Wiki->Delete(ctx_, "w"));
  got = s_.Wiki->GetByID(ctx_, "w");
  LH_EXPECT_OK(got);
  EXPECT_EQ(got->title, "B");
}

// Ids that are not one safe path component touch no file, inside or outside the data root.
TEST(JsonUnsafeIds, TouchNoFile) {
  TempDir dir;
  FakeClock clock;
  const lh::Context ctx = lh::Context::background();
  auto put = [&](const std::string& rel, std::string_view bytes) {
    const std::string path = dir.Join(rel);
    ASSERT_TRUE(lh::RealFs().MkdirAll(lh::fs::Dir(path), 0700).has_value());
    ASSERT_TRUE(lh::RealFs().WriteFile(path, bytes, 0600).has_value());
  };
  // Files an unchecked id would reach: above the root, in the root itself, one level too deep.
  const std::string project = R"({"id": "x", "name": "outside"})";
  const std::string record = R"({"id": "x", "projectId": "p", "topicId": "t", "threadId": "h"})";
  // Each planted file is what one bad id would resolve to: ".." turns root/../project.json into
  // this one, "." and "" lead to root/project.json, and "a/b" leads to root/tasks/a/b.json and its
  // like. If an id were joined unchecked, the call would find a record instead of returning
  // not-found.
  put("project.json", project);
  put("root/project.json", project);
  put("root/tasks/a/b.json", record);
  put("root/reminders/a/b.json", record);
  put("root/statuses/a/b.json", record);
  for (const char* sub :
       {"wiki", "meetings", "actors", "deadlines", "topics", "threads", "messages"}) {
    put(std::string("root/p/") + sub + "/a/b.json", record);
  }
  put("root/p/project.json", project);
  // What a list by an unchecked project id would read: above the root, the root, too deep.
  put("wiki/x.json", record);
  put("root/wiki/x.json", record);
  put("root/a/b/wiki/x.json", record);
  auto opened = lh::storage::jsonstore::NewStores(dir.Join("root"), clock);
  ASSERT_TRUE(opened.has_value());
  Stores s = *opened;

  // The length is given because the constructor would otherwise stop at the NUL and yield plain
  // "a", which is a valid id.
  const std::string with_nul("a\0b", 3);
  for (const std::string& id :
       {std::string(".."), std::string("a/b"), std::string(""), std::string("."), with_nul}) {
    SCOPED_TRACE("id \"" + id + "\"");
    // Reads and changes answer exactly as for an unknown id, so callers need no separate case for
    // malformed ones.
    ExpectNotFound(s.Projects->GetByID(ctx, id), "project GetByID");
    ExpectNotFound(s.Projects->SaveNodes(ctx, id, {}), "project SaveNodes");
    ExpectNotFound(s.Projects->Delete(ctx, id), "project Delete");
    ExpectNotFound(s.Wiki->GetByID(ctx, id), "wiki GetByID");
    ExpectNotFound(s.Wiki->Delete(ctx, id), "wiki Delete");
    ExpectNotFound(s.Meetings->SaveNodes(ctx, id, {}), "meeting SaveNodes");
    ExpectNotFound(s.Actors->GetByID(ctx, id), "actor GetByID");
    ExpectNotFound(s.Deadlines->SetDone(ctx, id, true), "deadline SetDone");
    ExpectNotFound(s.Topics->SaveDescriptionNodes(ctx, id, "{}"), "topic SaveDescriptionNodes");
    ExpectNotFound(s.Threads->Rename(ctx, id, "x"), "thread Rename");
    ExpectNotFound(s.Messages->GetByID(ctx, id), "message GetByID");
    ExpectNotFound(s.Tasks->GetByID(ctx, id), "task GetByID");
    ExpectNotFound(s.Tasks->Delete(ctx, id), "task Delete");
    ExpectNotFound(s.Reminders->Dismiss(ctx, id), "reminder Dismiss");
    ExpectNotFound(s.Statuses->Rename(ctx, id, "x"), "status Rename");
    WikiPage page;
    // The page id is valid, so only the project id can lead astray: with ".." the update would
    // reach the planted wiki/x.json above the root.
    page.id = "x";
    page.project_id = id;  // the folder of Update comes from the project id
    ExpectNotFound(s.Wiki->Update(ctx, page), "wiki Update with the id as project");
    Project p;
    p.id = id;
    ExpectNotFound(s.Projects->Update(ctx, p), "project Update");

    // Lists by an unsafe parent id succeed with no entries, as for a parent that has none, while
    // single lookups are not-found.
    auto pages = s.Wiki->ListByProject(ctx, id);
    LH_EXPECT_OK(pages);
    EXPECT_THAT(*pages, IsEmpty());
    auto threads = s.Threads->ListByTopic(ctx, id);
    LH_EXPECT_OK(threads);
    EXPECT_THAT(*threads, IsEmpty());

    // Creates refuse the id (an empty id is not unsafe there: it gets a fresh one).
    if (!id.empty()) {
      Project np;
      np.id = id;
      auto created = s.Projects->Create(ctx, np);
      ASSERT_FALSE(created.has_value());
      EXPECT_EQ(created.error().code(), lh::ErrorCode::kInvalid);
      Task task;
      task.id = id;
      EXPECT_FALSE(s.Tasks->Create(ctx, task).has_value());
      TaskGroup group;
      group.id = id;
      EXPECT_FALSE(s.TaskGroups->Create(ctx, group).has_value());
    }
    // This stands outside the empty-id exception: a missing record id can be generated, but a
    // missing project id leaves no folder to write to.
    Actor actor;
    actor.project_id = id;
    auto created = s.Actors->Create(ctx, actor);
    ASSERT_FALSE(created.has_value());
    EXPECT_EQ(created.error().code(), lh::ErrorCode::kInvalid);
    Thread thread;
    thread.topic_id = id;
    auto made = s.Threads->Create(ctx, thread);
    ASSERT_FALSE(made.has_value());
  }
  // Every planted file is still there, and nothing new appeared above the root.
  for (const char* rel : {"project.json", "root/project.json", "root/tasks/a/b.json",
                          "root/p/wiki/a/b.json", "root/a/b/wiki/x.json", "wiki/x.json"}) {
    EXPECT_TRUE(lh::RealFs().Exists(dir.Join(rel))) << rel;
  }
  // The exact count catches new entries as well as lost ones. An actor created under project ".."
  // would add an "actors" folder here and make it four.
  auto above = lh::RealFs().ListDir(dir.path());
  ASSERT_TRUE(above.has_value());
  EXPECT_EQ(above->size(), 3u);  // project.json, root and wiki
}

// A write that fails at any step leaves the previous record file as it was.
TEST_F(JsonFilesTest, AFailedWriteLeavesThePreviousContent) {
  Task task;
  task.id = "t";
  task.title = "first";
  LH_EXPECT_OK(s_.Tasks->Create(ctx_, task));
  MakeProject("p1");
  const std::string task_before = Get("tasks/t.json");
  const std::string project_before = Get("p1/project.json");

  // The cases cover a failed write without and with partial writes, and a complete write whose
  // rename fails.
  struct Fault {
    FaultFs::Op op;
    bool partial;
  } faults[] = {
      {FaultFs::Op::kWrite, false}, {FaultFs::Op::kWrite, true}, {FaultFs::Op::kRename, false}};
  for (const auto& f : faults) {
    fs_.Clear();
    fs_.SetPartialWrites(f.partial);
    // The empty pattern matches every path, so the temporary file and the record itself are
    // equally affected.
    fs_.FailPaths(f.op, "", ENOSPC);
    task.title = "second";
    auto updated = s_.Tasks->Update(ctx_, task);
    ASSERT_FALSE(updated.has_value());
    EXPECT_THAT(updated.error().message(), HasSubstr("No space left on device"));
    // Saving nodes changes part of an existing project, so the old file must survive on this path
    // just as it does for a full Update.
    auto saved = s_.Projects->SaveNodes(ctx_, "p1", TwoNodes("p1", "project"));
    ASSERT_FALSE(saved.has_value());
    // The faults are lifted before GetByID goes through fs_ again. The caller's task still says
    // "second", so reading "first" shows that the stored record did not change.
    fs_.Clear();
    EXPECT_EQ(Get("tasks/t.json"), task_before);
    EXPECT_EQ(Get("p1/project.json"), project_before);
    auto got = s_.Tasks->GetByID(ctx_, "t");
    LH_EXPECT_OK(got);
    EXPECT_EQ(got->title, "first");
  }
  // The next write succeeds over whatever the failure left.
  task.title = "third";
  // A leftover temporary file from the failed rounds must not block a later write of the same
  // record.
  LH_EXPECT_OK(s_.Tasks->Update(ctx_, task));
  EXPECT_EQ(s_.Tasks->GetByID(ctx_, "t")->title, "third");
}

// Writers hold the write lock across write-and-rename, so a list of the same repository never
// meets a half-written record; the lock-free activity log leaves in-flight files out.
TEST_F(JsonFilesTest, ListsRunningBesideWritersNeverFail) {
  constexpr int kWrites = 150;
  std::atomic<bool> done{false};
  std::atomic<int> list_failures{0}, lists{0};
  std::string first_failure;
  std::mutex failure_mu;
  // The post-increment yields the old count, so only the first failure stores its message, which
  // the final check prints.
  auto note = [&](const lh::Error& e) {
    std::lock_guard lock(failure_mu);
    if (list_failures++ == 0) first_failure = e.message();
  };
  std::thread writer([&] {
    for (int i = 0; i < kWrites; ++i) {
      // A new task without an id in each round makes every Create add a file, and the Update then
      // replaces it. The lists thus run against both new names and renames over existing ones.
      Task task;
      task.title = "t";
      (void)s_.Tasks->Create(ctx_, task);
      task.title = "u";
      (void)s_.Tasks->Update(ctx_, task);
      ActivityEntry entry;
      entry.kind = "k";
      (void)s_.ActivityEntries->Create(ctx_, entry);
    }
    done = true;
  });
  // Failures are noted instead of asserted here: an early return would destroy a thread that has
  // not been joined, which ends the process.
  while (!done) {
    auto tasks = s_.Tasks->ListAll(ctx_);
    if (!tasks) note(tasks.error());
    auto entries = s_.ActivityEntries->ListAll(ctx_);
    if (!entries) note(entries.error());
    ++lists;
  }
  writer.join();
  EXPECT_EQ(list_failures, 0) << first_failure;
  // Guards against an empty pass, in which the writer finished before a single list ran.
  EXPECT_GT(lists, 0);
  auto tasks = s_.Tasks->ListAll(ctx_);
  LH_EXPECT_OK(tasks);
  // The writer drops its results, so this count is what shows that all 150 creates took effect.
  EXPECT_EQ(tasks->size(), static_cast<size_t>(kWrites));
}

}  // namespace
}  // namespace lh::testing
