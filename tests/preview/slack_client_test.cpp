// Slack previews against a fake Web API on loopback: the requests sent, the preview built from the
// answers, the fallbacks, and every failure the page can see.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "common/context.h"
#include "common/json.h"
#include "preview/fake_peer.h"
#include "previews/endpoints.h"
#include "previews/slack.h"

namespace lh::previews {
namespace {

using lh::testing::FakeAnswer;
using lh::testing::FakePeer;
using lh::testing::SeenRequest;
using namespace std::chrono_literals;

const std::string kToken = "xoxp-secret-token";
const std::string kLink = "https://acme.slack.com/archives/C0ABC/p1712345678123456";

FakeAnswer OkBody(Json body) {
  body["ok"] = true;
  return {200, body.dump()};
}

Json Message(const std::string& ts, const std::string& text, Json extra = Json::object()) {
  Json m = extra;
  m["ts"] = ts;
  m["text"] = text;
  return m;
}

Json User(const std::string& display, const std::string& avatar = "") {
  return {{"user",
           {{"name", "login"}, {"profile", {{"display_name", display}, {"image_72", avatar}}}}}};
}

// A fake Web API: one answer function per method name; unknown methods get 404.
class SlackFake {
 public:
  using Answer = std::function<FakeAnswer(const SeenRequest&)>;
  std::map<std::string, Answer> methods;
  FakePeer peer{[this](const SeenRequest& r) -> FakeAnswer {
    const std::string method = r.path.substr(r.path.rfind('/') + 1);
    auto it = methods.find(method);
    if (it == methods.end()) return {404, "{}"};
    return it->second(r);
  }};

  SlackClient Client() const {
    Endpoints e;
    e.slack_api_base = peer.Origin() + "/api/";
    return SlackClient(e);
  }
  Result<SlackPreview> Fetch(const std::string& url = kLink) const {
    return Client().FetchPreview(Context::background(), kToken, url);
  }
  std::vector<std::string> Methods() const {
    std::vector<std::string> out;
    for (const auto& r : peer.Seen()) out.push_back(r.path.substr(r.path.rfind('/') + 1));
    return out;
  }
  int UserLookups(const std::string& id) const {
    int n = 0;
    for (const auto& r : peer.Seen()) n += r.path == "/api/users.info" && r.Param("user") == id;
    return n;
  }
};

TEST(SlackClientTest, TopLevelMessagePreviewAndItsRequests) {
  SlackFake fake;
  fake.methods["conversations.history"] = [](const SeenRequest&) {
    return OkBody({{"messages",
                    {Message("1712345678.123456",
                             "hi <@U2> &amp; <@U2>, see <https://d.example/x|the doc> in "
                             "<#C7|general> <!here>",
                             {{"user", "U1"}})}}});
  };
  fake.methods["users.info"] = [](const SeenRequest& r) {
    if (r.Param("user") == "U1") return OkBody(User("Ada", "https://img.example/ada72.png"));
    return OkBody(User("Grace"));
  };
  fake.methods["conversations.info"] = [](const SeenRequest&) {
    return OkBody({{"channel", {{"name", "eng-team"}}}});
  };

  auto preview = fake.Fetch();
  ASSERT_TRUE(preview.has_value()) << preview.error().message();
  EXPECT_EQ(json::write(ToJson(*preview), json::Style::kCompact),
            "{\"author\":\"Ada\",\"authorAvatar\":\"https://img.example/ada72.png\","
            "\"text\":\"hi @Grace \\u0026 @Grace, see the doc in #general @here\","
            "\"channel\":\"eng-team\",\"timestamp\":\"2024-04-05T19:34:38.123456Z\","
            "\"url\":\"" +
                kLink + "\",\"isReply\":false}");

  // Message, author, channel, then one lookup for the twice-mentioned user.
  EXPECT_EQ(fake.Methods(), (std::vector<std::string>{"conversations.history", "users.info",
                                                      "conversations.info", "users.info"}));
  const auto seen = fake.peer.Seen();
  EXPECT_EQ(seen[0].query,
            "channel=C0ABC&inclusive=true&latest=1712345678.123456&limit=1&"
            "oldest=1712345678.123456");
  EXPECT_EQ(seen[1].query, "user=U1");
  EXPECT_EQ(seen[2].query, "channel=C0ABC");
  for (const auto& r : seen) {
    EXPECT_EQ(r.authorization, "Bearer " + kToken);
    EXPECT_EQ(r.accept, "application/json");
  }
}

TEST(SlackClientTest, ThreadParameterDecidesBetweenHistoryAndReplies) {
  SlackFake fake;
  fake.methods["conversations.history"] = [](const SeenRequest&) {
    return OkBody({{"messages", {Message("1712345678.123456", "top")}}});
  };
  fake.methods["conversations.replies"] = [](const SeenRequest&) {
    return OkBody(
        {{"messages",
          {Message("1712345000.000100", "parent"), Message("1712345678.123456", "reply")}}});
  };

  // A thread parameter equal to the message's own ts: a top-level message.
  auto top = fake.Fetch(kLink + "?thread_ts=1712345678.123456&cid=C0ABC");
  ASSERT_TRUE(top.has_value()) << top.error().message();
  EXPECT_FALSE(top->is_reply);
  EXPECT_EQ(top->text, "top");
  EXPECT_EQ(fake.Methods()[0], "conversations.history");

  auto reply = fake.Fetch(kLink + "?thread_ts=1712345000.000100&cid=C0ABC");
  ASSERT_TRUE(reply.has_value()) << reply.error().message();
  EXPECT_TRUE(reply->is_reply);
  EXPECT_EQ(reply->text, "reply");
  const auto seen = fake.peer.Seen();
  const auto& replies = *std::find_if(seen.begin(), seen.end(), [](const SeenRequest& r) {
    return r.path == "/api/conversations.replies";
  });
  EXPECT_EQ(replies.query,
            "channel=C0ABC&inclusive=true&latest=1712345678.123456&limit=1&"
            "oldest=1712345678.123456&ts=1712345000.000100");
}

TEST(SlackClientTest, ReplyFallsBackToTheThreadParentAndFailsOnAnEmptyThread) {
  SlackFake fake;
  Json messages = Json::array({Message("1712345000.000100", "parent")});
  fake.methods["conversations.replies"] = [&messages](const SeenRequest&) {
    return OkBody({{"messages", messages}});
  };
  const std::string reply_link = kLink + "?thread_ts=1712345000.000100";
  auto parent = fake.Fetch(reply_link);
  ASSERT_TRUE(parent.has_value()) << parent.error().message();
  EXPECT_EQ(parent->text, "parent");

  messages = Json::array();
  auto none = fake.Fetch(reply_link);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message(), "message not found in thread");
}

TEST(SlackClientTest, AuthorChoiceAndFallbacks) {
  struct Case {
    std::string name;
    Json message_extra;
    FakeAnswer user_answer;
    std::string author, avatar;
  };
  const Json full_profile = {{"user",
                              {{"name", "n"},
                               {"real_name", "rn"},
                               {"profile", {{"display_name", "dn"}, {"real_name", "prn"}}}}}};
  const std::vector<Case> cases = {
      {"display name first", {{"user", "U1"}}, OkBody(full_profile), "dn", ""},
      {"profile real name",
       {{"user", "U1"}},
       OkBody(
           {{"user", {{"name", "n"}, {"real_name", "rn"}, {"profile", {{"real_name", "prn"}}}}}}),
       "prn",
       ""},
      {"real name",
       {{"user", "U1"}},
       OkBody({{"user", {{"name", "n"}, {"real_name", "rn"}}}}),
       "rn",
       ""},
      {"login name", {{"user", "U1"}}, OkBody({{"user", {{"name", "n"}}}}), "n", ""},
      {"all names empty",
       {{"user", "U1"}, {"username", "u"}},
       OkBody({{"user", Json::object()}}),
       "",
       ""},
      {"lookup refused: user name",
       {{"user", "U1"}, {"username", "webhook"}},
       {200, R"({"ok":false,"error":"user_not_found"})"},
       "webhook",
       ""},
      {"lookup unparsable: bot name",
       {{"user", "U1"}, {"bot_profile", {{"name", "Deploy Bot"}}}},
       OkBody({{"user", "not an object"}}),
       "Deploy Bot",
       ""},
      {"bot without user id",
       {{"bot_profile", {{"name", "Deploy Bot"}}}},
       {500, ""},
       "Deploy Bot",
       ""},
      {"nothing at all", Json::object(), {500, ""}, "Unknown", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SlackFake fake;
    fake.methods["conversations.history"] = [&c](const SeenRequest&) {
      return OkBody({{"messages", {Message("1712345678.123456", "x", c.message_extra)}}});
    };
    fake.methods["users.info"] = [&c](const SeenRequest&) { return c.user_answer; };
    auto preview = fake.Fetch();
    ASSERT_TRUE(preview.has_value()) << preview.error().message();
    EXPECT_EQ(preview->author, c.author);
    EXPECT_EQ(preview->author_avatar, c.avatar);
    // Without a user id no lookup is made.
    EXPECT_EQ(fake.UserLookups("U1"), c.message_extra.contains("user") ? 1 : 0);
  }
}

TEST(SlackClientTest, QualityLossesDoNotFailThePreview) {
  SlackFake fake;
  fake.methods["conversations.history"] = [](const SeenRequest&) {
    return OkBody({{"messages", {Message("not-a-ts", "hello <@U9>")}}});
  };
  fake.methods["users.info"] = [](const SeenRequest&) -> FakeAnswer { return {429, ""}; };
  fake.methods["conversations.info"] = [](const SeenRequest&) -> FakeAnswer {
    return {200, "<html>oops</html>"};
  };
  auto preview = fake.Fetch();
  ASSERT_TRUE(preview.has_value()) << preview.error().message();
  const Json j = Json(ToJson(*preview));
  EXPECT_FALSE(j.contains("channel"));
  EXPECT_FALSE(j.contains("authorAvatar"));
  EXPECT_EQ(j["author"], "Unknown");
  EXPECT_EQ(j["text"], "hello @U9");
  EXPECT_EQ(j["timestamp"], "0001-01-01T00:00:00Z");
}

TEST(SlackClientTest, FailuresOfTheMessageRequest) {
  struct Case {
    std::string name;
    FakeAnswer answer;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"rate limited",
       {429, R"({"ok":false})"},
       "Slack rate-limited the request — try again shortly"},
      {"server error", {500, "{}"}, "Slack API returned status 500"},
      {"not found", {404, ""}, "Slack API returned status 404"},
      {"redirect not followed", {302, "", "/api/elsewhere"}, "Slack API returned status 302"},
      {"no access",
       {200, R"({"ok":false,"error":"channel_not_found"})"},
       "the Slack token's account doesn't have access to that channel"},
      {"bad token",
       {200, R"({"ok":false,"error":"invalid_auth"})"},
       "authentication failed — check your Slack token in Settings"},
      {"other code",
       {200, R"({"ok":false,"error":"team_access_not_granted"})"},
       "Slack API error: team_access_not_granted"},
      {"not JSON",
       {200, "<html>" + kToken + "</html>"},
       "parse Slack response: invalid JSON at byte 1"},
      {"envelope of the wrong type",
       {200, R"({"ok":"yes"})"},
       "parse Slack response: json: cannot read \"ok\": expected boolean, got string"},
      {"history of the wrong type",
       {200, R"({"ok":true,"messages":{}})"},
       "parse Slack history response: json: cannot read \"messages\": expected array, got object"},
      {"no messages", {200, R"({"ok":true,"messages":[]})"}, "message not found"},
      {"body over 8 MiB", {200, std::string(9u << 20, ' ')}, "response body larger than 8 MiB"},
      {"chunked body over 8 MiB", FakeAnswer::Chunked(std::string(9u << 20, ' ')),
       "response body larger than 8 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SlackFake fake;
    fake.methods["conversations.history"] = [&c](const SeenRequest&) { return c.answer; };
    auto preview = fake.Fetch();
    ASSERT_FALSE(preview.has_value());
    EXPECT_TRUE(preview.error().message().ends_with(c.message)) << preview.error().message();
    EXPECT_EQ(preview.error().message().find(kToken), std::string::npos);
    // Nothing follows a failed message request, and a redirect is not followed.
    EXPECT_EQ(fake.Methods(), (std::vector<std::string>{"conversations.history"}));
  }
}

TEST(SlackClientTest, RefusesBeforeAnyRequest) {
  SlackFake fake;
  auto client = fake.Client();
  const Context ctx = Context::background();
  struct Case {
    std::string token, url, message;
  };
  const std::vector<Case> cases = {
      {kToken, "https://acme.slack.com/messages/C0ABC/p1", "not a recognized Slack message link"},
      {kToken, "https://evil.example/archives/C0ABC/p1712345678123456",
       "not a recognized Slack message link"},
      {"", kLink, "Slack token not configured — add it in Settings"},
      {"xoxp\r\nX-Evil: 1", kLink, "invalid header value for Authorization"},
  };
  for (const auto& c : cases) {
    auto preview = client.FetchPreview(ctx, c.token, c.url);
    ASSERT_FALSE(preview.has_value()) << c.url;
    EXPECT_EQ(preview.error().message(), c.message);
  }
  EXPECT_TRUE(fake.peer.Seen().empty());
}

TEST(SlackClientTest, SilentServerTimesOut) {
  SlackFake fake;
  fake.methods["conversations.history"] = [](const SeenRequest&) { return FakeAnswer::After(5s); };
  auto client = fake.Client();
  client.SetLimitsForTesting(300ms, 30s);
  auto preview = client.FetchPreview(Context::background(), kToken, kLink);
  ASSERT_FALSE(preview.has_value());
  EXPECT_EQ(preview.error().message(),
            "get " + fake.peer.Origin() + "/api/conversations.history: timed out after 300 ms");
}

TEST(SlackClientTest, TheOverallBudgetStopsFurtherRequests) {
  SlackFake fake;
  fake.methods["conversations.history"] = [](const SeenRequest&) {
    return OkBody({{"messages",
                    {Message("1712345678.123456", "<@U2>", {{"user", "U1"}, {"username", "u"}})}}});
  };
  fake.methods["users.info"] = [](const SeenRequest&) { return FakeAnswer::After(5s); };
  fake.methods["conversations.info"] = [](const SeenRequest&) {
    return OkBody({{"channel", {{"name", "c"}}}});
  };
  auto client = fake.Client();
  // Each request may take 10 s, the whole preview 400 ms: the author lookup uses it up.
  client.SetLimitsForTesting(10s, 400ms);
  auto preview = client.FetchPreview(Context::background(), kToken, kLink);
  ASSERT_TRUE(preview.has_value()) << preview.error().message();
  EXPECT_EQ(preview->author, "u");
  EXPECT_EQ(preview->channel, "");
  EXPECT_EQ(preview->text, "@U2");
  EXPECT_EQ(fake.Methods(), (std::vector<std::string>{"conversations.history", "users.info"}));
}

}  // namespace
}  // namespace lh::previews
