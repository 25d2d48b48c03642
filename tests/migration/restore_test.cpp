// Backup -> restore round trips on both back ends, and restores that fail at each stage: the
// data is then exactly as before.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "migration/archive.h"
#include "migration/backup.h"
#include "migration/fixture.h"
#include "storage/sqlite/sqlite.h"
#include "storage/sqlite_helpers.h"
#include "support/fault_fs.h"

namespace lh::testing {
namespace {

using migration::Context;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

Tree SampleTree() {
  return {{"p1/project.json", R"({"id": "p1", "name": "One"})"},
          {"p1/wiki/w1.json", R"({"id": "w1", "title": "Page <1>"})"},
          {"p1/attachments/abc", std::string("\x00\x01\x02binary\xff", 10)},
          {"p1/attachments/refs.json", "[]"},
          {"tasks/t1.json", R"({"id": "t1"})"},
          {"reminders/r1.json", R"({"id": "r1"})"},
          {"activity/", ""},
          {"statuses/", ""},
          {"task_groups/", ""}};
}

Tree FilesOnly(const Tree& tree) {
  Tree out;
  for (const auto& [k, v] : tree) {
    if (!k.ends_with('/')) out[k] = v;
  }
  return out;
}

class JsonRestoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = dir_.Join("data");
    WriteTree(data_, SampleTree());
    WriteTree(data_, {{"_backup/pre.zip", "pre-migration"}});
    ctx_.storage_type = "json";
    ctx_.json_data_dir = data_;
    auto path = migration::Backup(ctx_, Json{{"dataVersion", 8}, {"storageType", "json"}},
                                  dir_.Join("backups"));
    ASSERT_TRUE(path.has_value()) << path.error().message();
    archive_ = *path;
    original_ = ReadTree(data_);
    // Then the data moves on: a file changes, one goes, a project and a stray file appear.
    WriteTree(data_, {{"p1/project.json", R"({"id": "p1", "name": "Renamed"})"},
                      {"p2/project.json", R"({"id": "p2"})"},
                      {"stray.txt", "x"}});
    std::filesystem::remove(data_ + "/tasks/t1.json");
    changed_ = ReadTree(data_);
  }
  TempDir dir_;
  std::string data_, archive_;
  Context ctx_;
  Tree original_, changed_;
};

TEST_F(JsonRestoreTest, RoundTripGivesTheArchivedFilesByteForByte) {
  auto manifest = migration::Restore(ctx_, archive_);
  ASSERT_TRUE(manifest.has_value()) << manifest.error().message();
  EXPECT_EQ((*manifest)["dataVersion"], 8);
  EXPECT_EQ(ReadTree(data_), original_);  // _backup kept as it was, nothing else left over
  EXPECT_EQ(ModeOf(data_ + "/p1/wiki/w1.json"), 0600u);
  EXPECT_EQ(ModeOf(data_ + "/p1/wiki"), 0700u);
}

TEST_F(JsonRestoreTest, EmptyGlobalFoldersAreRecreated) {
  // An archive of a tree without global folders still leaves them in place, as opening the store
  // would.
  TempDir other;
  WriteTree(other.path(), {{"p1/project.json", "{}"}});
  Context c = ctx_;
  c.json_data_dir = other.path();
  auto path = migration::Backup(c, Json{{"storageType", "json"}}, dir_.Join("b2"));
  ASSERT_TRUE(path.has_value());
  ASSERT_TRUE(migration::Restore(ctx_, *path).has_value());
  EXPECT_EQ(ReadTree(data_, {"_backup"}), (Tree{{"p1/", ""},
                                                {"p1/project.json", "{}"},
                                                {"tasks/", ""},
                                                {"reminders/", ""},
                                                {"activity/", ""},
                                                {"statuses/", ""},
                                                {"task_groups/", ""}}));
}

TEST_F(JsonRestoreTest, FailureAtAnyStageLeavesTheDataAsBefore) {
  // Every rename, listing and folder creation the restore makes, failed in turn.
  struct Stage {
    FaultFs::Op op;
    int calls;
  };
  FaultFs counter;
  ASSERT_TRUE(migration::Restore(ctx_, archive_, counter).has_value());
  const std::vector<Stage> stages = {{FaultFs::Op::kRename, counter.calls(FaultFs::Op::kRename)},
                                     {FaultFs::Op::kList, counter.calls(FaultFs::Op::kList)},
                                     {FaultFs::Op::kMkdir, counter.calls(FaultFs::Op::kMkdir)}};
  ASSERT_GE(stages[0].calls, 8);  // stash and move-in of every top-level entry
  int failures = 0;
  for (const Stage& s : stages) {
    for (int n = 1; n <= s.calls; ++n) {
      // Start each case from the changed data.
      (void)RealFs().RemoveAll(data_);
      WriteTree(data_, changed_);
      FaultFs faults;
      faults.FailNth(s.op, n);
      auto r = migration::Restore(ctx_, archive_, faults);
      if (r.has_value()) {
        // Only re-creating an empty global folder after the swap may fail without failing the
        // restore; every file is in place.
        EXPECT_EQ(s.op, FaultFs::Op::kMkdir);
        EXPECT_EQ(FilesOnly(ReadTree(data_)), FilesOnly(original_));
        continue;
      }
      ++failures;
      EXPECT_EQ(ReadTree(data_), changed_)
          << "op " << static_cast<int>(s.op) << " call " << n << ": " << r.error().message();
    }
  }
  EXPECT_GE(failures, stages[0].calls + stages[1].calls);
}

TEST_F(JsonRestoreTest, BackupsFolderAndDatabaseInsideTheDataDirectoryAreKept) {
  Context c = ctx_;
  c.backups_dir = data_ + "/p1/my-backups";
  c.sqlite_file = data_ + "/data.db";
  WriteTree(data_, {{"p1/my-backups/one.zip", "one"}, {"data.db", "db"}, {"data.db-wal", "wal"}});
  auto path = migration::Backup(c, Json{{"storageType", "json"}}, dir_.Join("b3"));
  ASSERT_TRUE(path.has_value()) << path.error().message();
  auto zip = migration::ReadManifest(*path);
  ASSERT_TRUE(zip.has_value());
  // Not in the archive...
  int err = 0;
  zip_t* z = zip_open(path->c_str(), ZIP_RDONLY, &err);
  ASSERT_NE(z, nullptr);
  EXPECT_LT(zip_name_locate(z, "p1/my-backups/one.zip", 0), 0);
  EXPECT_LT(zip_name_locate(z, "data.db", 0), 0);
  EXPECT_LT(zip_name_locate(z, "data.db-wal", 0), 0);
  EXPECT_GE(zip_name_locate(z, "p2/project.json", 0), 0);
  zip_discard(z);

  // ...and kept by a restore of an archive from before they existed.
  auto r = migration::Restore(c, archive_);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  Tree now = ReadTree(data_);
  EXPECT_EQ(now["p1/my-backups/one.zip"], "one");
  EXPECT_EQ(now["data.db"], "db");
  EXPECT_EQ(now["data.db-wal"], "wal");
  EXPECT_EQ(now["p1/project.json"], R"({"id": "p1", "name": "One"})");
  EXPECT_EQ(now.count("p2/project.json"), 0u);

  // An archive that would write into a kept path is refused.
  CraftZip(dir_.Join("evil.zip"), {{"data.db", "x"}, {"manifest.json", ManifestBytes("json")}});
  auto evil = migration::Restore(c, dir_.Join("evil.zip"));
  ASSERT_FALSE(evil.has_value());
  EXPECT_THAT(evil.error().message(), StartsWith("restore data.db: "));
  EXPECT_EQ(ReadTree(data_), now);
}

// --- SQLite ---

TEST(SqliteRestoreTest, RoundTripReplacesTheFileAndItsSideFiles) {
  TempDir dir;
  const std::string file = dir.Join("db/data.db");
  auto db = storage::sqlite::Open(file, Migrations());
  ASSERT_TRUE(db.has_value()) << db.error().message();
  MustExec(**db, R"sql(
    INSERT INTO projects (id, name) VALUES ('p1', 'One');
    INSERT INTO attachments (id, project_id, filename, mime_type, size, sha256, data)
      VALUES ('a1', 'p1', 'f.bin', 'application/octet-stream', 3, 'x', x'00ff10');
  )sql");
  Context c;
  c.storage_type = "sqlite";
  c.db = *db;
  c.sqlite_file = file;
  auto path = migration::Backup(c, Json{{"storageType", "sqlite"}, {"dataVersion", 8}},
                                dir.Join("backups"));
  ASSERT_TRUE(path.has_value()) << path.error().message();
  MustExec(**db,
           "INSERT INTO projects (id, name) VALUES ('p2', 'Two'); "
           "UPDATE projects SET name = 'Changed' WHERE id = 'p1'");

  auto r = migration::Restore(c, *path);
  ASSERT_TRUE(r.has_value()) << r.error().message();
  // The handle is closed; the file beside it holds the backed-up rows.
  auto closed = (*db)->Exec(lh::Context::background(), "SELECT 1");
  ASSERT_FALSE(closed.has_value());
  EXPECT_EQ(closed.error().message(), "database is closed");
  EXPECT_FALSE(std::filesystem::exists(file + "-wal"));
  EXPECT_FALSE(std::filesystem::exists(file + "-shm"));
  EXPECT_EQ(ModeOf(file), 0600u);
  auto reopened = storage::sqlite::Open(file, Migrations());
  ASSERT_TRUE(reopened.has_value()) << reopened.error().message();
  EXPECT_THAT(Rows(**reopened, "SELECT id, name FROM projects"), ElementsAre("p1|One"));
  EXPECT_THAT(Rows(**reopened, "SELECT hex(data) FROM attachments"), ElementsAre("00FF10"));
  // Only the database remains in its folder: no temporary copies.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.Join("db"))) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_THAT(names, ::testing::Each(StartsWith("data.db")));
}

TEST(SqliteRestoreTest, BadCopyLeavesTheOpenDatabaseUntouched) {
  TempDir dir;
  const std::string file = dir.Join("data.db");
  auto db = storage::sqlite::Open(file, Migrations());
  ASSERT_TRUE(db.has_value());
  MustExec(**db, "INSERT INTO projects (id, name) VALUES ('p1', 'One')");
  Context c;
  c.storage_type = "sqlite";
  c.db = *db;
  c.sqlite_file = file;
  // A database file with its header intact but its pages damaged.
  auto path = migration::Backup(c, Json{{"storageType", "sqlite"}}, dir.Join("b"));
  ASSERT_TRUE(path.has_value());
  TempDir scratch;
  std::string copy;
  {
    auto zip = migration::ZipReader::Open(*path);
    ASSERT_TRUE(zip.has_value());
    auto bytes = (*zip)->ReadAll(*(*zip)->Find("data.db"), 1 << 26);
    ASSERT_TRUE(bytes.has_value());
    copy = *bytes;
  }
  for (size_t i = 4096; i < copy.size(); i += 7) copy[i] = static_cast<char>(0xA5);
  CraftZip(scratch.Join("bad.zip"),
           {{"data.db", copy}, {"manifest.json", ManifestBytes("sqlite")}});
  auto r = migration::Restore(c, scratch.Join("bad.zip"));
  ASSERT_FALSE(r.has_value());
  EXPECT_THAT(r.error().message(), StartsWith("restore data.db: "));
  EXPECT_THAT(Rows(**db, "SELECT name FROM projects"), ElementsAre("One"));

  // A failing rename after the close keeps the old file whole.
  FaultFs faults;
  faults.FailPaths(FaultFs::Op::kRename, "");
  auto renamed = migration::Restore(c, *path, faults);
  ASSERT_FALSE(renamed.has_value());
  EXPECT_THAT(renamed.error().message(), StartsWith("restore data.db: "));
  auto reopened = storage::sqlite::Open(file, Migrations());
  ASSERT_TRUE(reopened.has_value());
  EXPECT_THAT(Rows(**reopened, "SELECT name FROM projects"), ElementsAre("One"));
}

}  // namespace
}  // namespace lh::testing
