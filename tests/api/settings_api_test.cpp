// SettingsAPI through the dispatcher: field-group saves of a real settings file in a temporary
// configuration folder, the data-location checks, the pickers and the desktop opener.
#include "api/settings_api.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <latch>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "api/dispatcher.h"
#include "api/register_all.h"
#include "api/test_bundle.h"
#include "common/fs.h"
#include "settings/settings.h"
#include "storage/jsonstore/jsonstore.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace lh::api {
namespace {

using ::testing::HasSubstr;

// Answers the folder and save dialogs with a queued path (none: cancelled), keeping the options.
class PickerShell final : public ShellContext {
 public:
  void Emit(const std::string&, const Json&) override {}
  // An error rather than a cancelled answer, so a picker that opens the wrong kind of dialog fails
  // its test. Choosing a database goes through the save dialog, which can also name a file that
  // does not exist yet.
  Result<std::string> OpenFileDialog(const DialogOptions&) override {
    return Fail(ErrorCode::kInternal, "unexpected open-file dialog");
  }
  Result<std::string> OpenDirectoryDialog(const DialogOptions& options) override {
    return Next("directory", options);
  }
  Result<std::string> SaveFileDialog(const DialogOptions& options) override {
    return Next("save", options);
  }
  void Quit() override {}

  // Tests fill answers and read shown directly, without the lock that Next takes, so they must do
  // it between calls and not while one is running.
  std::vector<std::string> answers;
  std::vector<std::pair<std::string, DialogOptions>> shown;

 private:
  // Records the dialog before looking at the queue, so cancelled dialogs appear in shown too.
  // Answers are used up from the front, one per dialog, whichever kind it is.
  Result<std::string> Next(const std::string& kind, const DialogOptions& options) {
    std::lock_guard<std::mutex> lock(mu_);
    shown.emplace_back(kind, options);
    if (answers.empty()) return std::string();
    std::string next = answers.front();
    answers.erase(answers.begin());
    return next;
  }
  std::mutex mu_;
};

// The full settings file the save tests start from, with a key this program does not know.
const char kFullFile[] = R"({
  "storageType": "json",
  "jsonDataDir": "/data/lh",
  "sqliteFile": "/data/lh.db",
  "attachmentsDir": "/data/att",
  "backupsDir": "/data/backups",
  "atlassianEmail": "me@example.com",
  "atlassianJiraToken": "jira-1",
  "atlassianConfluenceToken": "conf-1",
  "slackToken": "xoxp-1",
  "overviewFilters": {"projectFilter": "p1", "resourceType": "tasks"},
  "reminderPanelProject": "p2",
  "dueWindows": {"reminderDays": 3, "deadlineDays": 14},
  "dataVersion": 8,
  "futureKey": {"kept": [1, 2]}
})";

// Gives each test its own folder, a real JSON store inside it and a dispatcher with the whole API
// registered. The environment variables are pointed into that folder, so settings::ConfigPath()
// and the default data locations resolve there and not in the home of whoever runs the tests.
class SettingsApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must run before anything in SetUp can fail: TearDown runs even after a fatal failure here
    // and indexes saved_ by position in kVars. An unset variable is kept as nullopt, because
    // restoring it as an empty string would not be the same.
    for (const char* name : kVars) {
      const char* value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    // Set before the stores and the API are built, so that no path is worked out from the real
    // home.
    setenv("HOME", dir_.Join("home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir_.Join("config").c_str(), 1);
    setenv("XDG_DATA_HOME", dir_.Join("data").c_str(), 1);
    // The store lies outside XDG_DATA_HOME on purpose of the checks below: GetInfo's
    // currentDataDir and its defaultJsonDir then differ and can't be mistaken for each other.
    ASSERT_TRUE(RealFs().MkdirAll(dir_.Join("store"), 0700).has_value());
    auto stores = storage::jsonstore::NewStores(dir_.Join("store"), clock_);
    ASSERT_TRUE(stores.has_value()) << stores.error().message();
    stores_ = *stores;
    bundle_ = lh::testing::WiredBundle(stores_, clock_, dir_.Join("store"));
    // Hands out the same picker on every request, so what a test queues in shell_ is what the
    // dialogs answer.
    bundle_.shell = [shell = shell_] { return std::static_pointer_cast<ShellContext>(shell); };
    ASSERT_TRUE(RegisterAll(d_, bundle_).has_value());
  }
  void TearDown() override {
    for (size_t i = 0; i < std::size(kVars); ++i) {
      if (saved_[i]) {
        setenv(kVars[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(kVars[i]);
      }
    }
  }

  // Returns the raw result, for tests that expect a failure. Without arguments it sends an empty
  // array.
  Result<Json> Call(const std::string& method, Json args = Json::array()) {
    return d_.Call("SettingsAPI", method, args);
  }
  // For calls that must succeed. A failure is recorded without stopping the test, and the caller
  // then gets a null value to compare against.
  Json Ok(const std::string& method, Json args = Json::array()) {
    auto got = Call(method, args);
    EXPECT_TRUE(got.has_value()) << method << ": " << got.error().message();
    return got.value_or(Json(nullptr));
  }
  // The folder is created first because no save may have made it yet. A failed ASSERT leaves only
  // this helper, not the test that called it.
  void WriteSettings(const std::string& text) {
    ASSERT_TRUE(RealFs().MkdirAll(fs::Dir(settings::ConfigPath()), 0700).has_value());
    ASSERT_TRUE(RealFs().WriteFile(settings::ConfigPath(), text, 0600).has_value());
  }
  // Any read failure gives "<missing>", so one comparison can show that no file was written. That
  // text is not JSON, so FileJson needs the file to exist.
  std::string ReadSettings() {
    auto bytes = RealFs().ReadFile(settings::ConfigPath());
    return bytes ? *bytes : "<missing>";
  }
  Json FileJson() { return Json::parse(ReadSettings()); }

  static constexpr const char* kVars[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
  std::vector<std::optional<std::string>> saved_;
  // Members are destroyed in reverse order, so the dispatcher, bundle and stores go before the
  // clock and folder they were set up with. Keep dir_ and clock_ above them.
  lh::testing::TempDir dir_;
  lh::testing::FakeClock clock_;
  storage::Stores stores_;
  std::shared_ptr<PickerShell> shell_ = std::make_shared<PickerShell>();
  ApiBundle bundle_;
  Dispatcher d_;
};

// GetInfo joins two sources: config comes from the settings file as it is now, while
// currentStorage and currentDataDir describe the store the program was started with.
TEST_F(SettingsApiTest, GetInfoWithoutAFileReportsDefaultsAndTheStartUpStore) {
  Json info = Ok("GetInfo");
  EXPECT_EQ(info["config"]["storageType"], "json");
  EXPECT_EQ(info["config"].size(), 13u);  // every key of the record
  EXPECT_EQ(info["currentStorage"], "json");
  EXPECT_EQ(info["currentDataDir"], dir_.Join("store"));
  EXPECT_EQ(info["configPath"], dir_.Join("config/larkhaven/settings.json"));
  EXPECT_EQ(info["defaultJsonDir"], dir_.Join("data/larkhaven"));
  EXPECT_EQ(info["defaultSqlite"], dir_.Join("data/larkhaven/data.db"));
  EXPECT_EQ(ReadSettings(), "<missing>");  // reading writes nothing

  // The start-up values do not follow a save.
  Ok("SaveConfig", {"sqlite", "", dir_.Join("new.db")});
  info = Ok("GetInfo");
  EXPECT_EQ(info["config"]["storageType"], "sqlite");
  EXPECT_EQ(info["currentStorage"], "json");
  // The file never held a Slack token, and the key is still reported, as an empty string.
  EXPECT_EQ(info["config"]["slackToken"], "");
}

// Each save replaces exactly its fields, as given, and keeps every other key of the file.
TEST_F(SettingsApiTest, EachSaveChangesOnlyItsFieldsAndKeepsUnknownKeys) {
  // The trailing space is part of the test: a save that trimmed paths would no longer match.
  const std::string plain_dir = dir_.Join("fresh folder ");  // does not exist: stored as given
  struct Case {
    std::string method;
    Json args;
    // Applies the change the save should make to a parsed copy of kFullFile; everything it leaves
    // alone is expected to stay the same.
    std::function<void(Json&)> expect;
  };
  const std::vector<Case> cases = {
      {"SaveConfig",
       {"SQLite", plain_dir, ""},
       [&](Json& j) {
         // The mixed case must reach the file unchanged, as the save does not normalise the
         // storage type.
         j["storageType"] = "SQLite";
         j["jsonDataDir"] = plain_dir;
         j["sqliteFile"] = "";
       }},
      {"SaveAtlassianConfig",
       {" a@b.c ", "jira-2", ""},
       [](Json& j) {
         j["atlassianEmail"] = " a@b.c ";
         j["atlassianJiraToken"] = "jira-2";
         j["atlassianConfluenceToken"] = "";
       }},
      {"SaveSlackConfig", {"xoxp-2"}, [](Json& j) { j["slackToken"] = "xoxp-2"; }},
      {"SaveOverviewFilters",
       {"", "topics"},
       [](Json& j) {
         // An empty argument is a value, not a request to keep the old one: the filter "p1"
         // becomes "".
         j["overviewFilters"] = {{"projectFilter", ""}, {"resourceType", "topics"}};
       }},
      {"SaveDueWindows",
       {0, -3},
       [](Json& j) {
         // Values out of range are stored as they are. GetDueWindows replaces them when reading,
         // as ReadsApplyTheirDefaults checks.
         j["dueWindows"] = {{"reminderDays", 0}, {"deadlineDays", -3}};
       }},
      {"SaveReminderPanelProject", {"p9"}, [](Json& j) { j["reminderPanelProject"] = "p9"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    // Starting again from the full file keeps one case's changes out of the next.
    WriteSettings(kFullFile);
    Json expected = Json::parse(kFullFile);
    c.expect(expected);
    Ok(c.method, c.args);
    // Comparing the whole document catches a field that was not saved as well as a neighbour that
    // was lost, such as dataVersion or futureKey.
    EXPECT_EQ(FileJson(), expected);
  }
}

TEST_F(SettingsApiTest, ReadsApplyTheirDefaults) {
  Ok("SaveDueWindows", {0, -3});
  // The 0 and -3 just saved are both read as the default of 7 days, each window on its own. The
  // next pair, 1 and 365, comes back unchanged.
  EXPECT_EQ(Ok("GetDueWindows"), (Json{{"reminderDays", 7}, {"deadlineDays", 7}}));
  Ok("SaveDueWindows", {1, 365});
  EXPECT_EQ(Ok("GetDueWindows"), (Json{{"reminderDays", 1}, {"deadlineDays", 365}}));

  // The settings file exists by now but no filters were saved, so both fields come back as empty
  // strings rather than being absent.
  EXPECT_EQ(Ok("GetOverviewFilters"), (Json{{"projectFilter", ""}, {"resourceType", ""}}));
  Ok("SaveOverviewFilters", {"p1", "deadlines"});
  EXPECT_EQ(Ok("GetOverviewFilters"),
            (Json{{"projectFilter", "p1"}, {"resourceType", "deadlines"}}));

  EXPECT_EQ(Ok("GetReminderPanelProject"), "");
  Ok("SaveReminderPanelProject", {"p3"});
  EXPECT_EQ(Ok("GetReminderPanelProject"), "p3");
}

TEST_F(SettingsApiTest, ADamagedFileFailsEveryCallAndIsNeverOverwritten) {
  // The text breaks off where the token's value should begin, so it can't be parsed. It contains
  // "slackToken" so that the check on the error message has something to find if the file's text
  // leaks into it.
  const std::string damaged = R"({"storageType": "json", "slackToken": )";
  WriteSettings(damaged);
  for (const char* method :
       {"GetInfo", "GetOverviewFilters", "GetDueWindows", "GetReminderPanelProject"}) {
    EXPECT_FALSE(Call(method).has_value()) << method;
  }
  const std::vector<std::pair<std::string, Json>> saves = {
      {"SaveConfig", {"json", "", ""}}, {"SaveAtlassianConfig", {"a", "b", "c"}},
      {"SaveSlackConfig", {"t"}},       {"SaveOverviewFilters", {"a", "b"}},
      {"SaveDueWindows", {1, 2}},       {"SaveReminderPanelProject", {"p"}},
  };
  for (const auto& [method, args] : saves) {
    auto got = Call(method, args);
    ASSERT_FALSE(got.has_value()) << method;
    EXPECT_EQ(got.error().code(), ErrorCode::kParse) << method;
    // The error names the position, never the file's text.
    EXPECT_THAT(got.error().message(), ::testing::Not(HasSubstr("slackToken"))) << method;
  }
  // One comparison after all six saves is enough, since a write by any of them would have replaced
  // the damaged text. Starting over from defaults would cost the user every setting still
  // recoverable by hand.
  EXPECT_EQ(ReadSettings(), damaged);
}

// Twenty saves of six field groups at once, three times over: every group's value survives.
TEST_F(SettingsApiTest, ConcurrentSavesOfDifferentGroupsAllSurvive) {
  // The groups own separate keys, so no save may undo another. If two saves read the same old file
  // and both wrote it back, the later one would drop the earlier one's values, and a check below
  // would fail.
  const std::vector<std::pair<std::string, Json>> groups = {
      {"SaveConfig", {"sqlite", "", dir_.Join("x.db")}},
      {"SaveAtlassianConfig", {"e@x.org", "j", "c"}},
      {"SaveSlackConfig", {"xoxp-9"}},
      {"SaveOverviewFilters", {"p", "tasks"}},
      {"SaveDueWindows", {5, 6}},
      {"SaveReminderPanelProject", {"rp"}},
  };
  for (int round = 0; round < 3; ++round) {
    // None of the saved keys is in the starting file, so each value found later must come from a
    // thread of this round.
    WriteSettings(R"({"futureKey": true})");
    // Holds the threads until all have arrived, so the saves overlap. The count must equal the
    // number of threads: with fewer threads they would wait forever.
    std::latch start(20);
    // Each thread writes only its own element, and the main thread reads them after the joins, so
    // no lock is needed.
    std::vector<std::string> failures(20);
    std::vector<std::thread> threads;
    for (int i = 0; i < 20; ++i) {
      threads.emplace_back([&, i] {
        // With 20 threads and 6 groups, the first two groups are saved four times and the others
        // three. Repeats carry the same values, so their order does not affect the result.
        const auto& [method, args] = groups[i % groups.size()];
        start.arrive_and_wait();
        auto got = d_.Call("SettingsAPI", method, args);
        if (!got) failures[i] = method + ": " + got.error().message();
      });
    }
    for (auto& t : threads) t.join();
    for (const auto& f : failures) EXPECT_EQ(f, "");
    Json file = FileJson();
    EXPECT_EQ(file["storageType"], "sqlite");
    EXPECT_EQ(file["sqliteFile"], dir_.Join("x.db"));
    EXPECT_EQ(file["atlassianEmail"], "e@x.org");
    EXPECT_EQ(file["atlassianConfluenceToken"], "c");
    EXPECT_EQ(file["slackToken"], "xoxp-9");
    EXPECT_EQ(file["overviewFilters"]["resourceType"], "tasks");
    EXPECT_EQ(file["dueWindows"]["deadlineDays"], 6);
    EXPECT_EQ(file["reminderPanelProject"], "rp");
    EXPECT_EQ(file["futureKey"], true);
  }
}

// Checks which locations SaveConfig accepts: missing ones, empty ones, and ones that already look
// like this program's data. Anything else is refused, so that a user's own folder or document is
// not taken for a data store.
TEST_F(SettingsApiTest, SaveConfigRefusesLocationsThatAreNotDataOrEmpty) {
  auto mkdir = [&](const std::string& rel) {
    ASSERT_TRUE(RealFs().MkdirAll(dir_.Join(rel), 0700).has_value());
  };
  auto write = [&](const std::string& rel, const std::string& bytes) {
    ASSERT_TRUE(RealFs().MkdirAll(fs::Dir(dir_.Join(rel)), 0700).has_value());
    ASSERT_TRUE(RealFs().WriteFile(dir_.Join(rel), bytes, 0600).has_value());
  };
  // The length is given because the header ends in a NUL byte: 15 visible characters plus the NUL
  // make 16. Built from the literal alone, the string would stop at 15.
  std::string sqlite_header("SQLite format 3\0", 16);
  struct Case {
    std::string name;
    std::function<void()> setup;
    std::string json_dir;  // relative to the test folder; "" for none
    std::string sqlite;    // likewise
    std::string error;     // "" when accepted
  };
  // A folder counts as data when a subfolder holds project.json or when it has a tasks or
  // reminders folder. Each refused case sets only one of the two paths, which the check of the
  // path in the error relies on.
  const std::vector<Case> cases = {
      {"missing folder and file", [] {}, "nothing/here", "nothing/x.db", ""},
      {"empty folder", [&] { mkdir("empty"); }, "empty", "", ""},
      {"folder with a project", [&] { write("d1/p1/project.json", "{}"); }, "d1", "", ""},
      {"folder with tasks", [&] { mkdir("d2/tasks"); }, "d2", "", ""},
      {"folder with reminders", [&] { mkdir("d3/reminders"); }, "d3", "", ""},
      {"home-like folder",
       [&] {
         write("home1/notes.txt", "mine");
         mkdir("home1/Photos");
       },
       "home1", "", "is not empty and holds no Larkhaven data"},
      {"project folder without project.json", [&] { write("d4/p1/other.json", "{}"); }, "d4", "",
       "is not empty and holds no Larkhaven data"},
      {"a file as folder", [&] { write("afile", "x"); }, "afile", "", "is not a folder"},
      {"a real database", [&] { write("db/real.db", sqlite_header + "rest"); }, "", "db/real.db",
       ""},
      {"an empty file", [&] { write("db/empty.db", ""); }, "", "db/empty.db", ""},
      {"a user's document", [&] { write("db/thesis.db", "Chapter one, and more text"); }, "",
       "db/thesis.db", "is not an SQLite database"},
      {"a short file", [&] { write("db/short.db", "SQLite"); }, "", "db/short.db",
       "is not an SQLite database"},
      {"a folder as database", [&] { mkdir("db/folder.db"); }, "", "db/folder.db", "is a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSettings(kFullFile);
    // Folders made by earlier cases stay in place, so each case needs names of its own, and
    // nothing may create "nothing".
    c.setup();
    // An unset path must stay empty. Joined to the test folder, it would name a real location and
    // be checked as one.
    const std::string json_dir = c.json_dir.empty() ? "" : dir_.Join(c.json_dir);
    const std::string sqlite = c.sqlite.empty() ? "" : dir_.Join(c.sqlite);
    // The type is "sqlite" even for the folder cases, so the data folder is checked although it is
    // not the storage being chosen.
    auto got = Call("SaveConfig", {"sqlite", json_dir, sqlite});
    if (c.error.empty()) {
      ASSERT_TRUE(got.has_value()) << got.error().message();
      EXPECT_EQ(FileJson()["jsonDataDir"], json_dir);
      EXPECT_EQ(FileJson()["sqliteFile"], sqlite);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_THAT(got.error().message(), HasSubstr(c.error));
      EXPECT_THAT(got.error().message(), HasSubstr(c.json_dir.empty() ? sqlite : json_dir));
      // A refused save must leave the file as it was, byte for byte, not merely with equal values.
      EXPECT_EQ(ReadSettings(), kFullFile);
    }
  }
}

TEST_F(SettingsApiTest, PickersShowTheirDialogsAndAnswerEmptyWhenCancelled) {
  // With nothing queued the picker shell answers as if the user had cancelled. That must be a
  // successful empty answer, not an error.
  EXPECT_EQ(Ok("PickFolder"), "");
  EXPECT_EQ(Ok("PickSQLiteFile"), "");
  shell_->answers = {"/srv/data", "/srv/db/app.db"};
  EXPECT_EQ(Ok("PickFolder"), "/srv/data");
  EXPECT_EQ(Ok("PickSQLiteFile"), "/srv/db/app.db");
  EXPECT_EQ(ReadSettings(), "<missing>");  // picking stores nothing

  // Two cancelled and two answered dialogs. Entries 0 and 1 are the cancelled pair, in the order
  // the pickers were called.
  ASSERT_EQ(shell_->shown.size(), 4u);
  const auto& [folder_kind, folder] = shell_->shown[0];
  EXPECT_EQ(folder_kind, "directory");
  EXPECT_EQ(folder.title, "Select data directory");
  EXPECT_EQ(folder.default_directory, "");
  const auto& [save_kind, save] = shell_->shown[1];
  EXPECT_EQ(save_kind, "save");
  EXPECT_EQ(save.title, "Choose SQLite database location");
  EXPECT_EQ(save.default_filename, "larkhaven.db");
  ASSERT_EQ(save.filters.size(), 1u);
  EXPECT_EQ(save.filters[0].display_name, "SQLite Database (*.db)");
  EXPECT_EQ(save.filters[0].patterns, (std::vector<std::string>{"*.db", "*.sqlite"}));

  // Without a window the pickers say so.
  Dispatcher bare;
  // Same services, but a shell function that returns no window. It needs a fresh dispatcher,
  // because RegisterAll refuses one that already has the methods.
  ApiBundle no_window = bundle_;
  no_window.shell = [] { return std::shared_ptr<ShellContext>(); };
  ASSERT_TRUE(RegisterAll(bare, no_window).has_value());
  auto got = bare.Call("SettingsAPI", "PickFolder", Json::array());
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().code(), ErrorCode::kUnavailable);
}

// Covers only the refusals; an accepted folder would start the desktop's opener, which
// RevealFolderTest does with a stub.
TEST_F(SettingsApiTest, RevealFolderAcceptsOnlyAnExistingAbsoluteFolder) {
  ASSERT_TRUE(RealFs().WriteFile(dir_.Join("file.txt"), "x", 0600).has_value());
  // "-n" stands for a path that a command could read as an option; like "relative/dir", it is
  // refused for not being absolute. The last two are absolute but are not existing folders.
  for (const std::string& path : {std::string(""), std::string("relative/dir"), std::string("-n"),
                                  dir_.Join("missing"), dir_.Join("file.txt")}) {
    auto got = Call("RevealFolder", {path});
    ASSERT_FALSE(got.has_value()) << path;
    EXPECT_EQ(got.error().code(), ErrorCode::kInvalid);
    EXPECT_THAT(got.error().message(), HasSubstr("\"" + path + "\""));
  }
}

TEST(FileURITest, EncodesEverythingButUnreservedCharactersAndSlashes) {
  EXPECT_EQ(FileURI("/home/me/My Data"), "file:///home/me/My%20Data");
  // A bare % would read as the start of an escape, and # or ? would end the path. The é becomes
  // two escapes, one for each of its UTF-8 bytes.
  EXPECT_EQ(FileURI("/a/-x/100%/é#?"), "file:///a/-x/100%25/%C3%A9%23%3F");
}

// The stub opener records its arguments and its open descriptors, so the test sees exactly how
// the real one would be started.
TEST(RevealFolderTest, StartsTheOpenerWithAFileURIAndNoInheritedDescriptors) {
  lh::testing::TempDir dir;
  const std::string out = dir.Join("args.txt");
  const std::string stub = dir.Join("bin/xdg-open");
  ASSERT_TRUE(RealFs().MkdirAll(dir.Join("bin"), 0700).has_value());
  // The stub writes one "arg:" line per argument and one "fd:" line per descriptor open in its own
  // shell, then renames the file into place so that the wait below finds it complete.
  ASSERT_TRUE(RealFs()
                  .WriteFile(stub,
                             "#!/bin/sh\n{ printf 'arg:%s\\n' \"$@\"; ls /proc/$$/fd | sed "
                             "'s/^/fd:/'; } > '" +
                                 out + ".tmp'\nmv '" + out + ".tmp' '" + out + "'\n",
                             0700)
                  .has_value());
  // The space would show up as a second argument if the path were split, and must appear encoded
  // in the URI.
  const std::string folder = dir.Join("-my folder");
  ASSERT_TRUE(RealFs().MkdirAll(folder, 0700).has_value());

  // A descriptor opened without close-on-exec must not reach the child.
  int leaky = ::open(dir.path().c_str(), O_RDONLY);
  // Numbers 0 to 2 are the standard streams, which the child may hold anyway, so only a higher
  // number can prove a leak.
  ASSERT_GE(leaky, 3);
  // Copied into a string because the setenv that follows may invalidate the pointer from getenv.
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The stub's folder comes first so that it wins over an installed xdg-open. The old path stays
  // behind it because the stub itself needs ls, sed and mv.
  setenv("PATH", (dir.Join("bin") + ":" + old_path).c_str(), 1);
  auto started = RevealFolder(folder);
  // Restored before the assertion, so a failed start can't leave the stub on the path for later
  // tests.
  setenv("PATH", old_path.c_str(), 1);
  ASSERT_TRUE(started.has_value()) << started.error().message();

  std::string text;
  // The opener runs as a separate process, so its output may come after RevealFolder returns. The
  // wait is at most 500 × 10 ms, five seconds.
  for (int i = 0; i < 500 && !RealFs().Exists(out); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::close(leaky);
  auto bytes = RealFs().ReadFile(out);
  ASSERT_TRUE(bytes.has_value()) << "the stub opener did not run";
  text = *bytes;
  EXPECT_THAT(text, HasSubstr("arg:" + FileURI(folder) + "\n"));
  EXPECT_EQ(text.find("arg:"), text.rfind("arg:")) << "exactly one argument:\n" << text;
  // The newline makes the match exact: without it, "fd:3" would also be found in "fd:31".
  EXPECT_THAT(text, ::testing::Not(HasSubstr("fd:" + std::to_string(leaky) + "\n"))) << text;

  // A missing opener is a start failure.
  auto missing = RevealFolder(folder, "no-such-opener-here");
  ASSERT_FALSE(missing.has_value());
  EXPECT_THAT(missing.error().message(), HasSubstr("no-such-opener-here"));
}

}  // namespace
}  // namespace lh::api
