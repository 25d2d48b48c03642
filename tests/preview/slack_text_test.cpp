// Slack link detection, text normalisation and timestamp conversion: the parts without network.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/time.h"
#include "previews/slack.h"

namespace lh::previews {
namespace {

// The detector turns the digits after "p" into a Slack timestamp by putting a dot before the last
// six: p1712345678123456 gives 1712345678.123456 and p1234567 gives 1.234567. With just six digits
// nothing is left for the whole part, so p123456 stays 123456 without a dot. A link outside a
// thread yields an empty thread_ts, and a path after the message number is ignored.
TEST(SlackDetectTest, LinkFormsAndTheirParts) {
  struct Case {
    std::string url, channel, ts, thread;
  };
  const std::vector<Case> cases = {
      {"https://acme.slack.com/archives/C0123ABC/p1712345678123456", "C0123ABC",
       "1712345678.123456", ""},
      {"http://a-b-1.slack.com/archives/D1/p123456", "D1", "123456", ""},
      {"https://acme.slack.com/archives/C1/p1234567", "C1", "1.234567", ""},
      {"https://acme.slack.com/archives/C1/p1712345678123456?thread_ts=1712345000.000100&cid=C1",
       "C1", "1712345678.123456", "1712345000.000100"},
      {"https://acme.slack.com/archives/C1/p1712345678123456?cid=C1&thread_ts=17.5", "C1",
       "1712345678.123456", "17.5"},
      {"https://acme.slack.com/archives/C1/p1712345678123456/extra", "C1", "1712345678.123456", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto link = DetectSlackLink(c.url);
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->channel_id, c.channel);
    EXPECT_EQ(link->message_ts, c.ts);
    EXPECT_EQ(link->thread_ts, c.thread);
  }
  // Rejected links give no value at all rather than a link with empty parts, so callers can test
  // the optional alone.
  for (const std::string url : {
           "https://acme.slack.com/archives/c0123/p1712345678123456",  // lower-case channel
           "https://slack.com/archives/C1/p1712345678123456",          // no workspace
           "https://acme.slackXcom/archives/C1/p1712345678123456",     // the dot is literal
           "https://acme.slack.com.evil.example/archives/C1/p1",
           "https://evil.example/acme.slack.com/archives/C1/p1",
           " https://acme.slack.com/archives/C1/p1",  // anchored at the start
           "ftp://acme.slack.com/archives/C1/p1",
           "https://acme.slack.com/archives/C1/p",
           "",
       }) {
    EXPECT_FALSE(DetectSlackLink(url).has_value()) << url;
  }
}

// Several codes share one text. A code without a text of its own falls back to "Slack API error: "
// plus the raw code, so an empty code leaves the prefix with nothing after it.
TEST(SlackTextTest, FriendlyMessagesForEnvelopeCodes) {
  const std::string auth = "authentication failed — check your Slack token in Settings";
  const std::string access = "the Slack token's account doesn't have access to that channel";
  const std::map<std::string, std::string> cases = {
      {"not_authed", auth},
      {"invalid_auth", auth},
      {"token_expired", auth},
      {"token_revoked", auth},
      {"missing_scope",
       "the Slack token is missing a required scope (channels:history, groups:history, "
       "im:history, mpim:history, users:read)"},
      {"not_in_channel", access},
      {"channel_not_found", access},
      {"ratelimited", "Slack API error: ratelimited"},
      {"", "Slack API error: "},
  };
  for (const auto& [code, message] : cases) EXPECT_EQ(FriendlySlackError(code), message) << code;
}

// A lookup over a fixed directory that counts its calls; ids not in it fail.
struct Directory {
  std::map<std::string, std::string> names;
  mutable std::vector<std::string> asked;
  // The returned function holds a pointer to this object, so the Directory must outlive it. The
  // call log is mutable because Lookup is const, and it also records ids that fail.
  UserNameLookup Lookup() const {
    return [this](const std::string& id) -> std::optional<std::string> {
      asked.push_back(id);
      auto it = names.find(id);
      // An unknown id and a user with an empty name are different answers: <@UNKNOWN> keeps its id
      // as "@UNKNOWN", while <@UEMPTY> becomes a lone "@".
      if (it == names.end()) return std::nullopt;
      return it->second;
    };
  }
};

TEST(SlackTextTest, NormalisesMarkupInOrder) {
  Directory dir;
  dir.names = {{"U1", "Ada"}, {"U2", "Grace"}, {"UEMPTY", ""}};
  struct Case {
    std::string in, out;
  };
  // In the first case the label replaces the whole link, so the &amp; inside the URL vanishes with
  // it, while the one in the running text is decoded. An empty channel label still leaves the "#",
  // and <!subteam> keeps its "!" where <!here> gets an "@".
  const std::vector<Case> cases = {
      {"hi <@U1>, see <https://x.example/a?b=1&amp;c=2|the doc> in <#C9|general> &amp; ping "
       "<!here> again <@U1>",
       "hi @Ada, see the doc in #general & ping @here again @Ada"},
      {"<#C1|>", "#"},
      {"<!channel> <!everyone> <!subteam>", "@channel @everyone !subteam"},
      {"<@UNKNOWN> and <@UEMPTY>", "@UNKNOWN and @"},
      {"<https://x.example/>", "https://x.example/"},
      {"<mailto:a@b.example|mail me>", "mail me"},
      {"<@U1|legacy>", "legacy"},  // not a bare mention: a labelled link
      // One pass: a decoded "&" never starts another entity.
      {"&amp;lt; &lt;&gt; &amp;amp; &am &", "&lt; <> &amp; &am &"},
      {"no markup", "no markup"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NormalizeSlackText(c.in, dir.Lookup()), c.out) << c.in;
  }
}

// The limit counts distinct users, not mentions: the second <@U1> costs no lookup, and the last
// <@U2> still gets its name although the five lookups are used up by then.
TEST(SlackTextTest, LooksUpEachMentionedUserOnceAndOnlyTheFirstFive) {
  Directory dir;
  // All seven users have names here, so "@U6" and "@U7" in the output can come only from the
  // limit, not from a failed lookup.
  for (int i = 1; i <= 7; ++i) dir.names["U" + std::to_string(i)] = "n" + std::to_string(i);
  const std::string out =
      NormalizeSlackText("<@U1> <@U2> <@U1> <@U3> <@U4> <@U5> <@U6> <@U7> <@U2>", dir.Lookup());
  EXPECT_EQ(out, "@n1 @n2 @n1 @n3 @n4 @n5 @U6 @U7 @n2");
  EXPECT_EQ(dir.asked, (std::vector<std::string>{"U1", "U2", "U3", "U4", "U5"}));
}

TEST(SlackTextTest, TimestampConversion) {
  struct Case {
    std::string ts;
    int64_t seconds;
    int32_t nanos;
  };
  // The digits after the dot are a decimal fraction, padded on the right to nine places: "5" is
  // 500000000 nanoseconds and "000100" is 100000. The whole part is strict and the fraction
  // lenient, so "1712345678.abc" parses but "abc.5" does not.
  const std::vector<Case> cases = {
      {"1712345678.5", 1712345678, 500000000},
      {"1712345678.000100", 1712345678, 100000},
      {"1712345678", 1712345678, 0},
      {"1712345678.", 1712345678, 0},
      {"1712345678.1234567891", 1712345678, 123456789},  // cut to nine digits
      {"1712345678.abc", 1712345678, 0},                 // a bad fraction counts as 0
      {"0.25", 0, 250000000},
      {"-1", -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ts);
    auto t = ParseSlackTS(c.ts);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->unix_seconds(), c.seconds);
    EXPECT_EQ(t->nanos(), c.nanos);
  }
  for (const std::string ts : {
           "abc.5", "", ".5", "17 12",
           "99999999999999999999.1",  // beyond 64 bits: a failure, not an overflow
           "9223372036854775807",     // fits 64 bits, but no calendar year holds it
           "253402300800",            // year 10000
       }) {
    EXPECT_FALSE(ParseSlackTS(ts).has_value()) << ts;
  }
}

TEST(SlackTextTest, TimestampIsInTheLocalZone) {
  const char* old = std::getenv("TZ");
  // The value is copied before setenv, which may invalidate the pointer from getenv. Afterwards
  // the pointer serves only to tell whether TZ was set.
  const std::string saved = old ? old : "";
  // POSIX zone strings count hours west of UTC as positive, so -5:30 means an offset of +05:30.
  // The angle brackets allow a sign and digits in the zone's name.
  setenv("TZ", "<+0530>-5:30", 1);
  tzset();
  auto t = ParseSlackTS("1712345678.5");
  // The zone is put back before any assertion, because a failing ASSERT leaves the test and later
  // tests would run in this zone. An unset TZ is unset again, since an empty one would not mean
  // the same.
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  ASSERT_TRUE(t.has_value());
  // 1712345678 is 19:34:38 UTC on 5 April, so adding 5:30 crosses midnight into 6 April. The half
  // second is printed as ".5", without trailing zeros.
  EXPECT_EQ(FormatRFC3339(*t), "2024-04-06T01:04:38.5+05:30");
}

}  // namespace
}  // namespace lh::previews
