// Projects, deadlines, topics and threads as a browser sees them: the real start-up over a
// temporary home on each back end, served over loopback HTTP, with the image dialog answered
// from the test dialog queue.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "app/application.h"
#include "common/crypto.h"
#include "common/fs.h"
#include "common/json.h"
#include "devserver/server.h"
#include "support/temp_dir.h"

namespace lh::devserver {
namespace {

constexpr char kToken[] = "0123456789abcdef0123456789abcdef";

class ProjectTopicCallsTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    setenv("HOME", home_.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", home_.Join("config").c_str(), 1);
    setenv("XDG_DATA_HOME", home_.Join("data").c_str(), 1);
    if (GetParam() == "sqlite") {
      ASSERT_TRUE(RealFs().MkdirAll(home_.Join("config/larkhaven"), 0700).has_value());
      const Json settings = {{"storageType", "sqlite"},
                             {"sqliteFile", home_.Join("db/data.db")},
                             {"jsonDataDir", home_.Join("data/larkhaven")}};
      ASSERT_TRUE(RealFs().MkdirAll(home_.Join("db"), 0700).has_value());
      std::ofstream(home_.Join("config/larkhaven/settings.json")) << settings.dump();
    }
    auto app = app::Application::Create();
    ASSERT_TRUE(app.has_value()) << app.error().message();
    app_ = std::move(*app);
    // The back end really is the one named.
    ASSERT_EQ(RealFs().Exists(home_.Join("db/data.db")), GetParam() == "sqlite");
    auto server =
        Server::Start(app_->dispatcher(), {.token = kToken, .port = 0, .test_dialogs = true});
    ASSERT_TRUE(server.has_value()) << server.error().message();
    server_ = std::move(*server);
    app_->Startup(server_->shell_context());
  }
  void TearDown() override {
    server_.reset();
    if (app_) app_->Shutdown();
  }

  httplib::Headers Auth() const { return {{"Authorization", std::string("Bearer ") + kToken}}; }

  // The call's result; fails the test on an error answer.
  Json Ok(const std::string& object, const std::string& method, Json args = Json::array()) {
    const Json answer = Answer(object, method, std::move(args));
    EXPECT_TRUE(answer.contains("result")) << object << "." << method << ": " << answer.dump();
    return answer.value("result", Json("<error>"));
  }
  Json Answer(const std::string& object, const std::string& method, Json args) {
    httplib::Client client("127.0.0.1", server_->port());
    client.set_read_timeout(20, 0);
    Json body = {{"object", object}, {"method", method}, {"args", std::move(args)}};
    auto res = client.Post("/api/call", Auth(), body.dump(), "application/json");
    EXPECT_TRUE(res) << "no answer";
    if (!res) return nullptr;
    auto parsed = json::parse(res->body);
    EXPECT_TRUE(parsed.has_value()) << res->body;
    return parsed.value_or(Json(nullptr));
  }
  void QueueDialogAnswers(const Json& answers) {
    httplib::Client client("127.0.0.1", server_->port());
    auto res = client.Post("/api/test/dialogs", Auth(), Json{{"answers", answers}}.dump(),
                           "application/json");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
  }

  lh::testing::TempDir home_;
  std::unique_ptr<app::Application> app_;
  std::unique_ptr<Server> server_;
};

INSTANTIATE_TEST_SUITE_P(Backends, ProjectTopicCallsTest, ::testing::Values("json", "sqlite"),
                         [](const auto& info) { return info.param; });

TEST_P(ProjectTopicCallsTest, ImageDialogFromTheQueueThenCancelled) {
  const Json id = Ok("ProjectAPI", "Create", {"Alpha"})["id"];
  const std::string image = home_.Join("logo.webp");
  std::ofstream(image, std::ios::binary) << "RIFF";
  QueueDialogAnswers({image, ""});

  const std::string url = "data:image/webp;base64," + Base64Encode("RIFF");
  EXPECT_EQ(Ok("ProjectAPI", "PickAndSetImage", {id})["imageDataUrl"], url);
  EXPECT_EQ(Ok("ProjectAPI", "PickAndSetImage", {id}), Json(nullptr));  // cancelled
  EXPECT_EQ(Ok("ProjectAPI", "List")[0]["imageDataUrl"], url);

  // A file over the limit is refused and the image stays.
  const std::string big = home_.Join("big.png");
  std::ofstream(big, std::ios::binary) << std::string(5 * 1024 * 1024 + 1, 'x');
  QueueDialogAnswers({big});
  EXPECT_EQ(Answer("ProjectAPI", "PickAndSetImage", {id}),
            (Json{{"error", "image is too large (max 5 MB)"}}));
  EXPECT_EQ(Ok("ProjectAPI", "List")[0]["imageDataUrl"], url);
}

// The start-up wiring: deleting a project clears it from tasks and deletes its reminders;
// deleting a deadline clears it from tasks; thread messages are recorded with their topic's
// project; the reference finder answers.
TEST_P(ProjectTopicCallsTest, DeletesCleanUpThroughTheWiredPeers) {
  const Json p = Ok("ProjectAPI", "Create", {"Doomed"})["id"];
  const Json q = Ok("ProjectAPI", "Create", {"Kept"})["id"];
  const Json task = Ok("TaskAPI", "Create", {{p, q}, "Shared", false});
  const Json deadline = Ok("DeadlineAPI", "Create", {q, "Launch", "2025-03-01", ""});
  Ok("TaskAPI", "SetDeadline", {task["id"], deadline["id"]});
  Ok("ReminderAPI", "Create", {p, "", "", "", "Ping", "2025-01-01T00:00:00Z"});
  Ok("ReminderAPI", "Create", {q, "", "", "", "Pong", "2025-01-01T00:00:00Z"});
  const Json topic = Ok("TopicAPI", "Create", {q, "Scope", ""})["id"];
  const Json thread = Ok("ThreadAPI", "Create", {topic, "Main"})["id"];
  Ok("ThreadAPI", "AddMessage", {thread, "plain", ""});

  EXPECT_EQ(Ok("ProjectAPI", "Delete", {p}), Json(nullptr));
  Json tasks = Ok("TaskAPI", "ListAll");
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0]["projectIds"], Json::array({q}));
  Json reminders = Ok("ReminderAPI", "ListAll");
  ASSERT_EQ(reminders.size(), 1u);
  EXPECT_EQ(reminders[0]["message"], "Pong");

  EXPECT_EQ(Ok("DeadlineAPI", "FindReferences", {deadline["id"]}), Json(nullptr));
  EXPECT_EQ(Ok("DeadlineAPI", "Delete", {deadline["id"]}), Json(nullptr));
  EXPECT_FALSE(Ok("TaskAPI", "ListAll")[0].contains("deadlineId"));

  Json activity = Ok("ActivityAPI", "ListAll");
  ASSERT_EQ(activity.size(), 1u);
  EXPECT_EQ(activity[0]["kind"], "topic-thread-message");
  EXPECT_EQ(activity[0]["projectId"], q);
}

}  // namespace
}  // namespace lh::devserver
