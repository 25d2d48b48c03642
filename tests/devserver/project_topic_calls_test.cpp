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
#include "devserver/backend_server_fixture.h"
#include "devserver/server.h"
#include "support/temp_dir.h"

namespace lh::devserver {
namespace {

class ProjectTopicCallsTest : public BackendServerTest {};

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
