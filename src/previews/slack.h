// Slack message previews: a link to a message in a workspace becomes its author, avatar, readable
// text, channel name, time and reply flag, read through the Slack Web API with the user's token.
//
// A preview makes its requests one after another: the message (conversations.history, or
// conversations.replies for a thread reply), the author (users.info, when the message has a user
// id), the channel (conversations.info) and at most five mentioned users (users.info). Each
// request has 10 s; the whole preview has 30 s, after which the remaining requests are not sent.
// Only the message request can fail the preview; the others only lower its quality (fallback
// author, empty channel, raw user id).
//
// The token travels only in the Authorization header, to the Web API base address; it never
// appears in an error text or a log line. The patterns are compiled once and only read, so every
// operation here is safe to call from several threads at once.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/context.h"
#include "common/error.h"
#include "common/json.h"
#include "common/time.h"
#include "previews/endpoints.h"

namespace lh::previews {

// SlackAPI.FetchPreview's result.
struct SlackPreview {
  std::string author;
  std::string author_avatar;  // left out when empty
  std::string text;
  std::string channel;  // left out when empty; without "#"
  Time timestamp;       // local zone; the zero time when the message's ts did not convert
  std::string url;      // the link as given
  bool is_reply = false;

  static constexpr std::string_view kTsName = "SlackPreview";
  static constexpr std::string_view kTsFields =
      "{ author: string; authorAvatar?: string; text: string; channel?: string; "
      "timestamp: string; url: string; isReply: boolean }";
};
// {"author", "authorAvatar"?, "text", "channel"?, "timestamp" (RFC 3339), "url", "isReply"}.
OrderedJson ToJson(const SlackPreview& preview);

struct SlackLink {
  std::string channel_id;
  std::string message_ts;  // "1712345678.123456" from "p1712345678123456"
  std::string thread_ts;   // "" when the link has no thread_ts parameter
};
// Recognises "http(s)://<workspace>.slack.com/archives/<CHANNEL>/p<digits>..." (anchored at the
// start; anything may follow the digits). A digit run longer than six gets a "." before its last
// six digits. The thread_ts parameter is searched anywhere in the link. nullopt: not a message
// link.
std::optional<SlackLink> DetectSlackLink(std::string_view url);

// The user-facing message for an envelope's error code.
std::string FriendlySlackError(std::string_view code);

// Looks up a user's display name; nullopt when the lookup failed (the name may be empty).
using UserNameLookup = std::function<std::optional<std::string>(const std::string& user_id)>;

// Makes Slack's markup readable, in this order: channel links "<#C1|name>" -> "#name"; special
// mentions "<!here>" -> "@here"; user mentions "<@U1>" -> "@" + the looked-up name (only the first
// five distinct ids are looked up, one lookup each; failed or skipped ones keep the id); labelled
// links "<url|label>" -> label; bare links "<url>" -> url; then "&amp;", "&lt;", "&gt;" decoded in
// one left-to-right pass (a decoded character is not looked at again).
std::string NormalizeSlackText(std::string_view text, const UserNameLookup& lookup);

// A message ts ("1712345678.5") as an instant in the local zone: whole seconds before the first
// ".", then up to nine fraction digits (padded with "0" on the right; a fraction that does not
// read counts as 0). kParse when the seconds do not read or lie outside the years 1 to 9999.
Result<Time> ParseSlackTS(std::string_view ts);

inline constexpr std::chrono::milliseconds kSlackRequestLimit{10000};
inline constexpr std::chrono::milliseconds kSlackPreviewBudget{30000};

class SlackClient {
 public:
  explicit SlackClient(Endpoints endpoints = {}) : endpoints_(std::move(endpoints)) {}

  // The preview of a message link with the given token. Errors (their messages reach the page):
  // "not a recognized Slack message link", "Slack token not configured — add it in Settings",
  // "Slack rate-limited the request — try again shortly", "Slack API returned status %d", the
  // friendly envelope messages, "parse Slack response: %w", "parse Slack history response: %w",
  // "parse Slack replies response: %w", "message not found", "message not found in thread", and
  // transport failures and time-outs of the message request as HttpGet reports them.
  Result<SlackPreview> FetchPreview(const Context& ctx, const std::string& token,
                                    const std::string& url) const;

  // Tests shorten the limits to see them work.
  void SetLimitsForTesting(std::chrono::milliseconds per_request,
                           std::chrono::milliseconds budget) {
    request_limit_ = per_request;
    budget_ = budget;
  }

 private:
  Endpoints endpoints_;
  std::chrono::milliseconds request_limit_ = kSlackRequestLimit;
  std::chrono::milliseconds budget_ = kSlackPreviewBudget;
};

// SlackAPI.FetchPreview: reads the settings file afresh (its read or parse error is returned) and
// previews the link with its slackToken, under a context that is never cancelled.
Result<SlackPreview> FetchSlackPreviewWithSettings(const SlackClient& client,
                                                   const std::string& url);

}  // namespace lh::previews
