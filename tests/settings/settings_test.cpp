#include "settings/settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "storage/bounded_run.h"
#include "support/fault_fs.h"
#include "support/temp_dir.h"

namespace lh::settings {
namespace {

using lh::testing::FaultFs;
using lh::testing::TempDir;

// Sets the three variables that place the files, and restores them afterwards.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kVars) {
      const char* value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    SetEnv("HOME", dir_.Join("home"));
    SetEnv("XDG_CONFIG_HOME", dir_.Join("config"));
    SetEnv("XDG_DATA_HOME", dir_.Join("data"));
  }
  void TearDown() override {
    for (size_t i = 0; i < std::size(kVars); ++i) SetEnv(kVars[i], saved_[i]);
  }

  static void SetEnv(const char* name, std::optional<std::string> value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }

  void WriteSettings(const std::string& text) {
    ASSERT_TRUE(RealFs().MkdirAll(fs::Dir(ConfigPath()), 0700).has_value());
    ASSERT_TRUE(RealFs().WriteFile(ConfigPath(), text, 0600).has_value());
  }
  std::string ReadSettings() {
    auto bytes = RealFs().ReadFile(ConfigPath());
    return bytes ? *bytes : "<missing>";
  }

  static constexpr const char* kVars[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
  std::vector<std::optional<std::string>> saved_;
  TempDir dir_;
};

TEST_F(SettingsTest, PathsFollowTheEnvironment) {
  struct Case {
    const char* name;
    std::optional<std::string> config_home, data_home, home;
    std::string config_path, data_dir;
  };
  const std::vector<Case> cases = {
      {"XdgSet", "/x/cfg/", "/x//data/", "/home/u", "/x/cfg/larkhaven/settings.json",
       "/x/data/larkhaven"},
      {"XdgEmpty", "", "", "/home/u/", "/home/u/.config/larkhaven/settings.json",
       "/home/u/.local/share/larkhaven"},
      {"XdgUnset", std::nullopt, std::nullopt, "/home/u", "/home/u/.config/larkhaven/settings.json",
       "/home/u/.local/share/larkhaven"},
      {"HomeUnset", std::nullopt, std::nullopt, std::nullopt, ".config/larkhaven/settings.json",
       ".local/share/larkhaven"},
      {"HomeEmpty", "", std::nullopt, "", ".config/larkhaven/settings.json",
       ".local/share/larkhaven"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetEnv("XDG_CONFIG_HOME", c.config_home);
    SetEnv("XDG_DATA_HOME", c.data_home);
    SetEnv("HOME", c.home);
    EXPECT_EQ(ConfigPath(), c.config_path);
    EXPECT_EQ(DefaultJSONDataDir(), c.data_dir);
    EXPECT_EQ(DefaultSQLiteFile(), c.data_dir + "/data.db");
  }
}

TEST_F(SettingsTest, MissingFileLoadsJsonDefaultsAndWritesNothing) {
  auto config = Load();
  ASSERT_TRUE(config.has_value()) << config.error().message();
  Config expected;
  expected.storage_type = "json";
  EXPECT_EQ(ToJSON(*config), ToJSON(expected));
  EXPECT_FALSE(RealFs().Exists(ConfigPath()));
  EXPECT_FALSE(RealFs().Exists(fs::Dir(ConfigPath())));
}

TEST_F(SettingsTest, PartialFileThenDefaultsFromTheEnvironment) {
  WriteSettings(R"({"storageType":"sqlite","jsonDataDir":"/elsewhere","unknown":{"a":[1]}})");
  auto config = Load();
  ASSERT_TRUE(config.has_value()) << config.error().message();
  EXPECT_EQ(config->storage_type, "sqlite");
  EXPECT_EQ(config->sqlite_file, "");
  EXPECT_EQ(config->backups_dir, "");

  EXPECT_TRUE(ApplyDefaults(*config));
  EXPECT_EQ(config->storage_type, "sqlite");
  EXPECT_EQ(config->json_data_dir, "/elsewhere");
  // Derived from the default data folder, not from the folder named in the file.
  EXPECT_EQ(config->sqlite_file, dir_.Join("data") + "/larkhaven/data.db");
  EXPECT_EQ(config->backups_dir, dir_.Join("data") + "/larkhaven-backups");
  EXPECT_EQ(config->attachments_dir, "");
  EXPECT_EQ(config->due_windows.reminder_days, 0);

  // Everything filled: nothing more to do.
  Config before = *config;
  EXPECT_FALSE(ApplyDefaults(*config));
  EXPECT_EQ(ToJSON(*config), ToJSON(before));
}

TEST_F(SettingsTest, ApplyDefaultsOnAnEmptyRecord) {
  Config config;
  EXPECT_TRUE(ApplyDefaults(config));
  EXPECT_EQ(config.storage_type, "json");
  EXPECT_EQ(config.json_data_dir, dir_.Join("data") + "/larkhaven");
  EXPECT_EQ(config.sqlite_file, dir_.Join("data") + "/larkhaven/data.db");
  EXPECT_EQ(config.backups_dir, dir_.Join("data") + "/larkhaven-backups");
}

TEST_F(SettingsTest, EmptyStorageTypeLoadsAsJson) {
  WriteSettings(R"({"storageType": "", "dataVersion": 3})");
  auto config = Load();
  ASSERT_TRUE(config.has_value()) << config.error().message();
  EXPECT_EQ(config->storage_type, "json");
  EXPECT_EQ(config->data_version, 3);
}

TEST_F(SettingsTest, BadFilesFailWithParseErrorsAndStayUntouched) {
  struct Case {
    const char* text;
    std::string message;  // empty: any parse error
  };
  const std::vector<Case> cases = {
      {R"({"storageType": "json",)", ""},
      {"", ""},
      {R"({"dataVersion": "3"})",
       R"(json: cannot read "dataVersion": expected number, got string)"},
      {R"({"dueWindows": {"reminderDays": true}})",
       R"(json: cannot read "dueWindows.reminderDays": expected number, got boolean)"},
      {R"({"overviewFilters": []})",
       R"(json: cannot read "overviewFilters": expected object, got array)"},
      {R"({"slackToken": 12})", R"(json: cannot read "slackToken": expected string, got number)"},
      {R"(["json"])", R"(json: cannot read "record": expected object, got array)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    WriteSettings(c.text);
    auto config = Load();
    ASSERT_FALSE(config.has_value());
    EXPECT_EQ(config.error().code(), ErrorCode::kParse);
    if (!c.message.empty()) {
      EXPECT_EQ(config.error().message(), c.message);
    }
    EXPECT_EQ(ReadSettings(), c.text);
  }
}

TEST_F(SettingsTest, ParseErrorsNeverQuoteTheFileContent) {
  // The error is logged at start-up; a truncated token must not reach the log.
  WriteSettings(R"({"storageType": "sqlite", "slackToken": "xoxb-secret-value)");
  auto config = Load();
  ASSERT_FALSE(config.has_value());
  EXPECT_EQ(config.error().code(), ErrorCode::kParse);
  EXPECT_THAT(config.error().message(), ::testing::Not(::testing::HasSubstr("xoxb")));
  EXPECT_THAT(config.error().message(), ::testing::HasSubstr("line 1"));
}

TEST_F(SettingsTest, UnreadableFileReturnsTheFileSystemError) {
  WriteSettings("{}");
  FaultFs fault;
  fault.FailPaths(FaultFs::Op::kRead, "settings.json", EACCES);
  auto direct = fault.ReadFile(ConfigPath());
  ASSERT_FALSE(direct.has_value());
  auto config = Load(fault);
  ASSERT_FALSE(config.has_value());
  EXPECT_EQ(config.error().code(), direct.error().code());
  EXPECT_EQ(config.error().message(), direct.error().message());

  // A folder where the file should be is not "missing": no defaults.
  ASSERT_TRUE(RealFs().Remove(ConfigPath()).has_value());
  ASSERT_TRUE(RealFs().MkdirAll(ConfigPath(), 0700).has_value());
  auto from_dir = Load();
  ASSERT_FALSE(from_dir.has_value());
  EXPECT_EQ(from_dir.error().code(), ErrorCode::kIo);
}

// A settings.json that is a FIFO, a link to /dev/zero or far too large is refused at once (the
// program then moves it aside like any unreadable file) instead of hanging or exhausting memory.
TEST_F(SettingsTest, SpecialAndOversizedFilesAreRefusedWithoutWaiting) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* refusal;
  };
  const Case cases[] = {
      {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "not a regular file"},
      {"link to /dev/zero",
       [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); },
       "not a regular file"},
      {"oversized",
       [](const std::string& p) {
         std::string bytes = "{\"storageType\": \"sqlite\"" + std::string(2 << 20, ' ') + "}";
         ASSERT_TRUE(RealFs().WriteFile(p, bytes, 0600).has_value());
       },
       "larger than 1 MiB"},
  };
  WriteSettings("{}");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(RealFs().Remove(ConfigPath()).has_value());
    c.make(ConfigPath());
    const std::string outcome = lh::testing::RunBounded([&] {
      auto config = Load();
      if (config) return 2;
      std::fprintf(stderr, "load: %s\n", config.error().message().c_str());
      return config.error().message().find(c.refusal) != std::string::npos ? 0 : 3;
    });
    EXPECT_EQ(outcome, "");
  }
}

Config FullConfig() {
  Config c;
  c.storage_type = "sqlite";
  c.json_data_dir = "/d";
  c.sqlite_file = "/d/data.db";
  c.attachments_dir = "/att";
  c.backups_dir = "/d-backups";
  c.atlassian_email = "ada@example.org";
  c.atlassian_jira_token = "jira<&>";
  c.atlassian_confluence_token = "conf";
  c.slack_token = "xoxb-1";
  c.overview_filters = {"p1", "wiki"};
  c.reminder_panel_project = "p2";
  c.due_windows = {14, -3};
  c.data_version = 5;
  return c;
}

TEST_F(SettingsTest, SaveWritesEveryKeyInOrderWithOwnerOnlyModes) {
  ASSERT_TRUE(Save(FullConfig()).has_value());
  EXPECT_EQ(ReadSettings(), R"({
  "storageType": "sqlite",
  "jsonDataDir": "/d",
  "sqliteFile": "/d/data.db",
  "attachmentsDir": "/att",
  "backupsDir": "/d-backups",
  "atlassianEmail": "ada@example.org",
  "atlassianJiraToken": "jira\u003c\u0026\u003e",
  "atlassianConfluenceToken": "conf",
  "slackToken": "xoxb-1",
  "overviewFilters": {
    "projectFilter": "p1",
    "resourceType": "wiki"
  },
  "reminderPanelProject": "p2",
  "dueWindows": {
    "reminderDays": 14,
    "deadlineDays": -3
  },
  "dataVersion": 5
})");
  struct stat file_stat {};
  struct stat dir_stat {};
  ASSERT_EQ(stat(ConfigPath().c_str(), &file_stat), 0);
  ASSERT_EQ(stat(fs::Dir(ConfigPath()).c_str(), &dir_stat), 0);
  EXPECT_EQ(file_stat.st_mode & 0777, 0600u);
  EXPECT_EQ(dir_stat.st_mode & 0777, 0700u);
  EXPECT_FALSE(RealFs().Exists(ConfigPath() + ".tmp"));

  auto loaded = Load();
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message();
  EXPECT_EQ(ToJSON(*loaded), ToJSON(FullConfig()));
}

TEST_F(SettingsTest, EmptyRecordStillWritesEveryKey) {
  ASSERT_TRUE(Save(Config{}).has_value());
  EXPECT_EQ(ReadSettings(),
            "{\n  \"storageType\": \"\",\n  \"jsonDataDir\": \"\",\n  \"sqliteFile\": \"\",\n"
            "  \"attachmentsDir\": \"\",\n  \"backupsDir\": \"\",\n  \"atlassianEmail\": \"\",\n"
            "  \"atlassianJiraToken\": \"\",\n  \"atlassianConfluenceToken\": \"\",\n"
            "  \"slackToken\": \"\",\n  \"overviewFilters\": {\n    \"projectFilter\": \"\",\n"
            "    \"resourceType\": \"\"\n  },\n  \"reminderPanelProject\": \"\",\n"
            "  \"dueWindows\": {\n    \"reminderDays\": 0,\n    \"deadlineDays\": 0\n  },\n"
            "  \"dataVersion\": 0\n}");
}

// A failed write must not cost the user the stored credentials.
TEST_F(SettingsTest, FailedSaveLeavesThePreviousFileWhole) {
  ASSERT_TRUE(Save(FullConfig()).has_value());
  const std::string before = ReadSettings();
  Config changed = FullConfig();
  changed.slack_token = "new";

  FaultFs fault;
  fault.SetPartialWrites(true);
  fault.FailPaths(FaultFs::Op::kWrite, "settings.json", ENOSPC);
  auto st = Save(changed, fault);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().code(), ErrorCode::kIo);
  EXPECT_EQ(ReadSettings(), before);

  fault.Clear();
  fault.FailPaths(FaultFs::Op::kRename, "settings.json", EIO);
  ASSERT_FALSE(Save(changed, fault).has_value());
  EXPECT_EQ(ReadSettings(), before);
  EXPECT_FALSE(RealFs().Exists(ConfigPath() + ".tmp"));

  fault.Clear();
  fault.FailPaths(FaultFs::Op::kMkdir, "", EACCES);
  ASSERT_FALSE(Save(changed, fault).has_value());
  EXPECT_EQ(ReadSettings(), before);
}

TEST_F(SettingsTest, UpdateAppliesOneChangeAndKeepsTheRest) {
  ASSERT_TRUE(Save(FullConfig()).has_value());
  ASSERT_TRUE(Update([](Config& c) { c.slack_token = "rotated"; }).has_value());
  Config expected = FullConfig();
  expected.slack_token = "rotated";
  EXPECT_EQ(ReadSettings(), ToJSON(expected));
}

TEST_F(SettingsTest, UpdateStopsOnALoadError) {
  WriteSettings("{not json");
  bool called = false;
  auto st = Update([&called](Config&) { called = true; });
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().code(), ErrorCode::kParse);
  EXPECT_FALSE(called);
  EXPECT_EQ(ReadSettings(), "{not json");
}

// Many load-change-save rounds at once: none may lose another's change.
TEST_F(SettingsTest, ConcurrentUpdatesLoseNothing) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < kRounds; ++i) {
        auto st = Update([](Config& c) { ++c.data_version; });
        ASSERT_TRUE(st.has_value()) << st.error().message();
      }
    });
  }
  for (auto& t : threads) t.join();
  auto config = Load();
  ASSERT_TRUE(config.has_value()) << config.error().message();
  EXPECT_EQ(config->data_version, kThreads * kRounds);
}

TEST(DueWindowsTest, ZeroAndNegativeReadAsSeven) {
  struct Case {
    int64_t days, expected;
  };
  for (Case c : {Case{0, 7}, Case{-3, 7}, Case{1, 1}, Case{30, 30}}) {
    SCOPED_TRACE(c.days);
    EXPECT_EQ(ReminderWindowOrDefault(DueWindows{c.days, 99}), c.expected);
    EXPECT_EQ(DeadlineWindowOrDefault(DueWindows{99, c.days}), c.expected);
  }
}

}  // namespace
}  // namespace lh::settings

namespace lh::settings {
namespace {

class DesktopNotificationsTest : public SettingsTest {};

TEST_F(DesktopNotificationsTest, OnUnlessTheFileSaysFalse) {
  struct Case {
    const char* file;  // nullptr: no settings file
    bool want;
  };
  const Case cases[] = {
      {nullptr, true},
      {R"({"storageType": "json"})", true},
      {R"({"desktopNotifications": false})", false},
      {R"({"desktopNotifications": true})", true},
      {R"({"desktopNotifications": "off"})", true},  // not a boolean: the default
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file ? c.file : "(no file)");
    (void)std::remove(ConfigPath().c_str());
    if (c.file) WriteSettings(c.file);
    auto got = DesktopNotifications();
    ASSERT_TRUE(got.has_value()) << got.error().message();
    EXPECT_EQ(*got, c.want);
  }
}

TEST_F(DesktopNotificationsTest, SetKeepsTheRecordAndLaterUpdatesKeepTheKey) {
  WriteSettings(R"({"storageType": "sqlite", "slackToken": "xoxb-1", "futureKey": 3})");
  ASSERT_TRUE(SetDesktopNotifications(false).has_value());
  auto loaded = Load();
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->storage_type, "sqlite");
  EXPECT_EQ(loaded->slack_token, "xoxb-1");
  EXPECT_THAT(ReadSettings(), ::testing::HasSubstr(R"("futureKey": 3)"));

  // A change through the record, or the start-up fill of missing defaults (a whole-record save),
  // must not turn notifications back on.
  ASSERT_TRUE(Update([](Config& c) { c.slack_token = "xoxb-2"; }).has_value());
  EXPECT_EQ(DesktopNotifications().value_or(true), false);
  ASSERT_TRUE(Save(*Load()).has_value());
  EXPECT_EQ(DesktopNotifications().value_or(true), false);
  ASSERT_TRUE(SetDesktopNotifications(true).has_value());
  EXPECT_EQ(DesktopNotifications().value_or(false), true);
  EXPECT_EQ(Load()->slack_token, "xoxb-2");
}

TEST_F(DesktopNotificationsTest, UnreadableFileIsAnErrorAndIsLeftAlone) {
  WriteSettings("{not json");
  EXPECT_FALSE(DesktopNotifications().has_value());
  EXPECT_FALSE(SetDesktopNotifications(false).has_value());
  EXPECT_EQ(ReadSettings(), "{not json");
}

}  // namespace
}  // namespace lh::settings
