// The migration run: event order on both back ends, rollback, failed backups and rollbacks, the
// stored version, and one run at a time.
#include "migration/run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "migration/fixture.h"
#include "storage/sqlite/sqlite.h"
#include "storage/sqlite_helpers.h"
#include "support/fault_fs.h"

namespace lh::testing {
namespace {

using migration::MigrationRun;
using migration::SharedSettings;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// One emitted event. The payload's type depends on the name: null for start, an archive path for
// backed-up, an object for progress, a number for done, and a message text for error and
// rolled-back.
struct Event {
  std::string name;
  Json payload;
};

// Collects events in emission order, so a test can compare the whole sequence. The callback
// captures a pointer to the recorder, so the recorder must outlive every run that was given it.
class Recorder {
 public:
  migration::EmitFn Fn() {
    return [this](const std::string& name, const Json& payload) {
      // The append takes the lock but the readers below do not, so they are called after the run
      // has returned.
      std::lock_guard<std::mutex> lock(mu_);
      events_.push_back({name, payload});
    };
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& e : events_) out.push_back(e.name);
    return out;
  }
  const Event& Last() const { return events_.back(); }
  const std::vector<Event>& events() const { return events_; }

 private:
  std::mutex mu_;
  std::vector<Event> events_;
};

class JsonRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cfg_.storage_type = "json";
    cfg_.json_data_dir = home_.Join("data");
    cfg_.backups_dir = home_.Join("backups");
    cfg_.data_version = 0;  // a first start: no dataVersion in the file
    ASSERT_TRUE(settings::Save(cfg_).has_value());
    shared_ = std::make_shared<SharedSettings>(cfg_);
  }
  std::unique_ptr<MigrationRun> Make(Fs& fs = RealFs()) {
    return std::make_unique<MigrationRun>(shared_, migration::ContextForOpenStore(cfg_, nullptr),
                                          fs);
  }
  std::string Data() const { return cfg_.json_data_dir; }

  HomeEnv home_;
  settings::Config cfg_;
  std::shared_ptr<SharedSettings> shared_;
};

TEST_F(JsonRunTest, EmptyDirectoryRunsFourStepsAndStoresTheVersion) {
  auto run = Make();
  EXPECT_TRUE(run->NeedsMigration());
  // The token is written after shared_ took its copy of the settings. If the run saved that older
  // copy with the new version, the token would be lost, and the check of slack_token below would
  // show it.
  ASSERT_TRUE(settings::Update([](settings::Config& c) { c.slack_token = "tok"; }).has_value());
  Recorder rec;
  ASSERT_TRUE(run->Run(rec.Fn()).has_value());
  EXPECT_THAT(rec.Names(),
              ElementsAre("migration:start", "migration:backed-up", "migration:progress",
                          "migration:progress", "migration:progress", "migration:progress",
                          "migration:done"));
  const auto& ev = rec.events();
  EXPECT_TRUE(ev[0].payload.is_null());
  // The migration archive goes to _backup inside the data directory, although backups_dir is set
  // to another folder.
  const std::string archive = ev[1].payload.get<std::string>();
  EXPECT_THAT(archive, StartsWith(Data() + "/_backup/backup-"));
  EXPECT_TRUE(std::filesystem::exists(archive));
  EXPECT_EQ(ev[2].payload,
            (Json{{"stepIndex", 1},
                  {"stepCount", 4},
                  {"version", 5},
                  {"description",
                   "move reminders out of per-project folders into a flat top-level folder"}}));
  EXPECT_EQ(ev[5].payload["stepIndex"], 4);
  EXPECT_EQ(rec.Last().payload, 8);
  EXPECT_EQ(settings::Load()->data_version, 8);
  EXPECT_EQ(settings::Load()->slack_token, "tok");  // persisting the version keeps other keys
  EXPECT_FALSE(run->NeedsMigration());
}

TEST_F(JsonRunTest, FailingStepRestoresTheBackup) {
  // As an open store leaves it: the global folders exist.
  WriteTree(Data(), {{"p1/project.json", "{}"},
                     {"reminders/", ""},
                     {"activity/", ""},
                     {"statuses/", ""},
                     {"task_groups/", ""},
                     {"p1/reminders/r.json", R"({"id": "r"})"},
                     {"tasks/good.json", R"({"id": "good", "type": "active", "createdAt": "x"})"},
                     {"tasks/zz-bad.json", "{broken"}});
  // Step 5 succeeds and step 6 fails at zz-bad.json, which sorts after good.json, so there are
  // changes from both steps to undo.
  const Tree before = ReadTree(Data());
  auto run = Make();
  Recorder rec;
  // A rollback that worked counts as a successful call: Run returns a value here though nothing
  // was migrated. The last event tells this case from a real migration.
  ASSERT_TRUE(run->Run(rec.Fn()).has_value());
  // Progress is reported before a step does its work, so the failing step has its event too: two
  // progress events, for steps 5 and 6.
  EXPECT_THAT(rec.Names(),
              ElementsAre("migration:start", "migration:backed-up", "migration:progress",
                          "migration:progress", "migration:rolled-back"));
  const std::string archive = rec.events()[1].payload.get<std::string>();
  const std::string text = rec.Last().payload.get<std::string>();
  EXPECT_THAT(text, StartsWith("migration failed: migration 6 (backfill task started_at for the "
                               "removed active/daily type distinction): parse " +
                               Data() + "/tasks/zz-bad.json: "));
  EXPECT_THAT(text, ::testing::EndsWith(" \u2014 data restored from backup at " + archive));
  // Step 5 had moved the reminder and step 6 rewritten good.json: both are undone.
  EXPECT_EQ(ReadTree(Data(), {"_backup"}), before);
  EXPECT_EQ(settings::Load()->data_version, 0);
  EXPECT_TRUE(run->NeedsMigration());
}

TEST_F(JsonRunTest, FailedBackupEmitsErrorAndChangesNothing) {
  // A plain file named _backup stops the backup folder from being made. The reminder gives step 5
  // something to move, so an unchanged tree shows that no step ran without a backup.
  WriteTree(Data(), {{"p1/reminders/r.json", "{}"}, {"_backup", "a file in the folder's place"}});
  const Tree before = ReadTree(Data());
  auto run = Make();
  Recorder rec;
  auto st = run->Run(rec.Fn());
  ASSERT_FALSE(st.has_value());
  EXPECT_THAT(rec.Names(), ElementsAre("migration:start", "migration:error"));
  EXPECT_EQ(rec.Last().payload.get<std::string>(), st.error().message());
  EXPECT_EQ(ReadTree(Data()), before);
  EXPECT_EQ(settings::Load()->data_version, 0);
}

TEST_F(JsonRunTest, FailedRollbackLeavesAMarkerThatBlocksLaterRuns) {
  WriteTree(Data(), {{"tasks/bad.json", "{broken"}});
  FaultFs faults;
  // The fault matches paths with the stash name, so steps 5 and 6 run as usual and the restore
  // fails when it clears reminders, the folder step 5 made.
  faults.FailPaths(FaultFs::Op::kRename, ".lh-stash-");  // the restore cannot clear the data
  auto run = Make(faults);
  Recorder rec;
  auto st = run->Run(rec.Fn());
  // Unlike a successful rollback, this makes Run return an error, with the same text as the
  // migration:error event.
  ASSERT_FALSE(st.has_value());
  EXPECT_THAT(rec.Names(),
              ElementsAre("migration:start", "migration:backed-up", "migration:progress",
                          "migration:progress", "migration:error"));
  const std::string archive = rec.events()[1].payload.get<std::string>();
  const std::string text = rec.Last().payload.get<std::string>();
  EXPECT_THAT(text, StartsWith("migration failed (migration 6 ("));
  EXPECT_THAT(text, HasSubstr(") and rollback failed (restore: clear reminders: "));
  EXPECT_THAT(text, ::testing::EndsWith(") \u2014 backup preserved at " + archive));
  EXPECT_EQ(st.error().message(), text);

  // Even with the version in the settings raised, the marker keeps the run pending and refused.
  ASSERT_TRUE(shared_->Update([](settings::Config& c) { c.data_version = 8; }).has_value());
  faults.Clear();
  EXPECT_TRUE(run->NeedsMigration());
  Recorder again;
  auto refused = run->Run(again.Fn());
  ASSERT_FALSE(refused.has_value());
  EXPECT_THAT(refused.error().message(), ::testing::EndsWith("restore the backup at " + archive));
  // There is no migration:backed-up event: the refusal comes before a new archive is made, and its
  // message names the archive of the first run.
  EXPECT_THAT(again.Names(), ElementsAre("migration:start", "migration:error"));
}

TEST_F(JsonRunTest, KeepsOnlyTheNewestMigrationBackups) {
  for (int i = 0; i < 7; ++i) {
    // Seven old archives, 20200100 to 20200106. With the one the run adds there are eight, and
    // five are kept, so the three lowest go and 20200103 becomes the oldest left.
    WriteBytes(Data() + "/_backup/backup-2020010" + std::to_string(i) + "-000000.zip", "old");
  }
  auto run = Make();
  Recorder rec;
  ASSERT_TRUE(run->Run(rec.Fn()).has_value());
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(Data() + "/_backup")) {
    names.push_back(e.path().filename().string());
  }
  // directory_iterator has no fixed order. Sorting the names also sorts by time, because the
  // timestamps have a fixed width, so the new archive comes last.
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(names[0], "backup-20200103-000000.zip");
  EXPECT_EQ(Data() + "/_backup/" + names.back(), rec.events()[1].payload.get<std::string>());
}

TEST_F(JsonRunTest, SecondRunWhileOneRunsIsRefused) {
  auto run = Make();
  // Two promises fix the order of the threads: entered tells the test that the first run is inside
  // its callback, and release lets that run go on.
  std::promise<void> entered, release;
  auto release_future = release.get_future().share();
  bool first_event = true;
  std::mutex mu;
  auto blocking = [&](const std::string&, const Json&) {
    std::lock_guard<std::mutex> lock(mu);
    if (first_event) {
      first_event = false;
      entered.set_value();
      release_future.wait();
    }
  };
  std::thread first([&] { EXPECT_TRUE(run->Run(blocking).has_value()); });
  entered.get_future().wait();
  Recorder rec;
  auto st = run->Run(rec.Fn());
  // The first run is released and joined before the assertions. An ASSERT that returned earlier
  // would destroy a joinable thread, which ends the process, and joining before the release would
  // wait forever.
  release.set_value();
  first.join();
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "a migration is already running");
  // This refusal comes before migration:start, unlike the one caused by a marker, which emits
  // start and error.
  EXPECT_TRUE(rec.events().empty());
}

class SqliteRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cfg_.storage_type = "sqlite";
    cfg_.sqlite_file = home_.Join("data/data.db");
    cfg_.json_data_dir = home_.Join("data");
    // At version 6, steps 7 and 8 are pending. The task with a group name gives step 7 a group to
    // create, and the task-started row gives step 8 something to delete.
    cfg_.data_version = 6;
    ASSERT_TRUE(settings::Save(cfg_).has_value());
    auto db = storage::sqlite::Open(cfg_.sqlite_file, Migrations());
    ASSERT_TRUE(db.has_value());
    db_ = *db;
    MustExec(*db_,
             "INSERT INTO tasks (id, title, group_name) VALUES ('t1', 'A', 'g');"
             "INSERT INTO activity_entries (id, kind, resource_id) VALUES "
             "('a1', 'task-started', 't1')");
    shared_ = std::make_shared<SharedSettings>(cfg_);
  }
  HomeEnv home_;
  settings::Config cfg_;
  std::shared_ptr<storage::sqlite::Database> db_;
  std::shared_ptr<SharedSettings> shared_;
};

TEST_F(SqliteRunTest, SuccessHasNoBackupEvent) {
  MigrationRun run(shared_, migration::ContextForOpenStore(cfg_, db_));
  Recorder rec;
  ASSERT_TRUE(run.Run(rec.Fn()).has_value());
  // Database steps are undone by their transaction, so no archive is written and the backed-up
  // event is absent.
  EXPECT_THAT(rec.Names(), ElementsAre("migration:start", "migration:progress",
                                       "migration:progress", "migration:done"));
  EXPECT_EQ(rec.Last().payload, 8);
  EXPECT_EQ(settings::Load()->data_version, 8);
  EXPECT_EQ(Scalar(*db_, "SELECT COUNT(*) FROM activity_entries"), "0");
  EXPECT_FALSE(std::filesystem::exists(home_.Join("data/_backup")));
}

TEST_F(SqliteRunTest, FailingStepRollsBack) {
  // Step 8 needs this table, so it fails after step 7 has created a group in the same transaction.
  MustExec(*db_, "DROP TABLE activity_entries");
  MigrationRun run(shared_, migration::ContextForOpenStore(cfg_, db_));
  Recorder rec;
  ASSERT_TRUE(run.Run(rec.Fn()).has_value());
  EXPECT_THAT(rec.Names(), ElementsAre("migration:start", "migration:progress",
                                       "migration:progress", "migration:rolled-back"));
  EXPECT_EQ(rec.Last().payload.get<std::string>(),
            "migration failed: migration 8 (delete stored activity rows for kinds now derived "
            "live (task started/completed, topic/thread created)): no such table: "
            "activity_entries \u2014 no changes were made (transaction rolled back)");
  EXPECT_EQ(Scalar(*db_, "SELECT COUNT(*) FROM task_groups"), "0");
  EXPECT_EQ(Scalar(*db_, "SELECT group_id FROM tasks"), "NULL");
  // The version stays at 6, not 7: the steps share one transaction, so step 7 is undone too and
  // must run again.
  EXPECT_EQ(settings::Load()->data_version, 6);
  EXPECT_TRUE(run.NeedsMigration());
}

}  // namespace
}  // namespace lh::testing
