// BackupAPI and MigrationAPI as the started application binds them: called through its dispatcher
// the way the page calls them, on the real settings file and JSON store of a temporary home.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/application.h"
#include "common/json.h"
#include "support/temp_dir.h"

namespace lh::app {
namespace {

using namespace std::chrono_literals;
using ::testing::MatchesRegex;
namespace stdfs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A shell whose folder dialog answers a fixed path and records what it was asked.
class DialogShell : public api::ShellContext {
 public:
  explicit DialogShell(std::string answer) : answer_(std::move(answer)) {}
  void Emit(const std::string&, const Json&) override {}
  Result<std::string> OpenFileDialog(const api::DialogOptions&) override { return ""; }
  Result<std::string> OpenDirectoryDialog(const api::DialogOptions& options) override {
    std::lock_guard<std::mutex> lock(mu_);
    asked_.push_back(options);
    return answer_;
  }
  Result<std::string> SaveFileDialog(const api::DialogOptions&) override { return ""; }
  void Quit() override {}

  std::vector<api::DialogOptions> asked() {
    std::lock_guard<std::mutex> lock(mu_);
    return asked_;
  }

 private:
  std::string answer_;
  std::mutex mu_;
  std::vector<api::DialogOptions> asked_;
};

class BackupApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("HOME", home_.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", home_.Join("config").c_str(), 1);
    setenv("XDG_DATA_HOME", home_.Join("data").c_str(), 1);
    auto app = Application::Create();
    ASSERT_TRUE(app.has_value()) << app.error().message();
    app_ = std::move(*app);
  }

  std::string SettingsPath() const { return home_.Join("config/larkhaven/settings.json"); }
  std::string BackupsDir() const { return home_.Join("data/larkhaven-backups"); }
  Json Settings() const { return json::parse(ReadFile(SettingsPath())).value_or(Json()); }

  Json Ok(const std::string& object, const std::string& method, Json args = Json::array()) {
    auto got = app_->dispatcher().Call(object, method, args);
    EXPECT_TRUE(got.has_value()) << object << "." << method << ": " << got.error().message();
    return got.value_or(Json("<error>"));
  }
  std::string Err(const std::string& object, const std::string& method, Json args) {
    auto got = app_->dispatcher().Call(object, method, args);
    EXPECT_FALSE(got.has_value()) << object << "." << method << " resolved with " << got->dump();
    return got.has_value() ? "" : got.error().message();
  }
  std::vector<std::string> ListedNames() {
    std::vector<std::string> names;
    for (const auto& row : Ok("BackupAPI", "List")) names.push_back(row["filename"]);
    return names;
  }
  std::vector<std::string> ReminderMessages() {
    std::vector<std::string> out;
    Json list = Ok("ReminderAPI", "ListAll");
    if (list.is_null()) return out;
    for (const auto& r : list) out.push_back(r["message"]);
    return out;
  }

  lh::testing::TempDir home_;
  std::unique_ptr<Application> app_;
};

TEST_F(BackupApiTest, CreateListRenameDelete) {
  // No backups folder yet: an empty list, never null.
  EXPECT_EQ(Ok("BackupAPI", "List"), Json::array());

  Json first = Ok("BackupAPI", "Create");
  ASSERT_TRUE(first.is_string());
  EXPECT_THAT(first.get<std::string>(), MatchesRegex("backup-[0-9]{8}-[0-9]{6}\\.zip"));
  EXPECT_TRUE(stdfs::is_regular_file(BackupsDir() + "/" + first.get<std::string>()));

  EXPECT_EQ(Ok("BackupAPI", "Rename", {first, "before-upgrade"}), Json(nullptr));
  Json listed = Ok("BackupAPI", "List");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["filename"], "before-upgrade.zip");
  EXPECT_EQ(listed[0]["size"], stdfs::file_size(BackupsDir() + "/before-upgrade.zip"));
  EXPECT_THAT(listed[0]["createdAt"].get<std::string>(),
              MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(Z|[+-].*)"));

  // The next archive's stamp must differ by a second for the order to be defined.
  std::this_thread::sleep_for(1100ms);
  Json second = Ok("BackupAPI", "Create");
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{second, "before-upgrade.zip"}));

  EXPECT_EQ(Err("BackupAPI", "Delete", {"../before-upgrade.zip"}),
            "invalid backup filename: \"../before-upgrade.zip\"");
  EXPECT_EQ(Err("BackupAPI", "Rename", {second, "sub/name"}),
            "invalid backup filename: \"sub/name\"");
  EXPECT_EQ(Ok("BackupAPI", "Delete", {"before-upgrade.zip"}), Json(nullptr));
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{second}));
  EXPECT_FALSE(Err("BackupAPI", "Delete", {"before-upgrade.zip"}).empty());
}

TEST_F(BackupApiTest, RestoreOnJsonBringsTheArchivedDataBackWithoutRestarting) {
  auto create = [&](const std::string& message) {
    return Ok("ReminderAPI", "Create", {"", "", "", "", message, "2999-01-01T00:00:00Z"});
  };
  Json kept = create("kept");
  Json archive = Ok("BackupAPI", "Create");
  create("added later");
  Ok("ReminderAPI", "Delete", {kept["id"]});
  ASSERT_EQ(ReminderMessages(), std::vector<std::string>{"added later"});

  // The settings' version moved on since the backup; the archive's version comes back with it.
  Ok("MigrationAPI", "Run");
  ASSERT_EQ(Settings()["dataVersion"], 8);

  EXPECT_EQ(Ok("BackupAPI", "Restore", {archive}), Json(false));
  EXPECT_EQ(ReminderMessages(), std::vector<std::string>{"kept"});
  EXPECT_EQ(Settings()["dataVersion"], 0);
  EXPECT_EQ(Ok("MigrationAPI", "NeedsMigration"), Json(true));

  EXPECT_EQ(Err("BackupAPI", "Restore", {".."}), "invalid backup filename: \"..\"");
}

TEST_F(BackupApiTest, PickBackupsFolderAsksTheWindowAndStoresNothing) {
  // Before the window starts there is nothing to show a dialog in.
  EXPECT_FALSE(Err("BackupAPI", "PickBackupsFolder", Json::array()).empty());

  auto shell = std::make_shared<DialogShell>("/chosen/folder");
  app_->Startup(shell);
  const std::string before = ReadFile(SettingsPath());
  EXPECT_EQ(Ok("BackupAPI", "PickBackupsFolder"), "/chosen/folder");
  auto asked = shell->asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "Select backups folder");
  EXPECT_EQ(asked[0].default_directory, "");
  EXPECT_EQ(ReadFile(SettingsPath()), before);
  app_->Shutdown();
}

// Keys the settings screen saves while the program runs must survive the shared record being
// saved by the backup and migration objects.
TEST_F(BackupApiTest, SavingTheSharedSettingsKeepsKeysSavedSinceStartUp) {
  Json on_disk = Settings();
  ASSERT_TRUE(on_disk.is_object());
  on_disk["slackToken"] = "xoxb-saved-after-start";
  std::ofstream(SettingsPath(), std::ios::binary | std::ios::trunc) << on_disk.dump();

  const std::string folder = home_.Join("elsewhere");
  EXPECT_EQ(Ok("BackupAPI", "SaveBackupsDir", {folder}), Json(nullptr));
  EXPECT_EQ(Settings()["slackToken"], "xoxb-saved-after-start");
  EXPECT_EQ(Settings()["backupsDir"], folder);

  // The saved folder takes effect for the next archive at once.
  Json name = Ok("BackupAPI", "Create");
  EXPECT_TRUE(stdfs::is_regular_file(folder + "/" + name.get<std::string>()));

  EXPECT_EQ(Ok("MigrationAPI", "Run"), Json(nullptr));
  EXPECT_EQ(Settings()["slackToken"], "xoxb-saved-after-start");
  EXPECT_EQ(Settings()["backupsDir"], folder);
  EXPECT_EQ(Settings()["dataVersion"], 8);
  EXPECT_EQ(Ok("MigrationAPI", "NeedsMigration"), Json(false));
}

}  // namespace
}  // namespace lh::app
