// The settings screen as a browser sees it: the real start-up over a temporary home on each back
// end, served over loopback HTTP, with the pickers answered from the test dialog queue.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "app/application.h"
#include "common/fs.h"
#include "common/json.h"
#include "devserver/backend_server_fixture.h"
#include "devserver/server.h"
#include "support/temp_dir.h"

namespace lh::devserver {
namespace {

// Runs each test once per storage back end, with the parameter choosing between "json" and
// "sqlite". Calls go through two helpers: Ok gives the bare result, while Answer gives the whole
// object, so a test can look at an "error" key. Dialog answers have to be queued before the call
// that opens the dialog. Expectations are shared by both back ends except where the parameter is
// compared.
class SettingsCallsTest : public BackendServerTest {};

// The generator uses the parameter itself as the suffix of the test name, so a failure shows its
// back end.
INSTANTIATE_TEST_SUITE_P(Backends, SettingsCallsTest, ::testing::Values("json", "sqlite"),
                         [](const auto& info) { return info.param; });

TEST_P(SettingsCallsTest, InfoAndPickersFromTheQueueThenCancelled) {
  const Json info = Ok("SettingsAPI", "GetInfo");
  EXPECT_EQ(info["currentStorage"], GetParam());
  // SQLite reports the database file, JSON the folder that holds its records.
  EXPECT_EQ(info["currentDataDir"],
            GetParam() == "sqlite" ? home_.Join("db/data.db") : home_.Join("data/larkhaven"));
  EXPECT_EQ(info["configPath"], home_.Join("config/larkhaven/settings.json"));

  // Two answers for four picks: each is used up once, and the later calls find the queue empty,
  // which counts as cancelling.
  QueueDialogAnswers({home_.Join("picked"), home_.Join("picked/app.db")});
  EXPECT_EQ(Ok("SettingsAPI", "PickFolder"), home_.Join("picked"));
  EXPECT_EQ(Ok("SettingsAPI", "PickSQLiteFile"), home_.Join("picked/app.db"));
  EXPECT_EQ(Ok("SettingsAPI", "PickFolder"), "");  // cancelled
  EXPECT_EQ(Ok("SettingsAPI", "PickSQLiteFile"), "");
  EXPECT_FALSE(RealFs().Exists(home_.Join("picked/app.db")));  // choosing creates nothing

  // A home folder with the user's own files is no data directory.
  std::ofstream(home_.Join("notes.txt")) << "mine";
  const Json refused = Answer("SettingsAPI", "SaveConfig", {"json", home_.path(), ""});
  ASSERT_TRUE(refused.contains("error")) << refused.dump();
  EXPECT_THAT(refused["error"].get<std::string>(), ::testing::HasSubstr(home_.path()));
  EXPECT_EQ(Ok("SettingsAPI", "SaveConfig", {"json", home_.Join("new-data"), ""}), nullptr);
  EXPECT_EQ(Ok("SettingsAPI", "GetInfo")["config"]["jsonDataDir"], home_.Join("new-data"));
}

TEST_P(SettingsCallsTest, SeedFindPurgeAndSeedAgain) {
  EXPECT_EQ(Ok("SettingsAPI", "SeedDemo"), nullptr);
  EXPECT_EQ(Ok("ProjectAPI", "List").size(), 2u);
  const Json refs = Ok("DeadlineAPI", "FindReferences", {"demo-dl-beta-release"});
  ASSERT_TRUE(refs.is_array()) << refs.dump();
  std::vector<std::string> ids;
  for (const auto& r : refs) ids.push_back(r["resourceId"].get<std::string>());
  EXPECT_THAT(ids, ::testing::Contains("demo-wiki-release-checklist"));
  EXPECT_EQ(Ok("ReminderAPI", "ListPending").size(), 1u);

  // Seeding twice differs by back end: SQLite refuses, JSON reports success. The count of 3
  // messages below holds for both, so the second JSON seeding leaves no duplicates in that thread.
  const Json again = Answer("SettingsAPI", "SeedDemo", Json::array());
  if (GetParam() == "sqlite") {
    EXPECT_EQ(again, (Json{{"error", "demo data already present"}}));
  } else {
    EXPECT_EQ(again, (Json{{"result", nullptr}}));
  }
  EXPECT_EQ(Ok("ThreadAPI", "ListMessages", {"demo-thread-beta-features"}).size(), 3u);

  EXPECT_EQ(Ok("SettingsAPI", "PurgeAll"), nullptr);
  EXPECT_EQ(Ok("ProjectAPI", "List"), nullptr);  // an empty list travels as null
  EXPECT_EQ(Ok("TaskAPI", "ListAll"), nullptr);
  EXPECT_EQ(Ok("ReminderAPI", "ListAll"), nullptr);
  // After the purge SQLite accepts the demo data again, so nothing that triggers its refusal was
  // left behind.
  EXPECT_EQ(Ok("SettingsAPI", "SeedDemo"), nullptr);
  EXPECT_EQ(Ok("TaskAPI", "ListAll").size(), 14u);
}

}  // namespace
}  // namespace lh::devserver
