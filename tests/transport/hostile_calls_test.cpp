// Calls an attacker or a broken page could send, through the wire form and the real binding on
// both back ends: they get an answer naming the fault, and nothing they leave behind breaks
// later calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "api/dispatcher.h"
#include "api/register_all.h"
#include "api/test_bundle.h"
#include "api/transport.h"
#include "common/json.h"
#include "common/time.h"
#include "support/backends.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace lh::api {
namespace {

class HostileCallsTest : public ::testing::TestWithParam<lh::testing::Backend> {
 protected:
  void SetUp() override {
    auto stores = GetParam().open(dir_.path(), clock_);
    ASSERT_TRUE(stores.has_value()) << stores.error().message();
    stores_ = *stores;
    bundle_ = lh::testing::WiredBundle(stores_, clock_, dir_.path());
    ASSERT_TRUE(RegisterAll(d_, bundle_).has_value());
  }

  Json Answer(const std::string& text) {
    auto answer = json::parse(AnswerCall(d_, text));
    EXPECT_TRUE(answer) << text.substr(0, 200);
    return answer.value_or(Json());
  }
  Json Call(const std::string& object, const std::string& method, const Json& args) {
    return Answer(json::write(Json{{"object", object}, {"method", method}, {"args", args}},
                              json::Style::kCompact));
  }

  lh::testing::TempDir dir_;
  lh::testing::FakeClock clock_;
  storage::Stores stores_;
  ApiBundle bundle_;
  Dispatcher d_;
};

TEST_P(HostileCallsTest, DeeplyNestedArgumentsAreRefusedWithoutCrashing) {
  for (size_t depth : {size_t{600}, size_t{300000}}) {
    std::string args(depth, '[');
    args += std::string(depth, ']');
    Json answer =
        Answer(R"({"object":"NodeAPI","method":"UpdateContent","args":["p","project","n",)" +
               args + "]}");
    EXPECT_EQ(answer, Json({{"error", "malformed call: nested deeper than 512 levels"}}));
  }
  // A body nested as deep as the reader allows still makes a call (unknown keys are ignored).
  std::string deep(400, '[');
  deep += std::string(400, ']');
  Json answer =
      Answer(R"({"object":"ReminderAPI","method":"ListAll","args":[],"extra":)" + deep + "}");
  EXPECT_EQ(answer, Json({{"result", nullptr}}));
}

TEST_P(HostileCallsTest, ReminderTimesOutsideTheStorableYearsAreRefusedAndListsKeepWorking) {
  for (const char* when : {"0000-01-01T09:15:02+10:00", "9999-12-31T23:59:59-10:00"}) {
    Json answer = Call("ReminderAPI", "Create", {"", "", "", "", "x", when});
    ASSERT_TRUE(answer.contains("error")) << when;
    EXPECT_NE(answer["error"].get<std::string>().find("outside the years 0001 to 9999"),
              std::string::npos);
  }
  // The edges themselves are kept and read back.
  for (const char* when : {"0001-01-01T10:00:00+10:00", "9999-12-31T13:59:59-10:00"}) {
    Json answer = Call("ReminderAPI", "Create", {"", "", "", "", when, when});
    ASSERT_TRUE(answer.contains("result")) << answer.dump();
  }
  Json all = Call("ReminderAPI", "ListAll", Json::array());
  ASSERT_TRUE(all.contains("result")) << all.dump();
  ASSERT_EQ(all["result"].size(), 2u);
  for (const auto& r : all["result"]) {
    auto written = ParseRFC3339(r["message"].get<std::string>());
    auto read = ParseRFC3339(r["triggerAt"].get<std::string>());
    ASSERT_TRUE(written && read) << r.dump();
    EXPECT_EQ(*read, *written);
  }
  EXPECT_TRUE(Call("ReminderAPI", "ListPending", Json::array()).contains("result"));
}

// Below the binding, the store itself refuses a time its readers could not take back.
TEST_P(HostileCallsTest, StoresRefuseUnreadableTimes) {
  domain::Reminder r;
  r.message = "late";
  r.trigger_at = Time::FromCivil(9999, 12, 31, 23, 59, 59, 0, -36000, "");
  r.created_at = clock_.Now();
  auto st = stores_.Reminders->Create(Context::background(), r);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(),
            "time 9999-12-31T23:59:59-10:00 is outside the years 0001 to 9999 in UTC");
  // Nothing was written: the lists still read and hold nothing.
  auto all = stores_.Reminders->ListAll(Context::background());
  ASSERT_TRUE(all) << all.error().message();
  EXPECT_TRUE(all->empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, HostileCallsTest,
                         ::testing::ValuesIn(lh::testing::AllBackends()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace lh::api

namespace lh::api {
namespace {

// Record files nested deeper than any page writes: the list answers instead of overflowing the
// stack.
TEST(HostileRecordFilesTest, DeeplyNestedProjectFilesDoNotCrashTheList) {
  lh::testing::TempDir dir;
  lh::testing::FakeClock clock;
  auto backends = lh::testing::AllBackends();
  auto json_backend = std::find_if(backends.begin(), backends.end(),
                                   [](const auto& b) { return b.name == "json"; });
  ASSERT_NE(json_backend, backends.end());
  auto stores = json_backend->open(dir.path(), clock);
  ASSERT_TRUE(stores.has_value()) << stores.error().message();
  ApiBundle bundle = lh::testing::WiredBundle(*stores, clock, dir.path());
  Dispatcher d;
  ASSERT_TRUE(RegisterAll(d, bundle).has_value());
  domain::Project good;
  good.name = "Good";
  ASSERT_TRUE(stores->Projects->Create(Context::background(), good).has_value());

  auto write = [&](const std::string& id, const std::string& text) {
    std::filesystem::create_directories(dir.Join(id));
    std::ofstream(dir.Join(id + "/project.json")) << text;
  };
  std::string nodes = R"({"id":"deep1","name":"Deep","nodes":[)";
  for (int i = 0; i < 10000; ++i) nodes += R"({"id":"n","children":[)";
  for (int i = 0; i < 10000; ++i) nodes += "]}";
  write("deep1", nodes + "]}");
  write("deep2", R"({"id":"deep2","name":"Deep","nodes":[{"id":"n","content":)" +
                     std::string(100000, '[') + std::string(100000, ']') + "}]}");

  // The store lists projects strictly: the deep file is reported, not a crash. (A lenient
  // list would leave it out and answer the good project.)
  auto listed = d.Call("ProjectAPI", "List", Json::array());
  if (!listed) {
    EXPECT_NE(listed.error().message().find("nested deeper than 512 levels"), std::string::npos)
        << listed.error().message();
    // The error names the damaged file.
    EXPECT_NE(listed.error().message().find("project.json"), std::string::npos)
        << listed.error().message();
  } else {
    ASSERT_TRUE(listed->is_array());
    std::vector<std::string> names;
    for (const auto& p : *listed) names.push_back(p["name"].get<std::string>());
    EXPECT_EQ(names, std::vector<std::string>{"Good"});
  }
}

}  // namespace
}  // namespace lh::api
