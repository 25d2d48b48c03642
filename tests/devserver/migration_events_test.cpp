// The migration run and the backup dialog as a browser sees them: the real start-up over a
// temporary home, served in-process, with the run started over HTTP and its events read from the
// server-sent-events stream.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "api/events.h"
#include "app/application.h"
#include "common/json.h"
#include "devserver/server.h"
#include "support/temp_dir.h"

namespace lh::devserver {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;
namespace stdfs = std::filesystem;
namespace events = lh::api::events;

// Drives migrations through HTTP calls and checks three things against each other: the frames sent
// to the browser, the settings file on disk and the files left in the data folder. A test first
// prepares any files it needs, then calls Serve, which creates the application, starts the server
// and only then runs the start-up. The migration tests open an EventStream before calling Run,
// because Run answers with null and the outcome arrives as frames. They wait with WaitForEnd and
// compare what Frames returns. The token below goes into the server options, the call header and
// the stream's query string, so all three must agree.
constexpr char kToken[] = "fedcba9876543210fedcba9876543210";

// A file that cannot be opened gives an empty string, so a caller cannot tell a missing file from
// an empty one.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The parent folders are made first because an ofstream does not create them. The stream is a
// temporary, so the bytes are flushed and the file closed when the statement ends, before Serve
// can read it.
void WriteFile(const std::string& path, const std::string& bytes) {
  stdfs::create_directories(stdfs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Reads one event stream on its own thread and splits it into (event, payload) frames.
class EventStream {
 public:
  explicit EventStream(int port) {
    // Started in the body, when the mutex, the buffer and the stop flag are already constructed,
    // since the thread uses all three at once.
    thread_ = std::thread([this, port] {
      httplib::Client client("127.0.0.1", port);
      client.set_read_timeout(20, 0);
      client.Get(std::string("/api/events?token=") + kToken, [&](const char* data, size_t len) {
        std::lock_guard lock(mu_);
        raw_.append(data, len);
        // Returning false makes httplib end the request. The flag is looked at only when bytes
        // arrive, so a quiet stream stops at its next keep-alive, which Serve sets to 200 ms.
        return !stop_;
      });
    });
  }
  ~EventStream() {
    // The flag must be set before the join, or the join would wait for as long as the server keeps
    // the stream open. Without the join, destroying a running std::thread would terminate the
    // program.
    stop_ = true;
    thread_.join();
  }

  // The complete frames so far; keep-alive comments are skipped.
  std::vector<std::pair<std::string, Json>> Frames() {
    std::string raw;
    {
      // Held only for the copy, so parsing does not block the reading thread.
      std::lock_guard lock(mu_);
      raw = raw_;
    }
    std::vector<std::pair<std::string, Json>> out;
    size_t pos = 0;
    // A frame ends at a blank line. From "event: a\ndata: 1\n\nevent: b\nda" only (a, 1) comes
    // out; the unfinished tail is picked up by a later call, since each call parses the whole text
    // from the start.
    for (size_t end; (end = raw.find("\n\n", pos)) != std::string::npos; pos = end + 2) {
      std::string name, data;
      std::stringstream block(raw.substr(pos, end - pos));
      for (std::string line; std::getline(block, line);) {
        // Drops the 7 characters of "event: "; the data prefix has 6. A second line of the same
        // kind within a block would replace the first.
        if (line.starts_with("event: ")) name = line.substr(7);
        if (line.starts_with("data: ")) data = line.substr(6);
      }
      if (name.empty()) continue;
      // A payload that is not JSON becomes a marker text, so a comparison fails showing the bytes
      // received instead of losing the frame.
      out.emplace_back(name, json::parse(data).value_or(Json("<unparsable: " + data + ">")));
    }
    return out;
  }

  // Waits until a frame with one of the final migration events has arrived.
  bool WaitForEnd(std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    // The steady clock keeps the limit right even if the system time is changed during the wait.
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      for (const auto& [name, payload] : Frames()) {
        // Success, roll-back and error all end the wait, so a true result says only that the run
        // is over; the test must still check how.
        if (name == events::kMigrationDone || name == events::kMigrationRolledBack ||
            name == events::kMigrationError) {
          return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  std::mutex mu_;
  std::string raw_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class MigrationEventsTest : public ::testing::Test {
 protected:
  // These must be set before Serve creates the application, so that settings and data land in the
  // temporary home. The last argument, 1, replaces values inherited from the environment.
  void SetUp() override {
    setenv("HOME", home_.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", home_.Join("config").c_str(), 1);
    setenv("XDG_DATA_HOME", home_.Join("data").c_str(), 1);
  }
  void TearDown() override {
    // The server was started on the application's dispatcher, so it goes away before the
    // application shuts down. app_ is still null when Create failed or Serve was not reached.
    server_.reset();
    if (app_) app_->Shutdown();
  }

  std::string SettingsPath() const { return home_.Join("config/larkhaven/settings.json"); }
  std::string DataDir() const { return home_.Join("data/larkhaven"); }

  // Starts the program the way larkhaven-devserver does, with test dialogs on.
  void Serve() {
    auto app = app::Application::Create();
    ASSERT_TRUE(app.has_value()) << app.error().message();
    app_ = std::move(*app);
    // Port 0 lets the system pick a free port, which the tests read back from server_->port().
    auto server = Server::Start(app_->dispatcher(), {.token = kToken,
                                                     .port = 0,
                                                     .test_dialogs = true,
                                                     .keep_alive = std::chrono::milliseconds(200)});
    ASSERT_TRUE(server.has_value()) << server.error().message();
    server_ = std::move(*server);
    // Comes last because the start-up takes the shell context that belongs to the running server.
    app_->Startup(server_->shell_context());
  }

  httplib::Headers Auth() const { return {{"Authorization", std::string("Bearer ") + kToken}}; }

  // The call's answer object: {"result": ...} or {"error": "..."}.
  Json Call(const std::string& object, const std::string& method, Json args = Json::array()) {
    httplib::Client client("127.0.0.1", server_->port());
    client.set_read_timeout(20, 0);
    Json body = {{"object", object}, {"method", method}, {"args", std::move(args)}};
    auto res = client.Post("/api/call", Auth(), body.dump(), "application/json");
    EXPECT_TRUE(res) << "no answer";
    // A function that returns a value cannot use ASSERT, so the failure is recorded above and null
    // is returned. Null equals none of the expected answer objects, so the caller's comparison
    // fails too.
    if (!res) return nullptr;
    EXPECT_EQ(res->status, 200) << res->body;
    return json::parse(res->body).value_or(Json(nullptr));
  }

  // Reads the file itself, not an API answer, so it shows what was really stored. Text that does
  // not parse gives null.
  Json SavedSettings() const { return json::parse(ReadFile(SettingsPath())).value_or(Json()); }

  static std::vector<std::string> Names(const std::vector<std::pair<std::string, Json>>& frames) {
    std::vector<std::string> out;
    for (const auto& f : frames) out.push_back(f.first);
    return out;
  }

  // Checks the four progress frames starting at index first: 1..4 of 4, versions 5..8.
  static void ExpectFourSteps(const std::vector<std::pair<std::string, Json>>& frames,
                              size_t first) {
    // Guards the indexing below: with first = 2 at least 6 frames are needed.
    ASSERT_GE(frames.size(), first + 4);
    for (int i = 0; i < 4; ++i) {
      const Json& p = frames[first + i].second;
      EXPECT_EQ(p["stepIndex"], i + 1);
      EXPECT_EQ(p["stepCount"], 4);
      // i = 0 expects version 5 and i = 3 expects version 8, the number the done frame carries.
      EXPECT_EQ(p["version"], 5 + i);
      EXPECT_TRUE(p["description"].is_string() && !p["description"].get<std::string>().empty());
      // Exactly the four keys checked above, so an added key fails here.
      EXPECT_EQ(p.size(), 4u) << p.dump();
    }
  }

  // Members are destroyed in reverse order, so the temporary home outlives the application and the
  // server.
  lh::testing::TempDir home_;
  std::unique_ptr<app::Application> app_;
  std::unique_ptr<Server> server_;
};

TEST_F(MigrationEventsTest, FirstStartOnAnEmptyJsonFolderRunsFourStepsAndStoresVersion8) {
  Serve();
  EXPECT_EQ(Call("MigrationAPI", "NeedsMigration"), (Json{{"result", true}}));
  EventStream stream(server_->port());
  ASSERT_EQ(Call("MigrationAPI", "Run"), (Json{{"result", nullptr}}));
  ASSERT_TRUE(stream.WaitForEnd()) << ::testing::PrintToString(Names(stream.Frames()));

  auto frames = stream.Frames();
  EXPECT_THAT(Names(frames),
              ElementsAre("migration:start", "migration:backed-up", "migration:progress",
                          "migration:progress", "migration:progress", "migration:progress",
                          "migration:done"));
  // EXPECT_THAT lets the test go on after a mismatch; this stops it before frames[6] is read out
  // of range.
  ASSERT_EQ(frames.size(), 7u);
  EXPECT_EQ(frames[0].second, Json(nullptr));
  const std::string archive = frames[1].second.get<std::string>();
  EXPECT_THAT(archive, StartsWith(DataDir() + "/_backup/backup-"));
  EXPECT_TRUE(stdfs::is_regular_file(archive));
  // The steps begin at index 2, after the start and backed-up frames.
  ExpectFourSteps(frames, 2);
  EXPECT_EQ(frames[6].second, Json(8));

  EXPECT_EQ(SavedSettings()["dataVersion"], 8);
  EXPECT_EQ(Call("MigrationAPI", "NeedsMigration"), (Json{{"result", false}}));
}

TEST_F(MigrationEventsTest, OnSqliteTheRunTakesNoBackup) {
  // The pieces join into one JSON object, each path landing between an opening and a closing
  // quote. The file has to exist before Serve, whose start-up must find SQLite already chosen.
  WriteFile(SettingsPath(), R"({"storageType":"sqlite","sqliteFile":")" + DataDir() +
                                R"(/data.db","jsonDataDir":")" + DataDir() + R"(","backupsDir":")" +
                                DataDir() + R"(-backups"})");
  Serve();
  EventStream stream(server_->port());
  ASSERT_EQ(Call("MigrationAPI", "Run"), (Json{{"result", nullptr}}));
  ASSERT_TRUE(stream.WaitForEnd()) << ::testing::PrintToString(Names(stream.Frames()));

  auto frames = stream.Frames();
  EXPECT_THAT(Names(frames),
              ElementsAre("migration:start", "migration:progress", "migration:progress",
                          "migration:progress", "migration:progress", "migration:done"));
  // Without a backed-up frame the steps begin at index 1.
  ExpectFourSteps(frames, 1);
  EXPECT_EQ(frames.back().second, Json(8));
  EXPECT_FALSE(stdfs::exists(DataDir() + "/_backup"));
  EXPECT_EQ(SavedSettings()["dataVersion"], 8);
  EXPECT_EQ(SavedSettings()["storageType"], "sqlite");
  EXPECT_EQ(Call("MigrationAPI", "NeedsMigration"), (Json{{"result", false}}));
}

TEST_F(MigrationEventsTest, AFailingJsonStepRollsBackFromTheBackup) {
  // A task file that no step can read.
  const std::string broken = DataDir() + "/tasks/broken.json";
  WriteFile(broken, "{not json");
  Serve();
  EventStream stream(server_->port());
  ASSERT_EQ(Call("MigrationAPI", "Run"), (Json{{"result", nullptr}}));
  ASSERT_TRUE(stream.WaitForEnd()) << ::testing::PrintToString(Names(stream.Frames()));

  auto frames = stream.Frames();
  // The shortest roll-back is start, backed-up, one progress and rolled-back; fewer frames would
  // make the indexing below meaningless.
  ASSERT_GE(frames.size(), 4u);
  EXPECT_EQ(frames[0].first, "migration:start");
  EXPECT_EQ(frames[1].first, "migration:backed-up");
  const std::string archive = frames[1].second.get<std::string>();
  const auto& last = frames.back();
  ASSERT_EQ(last.first, "migration:rolled-back");
  for (size_t i = 2; i + 1 < frames.size(); ++i) EXPECT_EQ(frames[i].first, "migration:progress");
  // The failing step is the last one announced.
  const Json& step = frames[frames.size() - 2].second;
  // Start and end of the text are pinned to the announced step and the archive path; the cause
  // between them is left open.
  const std::string text = last.second.get<std::string>();
  EXPECT_THAT(text, StartsWith("migration failed: migration " + step["version"].dump() + " (" +
                               step["description"].get<std::string>() + "): "));
  EXPECT_TRUE(text.ends_with(" \u2014 data restored from backup at " + archive)) << text;

  EXPECT_EQ(ReadFile(broken), "{not json");
  // The default of 0 accepts a missing key as well as a stored 0; either way no version was
  // recorded.
  EXPECT_EQ(SavedSettings().value("dataVersion", 0), 0);
  EXPECT_EQ(Call("MigrationAPI", "NeedsMigration"), (Json{{"result", true}}));
}

TEST_F(MigrationEventsTest, BackupFolderDialogAnswersFromTheTestQueue) {
  Serve();
  httplib::Client client("127.0.0.1", server_->port());
  // Answers are handed out in the order queued, one per dialog, and the empty one plays the user
  // cancelling.
  auto queued = client.Post("/api/test/dialogs", Auth(), R"({"answers":["/picked/backups",""]})",
                            "application/json");
  ASSERT_TRUE(queued);
  ASSERT_EQ(queued->status, 200);
  EXPECT_EQ(Call("BackupAPI", "PickBackupsFolder"), (Json{{"result", "/picked/backups"}}));
  EXPECT_EQ(Call("BackupAPI", "PickBackupsFolder"), (Json{{"result", ""}}));  // cancelled
  // Picking stores nothing.
  EXPECT_EQ(SavedSettings()["backupsDir"], DataDir() + "-backups");
  EXPECT_EQ(Call("BackupAPI", "List"), (Json{{"result", Json::array()}}));
}

}  // namespace
}  // namespace lh::devserver
