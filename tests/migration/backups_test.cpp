// The operations behind the backup list: names, listing order, rename, delete, restore with the
// settings, and saving the backups folder without undoing other settings.
#include "migration/backups.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <utime.h>

#include "common/strings.h"
#include "migration/fixture.h"
#include "storage/sqlite/sqlite.h"
#include "storage/sqlite_helpers.h"

namespace lh::testing {
namespace {

using migration::Backups;
using migration::SharedSettings;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// A JSON store in a temporary home. The settings file and the shared in-memory copy start out
// equal, so a test can change one and see whether an operation brings back stale values.
class BackupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings::Config cfg;
    cfg.storage_type = "json";
    cfg.json_data_dir = home_.Join("data");
    cfg.backups_dir = home_.Join("backups");
    cfg.data_version = 8;
    ASSERT_TRUE(settings::Save(cfg).has_value());
    shared_ = std::make_shared<SharedSettings>(cfg);
    WriteTree(cfg.json_data_dir, {{"p1/project.json", R"({"id": "p1"})"}, {"tasks/", ""}});
    // The callback counts calls instead of restarting anything, so tests can tell whether a
    // restore asked for a relaunch.
    backups_ = std::make_unique<Backups>(shared_, migration::ContextForOpenStore(cfg, nullptr),
                                         [this]() -> Status {
                                           ++relaunches_;
                                           return Ok();
                                         });
  }
  std::string Dir() const { return home_.Join("backups"); }
  std::vector<std::string> Names() {
    auto list = backups_->List();
    EXPECT_TRUE(list.has_value()) << list.error().message();
    std::vector<std::string> names;
    // EXPECT does not stop the function, so a failed listing must not be dereferenced.
    if (list) {
      for (const auto& b : *list) names.push_back(b.filename);
    }
    return names;
  }

  // Declared first so that HOME and the XDG folders are set before the other members exist, and so
  // that it is destroyed last.
  HomeEnv home_;
  std::shared_ptr<SharedSettings> shared_;
  std::unique_ptr<Backups> backups_;
  int relaunches_ = 0;
};

TEST_F(BackupsTest, CreateListsTheNewArchive) {
  EXPECT_TRUE(Names().empty());  // missing folder: empty list
  // An empty list must become [] and not null.
  EXPECT_EQ(migration::BackupInfoListToJson({}), Json::array());
  auto name = backups_->Create();
  ASSERT_TRUE(name.has_value()) << name.error().message();
  EXPECT_THAT(*name, ::testing::MatchesRegex("backup-[0-9]{8}-[0-9]{6}\\.zip"));
  auto list = backups_->List();
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].filename, *name);
  // The reported size is that of the archive on disk, not of the data inside it.
  EXPECT_EQ((*list)[0].size, static_cast<int64_t>(std::filesystem::file_size(Dir() + "/" + *name)));
  Json rows = migration::BackupInfoListToJson(*list);
  EXPECT_EQ(rows[0]["filename"], *name);
  EXPECT_TRUE(rows[0].contains("createdAt"));
  EXPECT_TRUE(rows[0].contains("size"));
}

TEST_F(BackupsTest, ListSortsByInstantAndSkipsOtherEntries) {
  auto manifest = [](const std::string& created) { return ManifestBytes("json", 8, created); };
  // Text order would put "2025-03-01T09:00:00+05:00" after "...04:30:00Z"; in time it is
  // earlier (04:00Z).
  CraftZip(Dir() + "/a.zip", {{"manifest.json", manifest("2025-03-01T09:00:00+05:00")}});
  CraftZip(Dir() + "/b.zip", {{"manifest.json", manifest("2025-03-01T04:30:00Z")}});
  // The offset is behind UTC, so this is 01:00Z on 2 March, the latest of the three.
  CraftZip(Dir() + "/c.zip", {{"manifest.json", manifest("2025-03-02T00:00:00-01:00")}});
  CraftZip(Dir() + "/nomanifest.zip", {{"x", "y"}});
  struct utimbuf old_time {
    946684800, 946684800
  };  // 2000-01-01T00:00:00Z
  ASSERT_EQ(::utime((Dir() + "/nomanifest.zip").c_str(), &old_time), 0);
  // None of these may be listed: a different extension, the extension in capitals, and a folder
  // whose name ends in ".zip".
  WriteBytes(Dir() + "/notes.txt", "x");
  WriteBytes(Dir() + "/UPPER.ZIP", "x");
  std::filesystem::create_directories(Dir() + "/folder.zip");
  // Newest first: c is 2 March 01:00Z, b is 1 March 04:30Z, a is 1 March 04:00Z, and the archive
  // without a manifest falls back to its file time in 2000.
  EXPECT_THAT(Names(), ElementsAre("c.zip", "b.zip", "a.zip", "nomanifest.zip"));
  auto list = backups_->List();
  EXPECT_EQ((*list)[2].created_at, "2025-03-01T09:00:00+05:00");  // shown as stored
  EXPECT_EQ((*list)[3].created_at, "2000-01-01T00:00:00Z");       // file time without manifest

  // A backups folder that is a file is an error, not an empty list.
  std::filesystem::remove_all(Dir());
  WriteBytes(Dir(), "file");
  EXPECT_FALSE(backups_->List().has_value());
}

TEST_F(BackupsTest, RenameAndDeleteCheckNames) {
  CraftZip(Dir() + "/one.zip", {{"manifest.json", ManifestBytes("json")}});
  CraftZip(Dir() + "/two.zip", {{"manifest.json", ManifestBytes("json")}});
  // A new name without ".zip" gets it added.
  ASSERT_TRUE(backups_->Rename("one.zip", "before-upgrade").has_value());
  // Renaming a backup to its own name succeeds instead of reporting that it already exists, and
  // the extension is not doubled.
  ASSERT_TRUE(backups_->Rename("before-upgrade.zip", "before-upgrade.zip").has_value());
  EXPECT_THAT(Names(), ::testing::UnorderedElementsAre("before-upgrade.zip", "two.zip"));

  // The clash shows only after ".zip" is added, so the check has to use the completed name. The
  // source file must stay where it was.
  auto taken = backups_->Rename("two.zip", "before-upgrade");
  ASSERT_FALSE(taken.has_value());
  EXPECT_EQ(taken.error().message(), "backup \"before-upgrade.zip\" already exists");
  EXPECT_TRUE(std::filesystem::exists(Dir() + "/two.zip"));

  // The last name is built with an explicit length to keep its NUL byte; as a C string it would
  // end at "x", an acceptable name.
  for (const std::string& bad :
       std::vector<std::string>{"", ".", "..", "a/b", "../two.zip", std::string("x\0y", 3)}) {
    auto r = backups_->Rename("two.zip", bad);
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_EQ(r.error().message(), "invalid backup filename: " + Quote(bad));
    auto d = backups_->Delete(bad);
    ASSERT_FALSE(d.has_value());
    EXPECT_EQ(d.error().message(), "invalid backup filename: " + Quote(bad));
  }
  // Only names the list would show: not other files, not folders.
  WriteBytes(Dir() + "/notes.txt", "x");
  std::filesystem::create_directories(Dir() + "/dir.zip");
  EXPECT_EQ(backups_->Delete("notes.txt").error().message(),
            "invalid backup filename: \"notes.txt\"");
  EXPECT_EQ(backups_->Delete("dir.zip").error().message(), "invalid backup filename: \"dir.zip\"");
  EXPECT_FALSE(backups_->Restore("notes.txt").has_value());
  // A well-formed name with no file behind it is a "not found" error, distinct from an invalid
  // name.
  auto missing = backups_->Delete("gone.zip");
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(IsNotExist(missing.error()));

  ASSERT_TRUE(backups_->Delete("two.zip").has_value());
  EXPECT_THAT(Names(), ElementsAre("before-upgrade.zip"));
}

TEST_F(BackupsTest, JsonRestoreStoresTheVersionAndKeepsOtherSettings) {
  // The archive carries version 6 while the settings hold 8, so the change can be seen.
  CraftZip(Dir() + "/old.zip",
           {{"p9/project.json", R"({"id": "p9"})"}, {"manifest.json", ManifestBytes("json", 6)}});
  // The settings screen saves a token after start-up.
  ASSERT_TRUE(settings::Update([](settings::Config& c) { c.slack_token = "xoxb-1"; }).has_value());
  auto r = backups_->Restore("old.zip");
  ASSERT_TRUE(r.has_value()) << r.error().message();
  // False means that no relaunch was needed, as is the case for a JSON store.
  EXPECT_FALSE(*r);
  EXPECT_EQ(relaunches_, 0);
  auto cfg = settings::Load();
  ASSERT_TRUE(cfg.has_value());
  EXPECT_EQ(cfg->data_version, 6);
  EXPECT_EQ(cfg->slack_token, "xoxb-1");
  // The version must change in memory as well as on disk, or the two would disagree until the next
  // start.
  EXPECT_EQ(shared_->Get().data_version, 6);
  EXPECT_EQ(ReadBytes(home_.Join("data/p9/project.json")), R"({"id": "p9"})");
  // A restore replaces the data and does not merge into it: p1 is not in the archive, so it must
  // be gone.
  EXPECT_FALSE(std::filesystem::exists(home_.Join("data/p1")));
}

TEST_F(BackupsTest, SaveBackupsDirKeepsATokenSavedSinceStartUp) {
  ASSERT_TRUE(settings::Update([](settings::Config& c) { c.slack_token = "xoxb-2"; }).has_value());
  ASSERT_TRUE(backups_->SaveBackupsDir(home_.Join("elsewhere")).has_value());
  auto cfg = settings::Load();
  ASSERT_TRUE(cfg.has_value());
  EXPECT_EQ(cfg->slack_token, "xoxb-2");
  EXPECT_EQ(cfg->backups_dir, home_.Join("elsewhere"));
  // The new folder is used at once.
  auto name = backups_->Create();
  ASSERT_TRUE(name.has_value());
  EXPECT_TRUE(std::filesystem::exists(home_.Join("elsewhere/" + *name)));
  // An empty folder setting is accepted and stored as it is.
  ASSERT_TRUE(backups_->SaveBackupsDir("").has_value());
  EXPECT_EQ(settings::Load()->backups_dir, "");
}

// Stands apart from BackupsTest, whose store is JSON. With SQLite a restore must report true and
// call the relaunch callback exactly once.
TEST(SqliteBackupsTest, RestoreRelaunches) {
  HomeEnv home;
  settings::Config cfg;
  cfg.storage_type = "sqlite";
  cfg.sqlite_file = home.Join("data/data.db");
  cfg.backups_dir = home.Join("backups");
  cfg.data_version = 8;
  ASSERT_TRUE(settings::Save(cfg).has_value());
  auto db = storage::sqlite::Open(cfg.sqlite_file, Migrations());
  ASSERT_TRUE(db.has_value());
  MustExec(**db, "INSERT INTO projects (id, name) VALUES ('p1', 'One')");
  int relaunches = 0;
  Backups backups(std::make_shared<SharedSettings>(cfg), migration::ContextForOpenStore(cfg, *db),
                  [&]() -> Status {
                    ++relaunches;
                    return Ok();
                  });
  auto name = backups.Create();
  ASSERT_TRUE(name.has_value()) << name.error().message();
  // The row is removed after the backup, so "One" can come back only from the archive.
  MustExec(**db, "DELETE FROM projects");
  auto r = backups.Restore(*name);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_TRUE(*r);
  EXPECT_EQ(relaunches, 1);
  // Reads through a new connection, as a relaunched program would, and not through the one opened
  // before the restore.
  auto reopened = storage::sqlite::Open(cfg.sqlite_file, Migrations());
  ASSERT_TRUE(reopened.has_value());
  EXPECT_THAT(Rows(**reopened, "SELECT name FROM projects"), ElementsAre("One"));
}

}  // namespace
}  // namespace lh::testing
