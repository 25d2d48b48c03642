// SlackAPI.FetchPreview and AtlassianAPI.FetchPreview as the page calls them: the application
// started with the test hooks pointing at loopback fakes, the credentials read from the settings
// file on every call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "app/application.h"
#include "common/json.h"
#include "preview/fake_peer.h"
#include "previews/endpoints.h"
#include "settings/settings.h"
#include "support/temp_dir.h"

namespace lh::previews {
namespace {

using lh::testing::FakeAnswer;
using lh::testing::FakePeer;
using lh::testing::SeenRequest;

const std::string kSlackLink = "https://acme.slack.com/archives/C1/p1712345678000000";
const std::string kIssueLink = "https://acme.atlassian.net/browse/OPS-7";

class PreviewAPITest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("HOME", home_.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", home_.Join("config").c_str(), 1);
    setenv("XDG_DATA_HOME", home_.Join("data").c_str(), 1);
    setenv(kSlackAPIBaseVariable, (peer_.Origin() + "/api/").c_str(), 1);
    setenv(kAtlassianOriginVariable, peer_.Origin().c_str(), 1);
    auto app = app::Application::Create();
    ASSERT_TRUE(app.has_value()) << app.error().message();
    app_ = std::move(*app);
    // The hooks are read at start-up only.
    unsetenv(kSlackAPIBaseVariable);
    unsetenv(kAtlassianOriginVariable);
  }
  void TearDown() override { app_.reset(); }

  void SaveCredentials(const std::string& slack, const std::string& email,
                       const std::string& jira) {
    auto st = settings::Update([&](settings::Config& c) {
      c.slack_token = slack;
      c.atlassian_email = email;
      c.atlassian_jira_token = jira;
    });
    ASSERT_TRUE(st.has_value()) << st.error().message();
  }

  Result<Json> Call(const std::string& object, const std::string& url) {
    return app_->dispatcher().Call(object, "FetchPreview", Json::array({url}));
  }

  lh::testing::TempDir home_;
  FakePeer peer_{[](const SeenRequest& r) -> FakeAnswer {
    if (r.path == "/api/conversations.history") {
      return {200, R"({"ok":true,"messages":[{"ts":"1712345678.000000","text":"a &lt;b&gt;",
                      "username":"bot"}]})"};
    }
    if (r.path == "/api/conversations.info") {
      return {200, R"({"ok":true,"channel":{"name":"general"}})"};
    }
    if (r.path == "/rest/api/3/issue/OPS-7") {
      return {200, R"({"key":"OPS-7","fields":{"summary":"S","project":{"key":"OPS"}}})"};
    }
    return {404, ""};
  }};
  std::unique_ptr<app::Application> app_;
};

TEST_F(PreviewAPITest, BoundMethodsReachTheHookedPeersWithTheSavedCredentials) {
  SaveCredentials("xoxb-1", "me@example.com", "jt");
  auto slack = Call("SlackAPI", kSlackLink);
  ASSERT_TRUE(slack.has_value()) << slack.error().message();
  EXPECT_EQ(json::write(*slack, json::Style::kCompact),
            "{\"author\":\"bot\",\"channel\":\"general\",\"isReply\":false,\"text\":\"a "
            "\\u003cb\\u003e\",\"timestamp\":\"2024-04-05T19:34:38Z\",\"url\":\"" +
                kSlackLink + "\"}");
  auto jira = Call("AtlassianAPI", kIssueLink);
  ASSERT_TRUE(jira.has_value()) << jira.error().message();
  EXPECT_EQ((*jira)["title"], "OPS-7: S");
  EXPECT_FALSE(jira->contains("status"));

  const auto seen = peer_.Seen();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].authorization, "Bearer xoxb-1");
  EXPECT_EQ(seen[2].path, "/rest/api/3/issue/OPS-7");
}

TEST_F(PreviewAPITest, CredentialsAreReadAfreshOnEveryCall) {
  auto before = Call("SlackAPI", kSlackLink);
  ASSERT_FALSE(before.has_value());
  EXPECT_EQ(before.error().message(), "Slack token not configured — add it in Settings");
  auto jira_before = Call("AtlassianAPI", kIssueLink);
  ASSERT_FALSE(jira_before.has_value());
  EXPECT_EQ(jira_before.error().message(),
            "Jira credentials not configured — add your email and Jira API token in Settings");

  SaveCredentials("xoxb-2", "me@example.com", "jt");
  EXPECT_TRUE(Call("SlackAPI", kSlackLink).has_value());
  EXPECT_TRUE(Call("AtlassianAPI", kIssueLink).has_value());
}

TEST_F(PreviewAPITest, DamagedSettingsFileFailsWithItsParseError) {
  SaveCredentials("xoxb-3", "me@example.com", "jt");
  std::ofstream(settings::ConfigPath(), std::ios::trunc) << "{\"slackToken\": ";
  const auto expected = settings::Load();
  ASSERT_FALSE(expected.has_value());
  for (const std::string object : {"SlackAPI", "AtlassianAPI"}) {
    auto r = Call(object, object == "SlackAPI" ? kSlackLink : kIssueLink);
    ASSERT_FALSE(r.has_value()) << object;
    EXPECT_EQ(r.error().message(), expected.error().message());
  }
  EXPECT_TRUE(peer_.Seen().empty());
}

TEST(EndpointsTest, HooksReplaceTheServiceAddressesOnlyWhenSet) {
  unsetenv(kSlackAPIBaseVariable);
  setenv(kAtlassianOriginVariable, "", 1);
  Endpoints plain = Endpoints::FromEnvironment();
  EXPECT_EQ(plain.slack_api_base, "https://slack.com/api/");
  EXPECT_EQ(plain.AtlassianOrigin("acme"), "https://acme.atlassian.net");

  setenv(kSlackAPIBaseVariable, "http://127.0.0.1:9/api/", 1);
  setenv(kAtlassianOriginVariable, "http://127.0.0.1:9/", 1);
  Endpoints hooked = Endpoints::FromEnvironment();
  unsetenv(kSlackAPIBaseVariable);
  unsetenv(kAtlassianOriginVariable);
  EXPECT_EQ(hooked.slack_api_base, "http://127.0.0.1:9/api/");
  EXPECT_EQ(hooked.AtlassianOrigin("acme"), "http://127.0.0.1:9");
}

}  // namespace
}  // namespace lh::previews
