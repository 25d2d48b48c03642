// The demo seed and the erase of all data, through SettingsService on real stores of both back
// ends (a real SQLite file, a real JSON folder).
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/embedded.h"
#include "service/reference_finder.h"
#include "service/seeder.h"
#include "service/settings_service.h"
#include "storage/jsonstore/jsonstore.h"
#include "storage/sqlite/sqlite.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace lh::service {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The counters start at zero, so an expectation needs to name just the kinds that should exist.
// The defaulted comparison covers each field, including ones added later.
struct Counts {
  size_t projects = 0, actors = 0, deadlines = 0, tasks = 0, wiki = 0, meetings = 0, reminders = 0,
         topics = 0, links = 0, threads = 0, messages = 0, activity = 0;
  bool operator==(const Counts&) const = default;
};

// GoogleTest finds this function through the namespace of its argument, so it has to stay in the
// namespace of Counts. It makes a failed comparison show which count is off; a field added to
// Counts must be added here by hand.
void PrintTo(const Counts& c, std::ostream* os) {
  *os << "projects " << c.projects << ", actors " << c.actors << ", deadlines " << c.deadlines
      << ", tasks " << c.tasks << ", wiki " << c.wiki << ", meetings " << c.meetings
      << ", reminders " << c.reminders << ", topics " << c.topics << ", links " << c.links
      << ", threads " << c.threads << ", messages " << c.messages << ", activity " << c.activity;
}

// Designated initializers must follow the order in which Counts declares its fields. Activity is
// zero because seeding must not be logged as user actions.
const Counts kDemo{.projects = 2,
                   .actors = 6,
                   .deadlines = 8,
                   .tasks = 14,
                   .wiki = 8,
                   .meetings = 5,
                   .reminders = 5,
                   .topics = 3,
                   .links = 9,
                   .threads = 3,
                   .messages = 9,
                   .activity = 0};

class SeedPurgeTest : public ::testing::TestWithParam<std::string> {
 protected:
  // The stores and the description of the opened store must refer to the same data, as the service
  // receives both. On SQLite they share one database handle; on JSON the handle is left at its
  // default.
  void SetUp() override {
    OpenedStore opened;
    if (IsSQLite()) {
      auto db = storage::sqlite::Open(dir_.Join("data.db"), embedded::files());
      ASSERT_TRUE(db.has_value()) << db.error().message();
      s_ = storage::sqlite::NewStores(*db, clock_);
      opened = {.storage_type = "sqlite", .data_location = dir_.Join("data.db"), .db = *db};
    } else {
      auto stores = storage::jsonstore::NewStores(dir_.path(), clock_);
      ASSERT_TRUE(stores.has_value()) << stores.error().message();
      s_ = *stores;
      opened = {.storage_type = "json", .data_location = dir_.path()};
    }
    // The service is built last, from the finished stores.
    service_ = std::make_unique<SettingsService>(s_, opened, clock_);
  }

  bool IsSQLite() const { return GetParam() == "sqlite"; }

  template <typename T>
  T Must(Result<T> r) {
    // The message is evaluated only when the check fails, so error() is not called on a good
    // result. On failure the caller gets an empty value and the test goes on with the failure
    // recorded.
    EXPECT_TRUE(r.has_value()) << r.error().message();
    return r ? std::move(*r) : T{};
  }

  // Most kinds are reached through their parents: projects lead to topics, topics to threads and
  // threads to messages. A record whose parent is gone is therefore not counted. Tasks, reminders
  // and activity entries are listed directly and count even without a project.
  Counts Count() {
    Counts c;
    auto projects = Must(s_.Projects->List(ctx_));
    c.projects = projects.size();
    for (const auto& p : projects) {
      c.actors += Must(s_.Actors->ListByProject(ctx_, p.id)).size();
      c.deadlines += Must(s_.Deadlines->ListByProject(ctx_, p.id)).size();
      c.wiki += Must(s_.Wiki->ListByProject(ctx_, p.id)).size();
      c.meetings += Must(s_.Meetings->ListByProject(ctx_, p.id)).size();
      for (const auto& t : Must(s_.Topics->ListByProject(ctx_, p.id))) {
        ++c.topics;
        // The links are taken from the topic read by id, not from the list entry.
        c.links += Must(s_.Topics->GetByID(ctx_, t.id)).links.size();
        for (const auto& th : Must(s_.Threads->ListByTopic(ctx_, t.id))) {
          ++c.threads;
          c.messages += Must(s_.Messages->ListByThread(ctx_, th.id)).size();
        }
      }
    }
    c.tasks = Must(s_.Tasks->ListAll(ctx_)).size();
    c.reminders = Must(s_.Reminders->ListAll(ctx_)).size();
    c.activity = Must(s_.ActivityEntries->ListAll(ctx_)).size();
    return c;
  }

  // Every block tree of the demo: project, task, wiki and meeting contents.
  std::vector<std::vector<domain::Node>> AllTrees() {
    std::vector<std::vector<domain::Node>> trees;
    for (const auto& p : Must(s_.Projects->List(ctx_))) {
      trees.push_back(Must(s_.Projects->GetByID(ctx_, p.id)).nodes);
      for (const auto& w : Must(s_.Wiki->ListByProject(ctx_, p.id))) {
        trees.push_back(Must(s_.Wiki->GetByID(ctx_, w.id)).nodes);
      }
      for (const auto& m : Must(s_.Meetings->ListByProject(ctx_, p.id))) {
        trees.push_back(Must(s_.Meetings->GetByID(ctx_, m.id)).nodes);
      }
    }
    for (const auto& t : Must(s_.Tasks->ListAll(ctx_))) {
      auto full = Must(s_.Tasks->GetByID(ctx_, t.id));
      // Tasks without blocks are left out here, while the other kinds are added even when empty.
      // An empty wiki page or meeting therefore fails the check for two nodes.
      if (!full.nodes.empty()) trees.push_back(full.nodes);
    }
    return trees;
  }

  // Members are destroyed in reverse order, so the folder, declared first, goes last, after the
  // service and the stores that use its files.
  lh::testing::TempDir dir_;
  lh::testing::FakeClock clock_;
  storage::Stores s_;
  std::unique_ptr<SettingsService> service_;
  Context ctx_ = Context::background();
};

// The parameter itself becomes the suffix of the test name, so a new value may hold just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, SeedPurgeTest, ::testing::Values("json", "sqlite"),
                         [](const auto& info) { return info.param; });

TEST_P(SeedPurgeTest, SeedFillsAnEmptyStoreWithTheDemoAndNoActivity) {
  ASSERT_TRUE(service_->SeedDemo(ctx_).has_value());
  EXPECT_EQ(Count(), kDemo);

  // Headline deadlines; the state of topics as each back end stores an empty one.
  auto dev = Must(s_.Projects->GetByID(ctx_, std::string(kDemoDevProjectId)));
  auto marketing = Must(s_.Projects->GetByID(ctx_, std::string(kDemoMarketingProjectId)));
  EXPECT_EQ(dev.deadline_id, "demo-dl-beta-release");
  EXPECT_EQ(marketing.deadline_id, "demo-dl-launch-day");
  // A topic seeded without a state reads back as "open" from SQLite and as empty text from the
  // JSON store.
  EXPECT_EQ(Must(s_.Topics->GetByID(ctx_, "demo-topic-beta-scope")).state,
            IsSQLite() ? "open" : "");

  // The reminder due yesterday is pending at once, and only it.
  auto pending = Must(s_.Reminders->ListPending(ctx_));
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].id, "demo-rem-standup-notes");

  // Messages: plain text, fixed ids, authors are actor names.
  auto messages = Must(s_.Messages->ListByThread(ctx_, "demo-thread-launch-date"));
  std::set<std::string> ids;
  for (const auto& m : messages) {
    ids.insert(m.id);
    EXPECT_EQ(m.body.find('{'), std::string::npos) << m.body;
    EXPECT_TRUE(m.author.has_value());
  }
  // Comparing sets leaves the order of the messages open and still catches a missing or an extra
  // id.
  EXPECT_EQ(ids, (std::set<std::string>{"demo-thread-launch-date-m1", "demo-thread-launch-date-m2",
                                        "demo-thread-launch-date-m3"}));
}

TEST_P(SeedPurgeTest, EveryTreeHasTwoNodesAndEveryMentionNamesASeededRecord) {
  ASSERT_TRUE(service_->SeedDemo(ctx_).has_value());
  auto trees = AllTrees();
  // The sum is 23. kDemo has 2 projects, 8 wiki pages and 5 meetings, which leaves 8 of its 14
  // tasks with a block tree.
  ASSERT_EQ(trees.size(), 2u + 8u + 5u + 8u);  // projects, task contents, wiki, meetings
  size_t mentions = 0;
  for (const auto& tree : trees) {
    ASSERT_EQ(tree.size(), 2u);
    // The store may return the two nodes in either order. The one with a parent is the content
    // group and the other is the block around it.
    const auto& block = tree[0].parent_id ? tree[1] : tree[0];
    const auto& group = tree[0].parent_id ? tree[0] : tree[1];
    const std::string& ct = block.context_type;
    EXPECT_EQ(block.id, block.context_id + "-blk");
    // Both types are built from the block's context type: "wiki" would give
    // "urn:lh:node:wiki-block" and "urn:lh:node:wiki-content-group".
    EXPECT_EQ(block.type, "urn:lh:node:" + ct + "-block");
    EXPECT_EQ(group.id, block.context_id + "-cg");
    EXPECT_EQ(group.type, "urn:lh:node:" + ct + "-content-group");
    EXPECT_EQ(group.parent_id, block.id);
    EXPECT_EQ(group.context_id, block.context_id);
    // This has to stop the test, because the walk below reads "nodes" from a constant object,
    // where a missing key must not be accessed.
    ASSERT_TRUE(group.content.contains("nodes")) << group.id;

    // Walk the rich text and resolve each mention against the store.
    std::function<void(const Json&)> walk = [&](const Json& v) {
      if (v.is_array()) {
        for (const auto& e : v) walk(e);
        return;
      }
      if (!v.is_object()) return;
      const std::string type = v.value("type", "");
      if (type.ends_with("-mention")) {
        ++mentions;
        const std::string id = v["attrs"]["id"].get<std::string>();
        if (type == "urn:lh:node:rtt:deadline-mention") {
          auto d = s_.Deadlines->GetByID(ctx_, id);
          ASSERT_TRUE(d.has_value()) << id;
          // A mention carries its own copy of the date and the name, so both must agree with the
          // deadline record or the text would show something else than the deadline.
          EXPECT_EQ(v["attrs"]["date"], d->date.DateText());
          EXPECT_EQ(v["attrs"]["name"], d->name);
        } else if (type == "urn:lh:node:rtt:reminder-mention") {
          EXPECT_TRUE(s_.Reminders->GetByID(ctx_, id).has_value()) << id;
        } else if (type == "urn:lh:node:rtt:actor-mention") {
          EXPECT_TRUE(s_.Actors->GetByID(ctx_, id).has_value()) << id;
        } else {
          // A new kind of mention in the demo fails here until a lookup for it is added above.
          ADD_FAILURE() << "unexpected mention " << type;
        }
      }
      if (v.contains("children")) walk(v["children"]);
    };
    walk(group.content["nodes"]);
  }
  // Without this lower limit the test would also pass if the walk found no mention at all.
  EXPECT_GT(mentions, 20u);
}

TEST_P(SeedPurgeTest, TheReferenceFinderFindsTheSeededDeadlineMentions) {
  ASSERT_TRUE(service_->SeedDemo(ctx_).has_value());
  ReferenceFinder finder(s_.Projects, s_.Wiki, s_.Meetings, s_.Topics);
  auto refs = Must(finder.FindReferences(ctx_, "demo-dl-feature-freeze"));
  std::vector<std::string> found;
  for (const auto& r : refs) found.push_back(r.resource_type + ":" + r.resource_id);
  // The wiki checklist, and the topic through its description document.
  EXPECT_THAT(found,
              ElementsAre("wiki:demo-wiki-release-checklist", "topic:demo-topic-beta-scope"));
}

TEST_P(SeedPurgeTest, SeedingAgainRestoresOnJsonAndIsRefusedOnSQLite) {
  ASSERT_TRUE(service_->SeedDemo(ctx_).has_value());
  // A user record and a user change to a demo record.
  domain::Project mine;
  mine.name = "Mine";
  ASSERT_TRUE(s_.Projects->Create(ctx_, mine).has_value());
  auto dev = Must(s_.Projects->GetByID(ctx_, std::string(kDemoDevProjectId)));
  dev.name = "Renamed by the user";
  ASSERT_TRUE(s_.Projects->Update(ctx_, dev).has_value());

  // The result is kept and checked later, since the counts are the same on both back ends whether
  // the second seeding runs or is refused.
  auto again = service_->SeedDemo(ctx_);
  Counts expected = kDemo;
  // Two demo projects and the user's one make three; a second seeding must not double the demo.
  expected.projects = 3;
  EXPECT_EQ(Count(), expected);
  auto dev_after = Must(s_.Projects->GetByID(ctx_, std::string(kDemoDevProjectId)));
  EXPECT_TRUE(s_.Projects->GetByID(ctx_, mine.id).has_value());
  // SQLite refuses and keeps the renamed project. The JSON store writes the demo records over the
  // existing ones, so the user's change to a demo project is lost.
  if (IsSQLite()) {
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().message(), "demo data already present");
    EXPECT_EQ(dev_after.name, "Renamed by the user");
  } else {
    ASSERT_TRUE(again.has_value()) << again.error().message();
    EXPECT_EQ(dev_after.name, "Pocket Planner Mobile App");
  }
}

TEST_P(SeedPurgeTest, AFailedSQLiteSeedLeavesNothingBehind) {
  if (!IsSQLite()) GTEST_SKIP() << "the JSON store has no transactions";
  // A user task that holds an id the seed writes halfway through.
  domain::Task clash;
  // The id is taken before seeding starts, so the seed fails on it after it has already written
  // other records. Those have to be rolled back for the count below to hold.
  clash.id = "demo-task-newsletter";
  clash.title = "Mine";
  ASSERT_TRUE(s_.Tasks->Create(ctx_, clash).has_value());
  auto seeded = service_->SeedDemo(ctx_);
  ASSERT_FALSE(seeded.has_value());
  // SQLite names the broken constraint in its message, which shows that the seed failed on the
  // duplicate id and not for another reason.
  EXPECT_THAT(seeded.error().message(), ::testing::HasSubstr("UNIQUE"));
  Counts expected;
  // The user's own task is the one record left, so the rollback removed what the seed wrote and
  // nothing else.
  expected.tasks = 1;
  EXPECT_EQ(Count(), expected);
}

TEST_P(SeedPurgeTest, PurgeErasesProjectsTasksAndTheirRemindersAndKeepsTheRest) {
  ASSERT_TRUE(service_->SeedDemo(ctx_).has_value());
  // The reminder, the status and the activity entry belong to no existing project or task. They
  // show where the purge stops.
  domain::Reminder loose;
  loose.message = "no project";
  loose.trigger_at = clock_.Now().AddDays(1);
  ASSERT_TRUE(s_.Reminders->Create(ctx_, loose).has_value());
  domain::Status status;
  status.name = "Blocked";
  ASSERT_TRUE(s_.Statuses->Create(ctx_, status).has_value());
  domain::ActivityEntry entry;
  entry.kind = "task_created";
  entry.resource_id = "x";
  entry.project_id = "y";
  ASSERT_TRUE(s_.ActivityEntries->Create(ctx_, entry).has_value());

  ASSERT_TRUE(service_->PurgeAll(ctx_).has_value());
  EXPECT_THAT(Must(s_.Projects->List(ctx_)), IsEmpty());
  EXPECT_THAT(Must(s_.Tasks->ListAll(ctx_)), IsEmpty());
  auto reminders = Must(s_.Reminders->ListAll(ctx_));
  // The five demo reminders belong to erased records and go with them; the loose one stays.
  ASSERT_EQ(reminders.size(), 1u);
  EXPECT_EQ(reminders[0].id, loose.id);
  EXPECT_EQ(Must(s_.Statuses->ListAll(ctx_)).size(), 1u);
  EXPECT_EQ(Must(s_.ActivityEntries->ListAll(ctx_)).size(), 1u);

  // The demo can be seeded again into the erased store.
  ASSERT_TRUE(service_->SeedDemo(ctx_).has_value());
  Counts expected = kDemo;
  // The demo's five reminders and the loose one make six. The activity entry is still the single
  // one from before the purge, so neither purging nor seeding added any.
  expected.reminders = 6;
  expected.activity = 1;
  EXPECT_EQ(Count(), expected);
}

// Sets or clears the immutable flag, which even root cannot write through; false when the file
// system or the process's capabilities do not allow it.
bool SetImmutable(const std::string& path, bool on) {
  // Opening for reading is enough to change the flags. Opening for writing would fail once the
  // file is immutable, and the flag could then not be cleared again.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  // The current flags are read first so that just one bit changes and the others are written back
  // as they were.
  bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return ok;
}

TEST_P(SeedPurgeTest, AJsonProjectFolderThatCannotBeRemovedFailsThePurge) {
  if (IsSQLite()) GTEST_SKIP() << "about project folders";
  domain::Project stuck;
  stuck.name = "Stuck";
  ASSERT_TRUE(s_.Projects->Create(ctx_, stuck).has_value());
  domain::Project gone;
  gone.name = "Gone";
  ASSERT_TRUE(s_.Projects->Create(ctx_, gone).has_value());
  // Each reminder carries the name of its project as its message, so the last check can tell whose
  // reminder is left.
  for (const auto* p : {&stuck, &gone}) {
    domain::Reminder r;
    r.project_id = p->id;
    r.message = p->name;
    r.trigger_at = clock_.Now();
    ASSERT_TRUE(s_.Reminders->Create(ctx_, r).has_value());
  }
  // The project's folder is named after its id. An immutable file in it cannot be deleted, which
  // keeps the folder from being removed.
  const std::string pinned = dir_.Join(stuck.id + "/pinned");
  ASSERT_TRUE(RealFs().WriteFile(pinned, "x", 0600).has_value());
  if (!SetImmutable(pinned, true)) GTEST_SKIP() << "cannot pin a file on this file system";

  auto purged = service_->PurgeAll(ctx_);
  // The flag is cleared before the result is checked. A failed assertion ends the test at once,
  // and the temporary folder could then not be deleted with the file still pinned.
  ASSERT_TRUE(SetImmutable(pinned, false));
  ASSERT_FALSE(purged.has_value());
  // The message names the project by its id, not by its name "Stuck".
  EXPECT_EQ(purged.error().message(), "purge: project \"" + stuck.id + "\" could not be removed");
  // The erased project's reminder went with it; the remaining project keeps its own.
  auto reminders = Must(s_.Reminders->ListAll(ctx_));
  ASSERT_EQ(reminders.size(), 1u);
  EXPECT_EQ(reminders[0].message, "Stuck");
}

}  // namespace
}  // namespace lh::service
