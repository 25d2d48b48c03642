// Jira and Confluence previews: link detection, the request made to the site (against a fake on
// loopback through the origin hook), the preview built from the answer, and the failures.
#include "previews/atlassian.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/context.h"
#include "common/crypto.h"
#include "common/json.h"
#include "preview/fake_peer.h"
#include "previews/endpoints.h"

namespace lh::previews {
namespace {

using lh::testing::FakeAnswer;
using lh::testing::FakePeer;
using lh::testing::SeenRequest;
using namespace std::chrono_literals;

const std::string kEmail = "me@example.com";
const std::string kJiraToken = "jira-secret";
const std::string kConfluenceToken = "confluence-secret";
const std::string kIssueLink = "https://acme.atlassian.net/browse/OPS-42";
const std::string kPageLink =
    "https://acme.atlassian.net/wiki/spaces/ENG/pages/123456/Release+Notes";

TEST(AtlassianDetectTest, LinkFormsAndTheAddressTheyAreFetchedFrom) {
  struct Case {
    std::string url;
    std::string kind;  // "" when not recognised
    std::string site, id, address;
  };
  const std::string jira_query = "?fields=summary,status,issuetype,project";
  const std::vector<Case> cases = {
      {kPageLink, "confluence", "acme", "123456",
       "https://acme.atlassian.net/wiki/rest/api/content/123456?expand=space"},
      {"http://my-site.atlassian.net/wiki/spaces/~me/pages/7", "confluence", "my-site", "7",
       "https://my-site.atlassian.net/wiki/rest/api/content/7?expand=space"},
      {kIssueLink, "jira", "acme", "OPS-42",
       "https://acme.atlassian.net/rest/api/3/issue/OPS-42" + jira_query},
      {"https://acme.atlassian.net/browse/A1B-7?focusedCommentId=3", "jira", "acme", "A1B-7",
       "https://acme.atlassian.net/rest/api/3/issue/A1B-7" + jira_query},
      // The host is the captured label plus the cloud domain, never what follows in the link.
      {"https://x.atlassian.net/browse/AB-1@evil.example", "jira", "x", "AB-1",
       "https://x.atlassian.net/rest/api/3/issue/AB-1" + jira_query},
  };
  const AtlassianClient client;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto link = DetectAtlassianLink(c.url);
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->kind, c.kind);
    EXPECT_EQ(link->site, c.site);
    EXPECT_EQ(link->id, c.id);
    EXPECT_EQ(client.RequestAddress(*link), c.address);
  }
  for (const std::string url : {
           "https://acme.atlassian.net/browse/ops-42",  // lower-case key
           "https://acme.atlassian.net/browse/1OPS-42",
           "https://acme.atlassian.net/browse/OPS-",
           "https://acme.atlassian.net/wiki/spaces/ENG/pages/abc",
           "https://acme.atlassian.net/wiki/spaces//pages/1",
           "https://acme.example.com/browse/OPS-42",
           "https://acme.atlassianXnet/browse/OPS-42",
           "https://acme.atlassian.net.evil.example/browse/OPS-42",
           "https://acme.atlassian.net@evil.example/browse/OPS-42",
           "https://evil.example/?u=https://acme.atlassian.net/browse/OPS-42",
           "https://evil.example/x.atlassian.net/browse/OPS-42",
           "",
       }) {
    EXPECT_FALSE(DetectAtlassianLink(url).has_value()) << url;
  }
}

class AtlassianFake {
 public:
  std::function<FakeAnswer(const SeenRequest&)> answer = [](const SeenRequest&) {
    return FakeAnswer{404, "{}"};
  };
  FakePeer peer{[this](const SeenRequest& r) { return answer(r); }};

  AtlassianClient Client() const {
    Endpoints e;
    e.atlassian_origin = peer.Origin();
    return AtlassianClient(e);
  }
  Result<LinkPreview> Fetch(const std::string& url, const std::string& email = kEmail,
                            const std::string& jira = kJiraToken,
                            const std::string& confluence = kConfluenceToken) const {
    return Client().FetchPreview(Context::background(), email, jira, confluence, url);
  }
};

std::string Compact(const LinkPreview& p) { return json::write(ToJson(p), json::Style::kCompact); }

TEST(AtlassianClientTest, JiraIssuePreviewAndItsRequest) {
  AtlassianFake fake;
  fake.answer = [](const SeenRequest&) {
    return FakeAnswer{200, R"({"key":"OPS-42","fields":{"summary":"Fix the build",
      "status":{"name":"In Progress"},"issuetype":{"name":"Bug"},"project":{"key":"OPS"},
      "assignee":{"displayName":"ignored"}}})"};
  };
  auto preview = fake.Fetch(kIssueLink + "?x=1");
  ASSERT_TRUE(preview.has_value()) << preview.error().message();
  EXPECT_EQ(Compact(*preview),
            "{\"type\":\"jira\",\"title\":\"OPS-42: Fix the build\",\"subtitle\":\"OPS\","
            "\"status\":\"In Progress\",\"issueType\":\"Bug\",\"url\":\"" +
                kIssueLink + "?x=1\"}");
  const auto seen = fake.peer.Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/rest/api/3/issue/OPS-42");
  EXPECT_EQ(seen[0].query, "fields=summary,status,issuetype,project");
  EXPECT_EQ(seen[0].authorization, "Basic " + Base64Encode(kEmail + ":" + kJiraToken));
  EXPECT_EQ(seen[0].accept, "application/json");
}

TEST(AtlassianClientTest, MissingIssueFieldsStayEmptyAndTheTitleUsesTheAnsweredKey) {
  AtlassianFake fake;
  fake.answer = [](const SeenRequest&) {
    return FakeAnswer{200, R"({"key":"OPS-43","fields":{"project":{"key":"OPS"}}})"};
  };
  auto preview = fake.Fetch(kIssueLink);
  ASSERT_TRUE(preview.has_value()) << preview.error().message();
  EXPECT_EQ(Compact(*preview),
            "{\"type\":\"jira\",\"title\":\"OPS-43: \",\"subtitle\":\"OPS\","
            "\"url\":\"" +
                kIssueLink + "\"}");
}

TEST(AtlassianClientTest, ConfluencePagePreviewUsesTheConfluenceToken) {
  AtlassianFake fake;
  fake.answer = [](const SeenRequest&) {
    return FakeAnswer{200, R"({"id":"123456","title":"Release Notes",
      "space":{"key":"ENG","name":"Engineering"},"status":"current"})"};
  };
  auto preview = fake.Fetch(kPageLink);
  ASSERT_TRUE(preview.has_value()) << preview.error().message();
  EXPECT_EQ(Compact(*preview),
            "{\"type\":\"confluence\",\"title\":\"Release Notes\",\"subtitle\":\"Engineering\","
            "\"url\":\"" +
                kPageLink + "\"}");
  const auto seen = fake.peer.Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, "/wiki/rest/api/content/123456");
  EXPECT_EQ(seen[0].query, "expand=space");
  EXPECT_EQ(seen[0].authorization, "Basic " + Base64Encode(kEmail + ":" + kConfluenceToken));
}

TEST(AtlassianClientTest, AnswersThatFail) {
  struct Case {
    std::string name, url;
    FakeAnswer answer;
    std::string message;
  };
  const std::string auth =
      "authentication failed — check your Atlassian email and API token in Settings";
  const std::vector<Case> cases = {
      {"401", kIssueLink, {401, ""}, auth},
      {"403", kPageLink, {403, ""}, auth},
      {"404", kIssueLink, {404, ""}, "not found — check the link and your account's access"},
      {"500", kPageLink, {500, ""}, "Atlassian API returned status 500"},
      {"429", kIssueLink, {429, ""}, "Atlassian API returned status 429"},
      {"redirect not followed",
       kIssueLink,
       {301, "", "/login"},
       "Atlassian API returned status 301"},
      {"Jira body not JSON",
       kIssueLink,
       {200, "<html>" + kJiraToken},
       "parse Jira response: invalid JSON at byte 1"},
      {"Confluence body not JSON",
       kPageLink,
       {200, ""},
       "parse Confluence response: invalid JSON at byte 1"},
      {"Jira field of the wrong type",
       kIssueLink,
       {200, R"({"key":"A-1","fields":{"status":"x"}})"},
       "parse Jira response: json: cannot read \"fields.status\": expected object, got string"},
      {"Confluence body an array",
       kPageLink,
       {200, "[]"},
       "parse Confluence response: json: cannot read \"record\": expected object, got array"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AtlassianFake fake;
    fake.answer = [&c](const SeenRequest&) { return c.answer; };
    auto preview = fake.Fetch(c.url);
    ASSERT_FALSE(preview.has_value());
    EXPECT_EQ(preview.error().message(), c.message);
    EXPECT_EQ(fake.peer.Seen().size(), 1u);
  }
}

TEST(AtlassianClientTest, RefusesBeforeAnyRequest) {
  const std::string jira_missing =
      "Jira credentials not configured — add your email and Jira API token in Settings";
  const std::string confluence_missing =
      "Confluence credentials not configured — add your email and Confluence API token in "
      "Settings";
  struct Case {
    std::string url, email, jira, confluence, message;
  };
  const std::vector<Case> cases = {
      {"https://acme.atlassian.net/browse/ops-1", kEmail, kJiraToken, kConfluenceToken,
       "not a recognized Confluence or Jira link"},
      {"https://github.com/org/repo", kEmail, kJiraToken, kConfluenceToken,
       "not a recognized Confluence or Jira link"},
      {kIssueLink, "", kJiraToken, kConfluenceToken, jira_missing},
      {kPageLink, "", kJiraToken, kConfluenceToken, confluence_missing},
      {kIssueLink, kEmail, "", kConfluenceToken, jira_missing},
      {kPageLink, kEmail, kJiraToken, "", confluence_missing},
  };
  AtlassianFake fake;
  for (const auto& c : cases) {
    auto preview = fake.Fetch(c.url, c.email, c.jira, c.confluence);
    ASSERT_FALSE(preview.has_value()) << c.url;
    EXPECT_EQ(preview.error().message(), c.message);
  }
  EXPECT_TRUE(fake.peer.Seen().empty());

  // Only a Jira token: issues are previewed.
  fake.answer = [](const SeenRequest&) { return FakeAnswer{200, R"({"key":"OPS-42"})"}; };
  EXPECT_TRUE(fake.Fetch(kIssueLink, kEmail, kJiraToken, "").has_value());
}

TEST(AtlassianClientTest, SilentServerTimesOut) {
  AtlassianFake fake;
  fake.answer = [](const SeenRequest&) { return FakeAnswer::After(5s); };
  auto client = fake.Client();
  client.SetRequestLimitForTesting(300ms);
  auto preview = client.FetchPreview(Context::background(), kEmail, kJiraToken, "", kIssueLink);
  ASSERT_FALSE(preview.has_value());
  EXPECT_EQ(preview.error().message(),
            "get " + fake.peer.Origin() + "/rest/api/3/issue/OPS-42: timed out after 300 ms");
}

}  // namespace
}  // namespace lh::previews
