// The Slack Web API side of message previews.
#include "previews/slack.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "previews/http.h"
#include "previews/response.h"
#include "settings/settings.h"

namespace lh::previews {

namespace {

using Clock = std::chrono::steady_clock;
using Params = std::map<std::string, std::string>;  // a map: keys come out in ascending order

// Text pulled from one element of "messages". ResolveAuthor picks the author from user, username
// and bot_name, in that order. FetchMessage compares ts as a string with the link's message_ts, so
// it is kept exactly as received.
struct SlackMessage {
  std::string user;
  std::string text;
  std::string ts;
  std::string username;
  std::string bot_name;  // bot_profile.name
};

// Has the signature that Reader's List calls for each element. The path becomes the prefix of the
// key names, so an error points at the failing element and field; the first failing field ends the
// read.
Status ReadMessage(const Json& value, SlackMessage* m, const std::string& path) {
  LH_RETURN_IF_ERROR(Reader::Check(value, path));
  Reader r(value, path + ".");
  LH_RETURN_IF_ERROR(r.Text("user", &m->user));
  LH_RETURN_IF_ERROR(r.Text("text", &m->text));
  LH_RETURN_IF_ERROR(r.Text("ts", &m->ts));
  LH_RETURN_IF_ERROR(r.Text("username", &m->username));
  return ReadObject(r, "bot_profile",
                    [m](const Reader& bot) { return bot.Text("name", &m->bot_name); });
}

// One unreadable element fails the whole list. An empty list is a success here, and FetchMessage
// turns it into kNotFound.
Result<std::vector<SlackMessage>> ReadHistory(const Json& body) {
  std::vector<SlackMessage> messages;
  LH_RETURN_IF_ERROR(Reader(body).List("messages", &messages, &ReadMessage));
  return messages;
}

struct SlackUser {
  std::string name;
  std::string real_name;
  std::string display_name;       // profile.display_name
  std::string profile_real_name;  // profile.real_name
  std::string image_72;           // profile.image_72

  // The first non-empty name wins: with an empty display_name and a profile_real_name of "Ana",
  // the result is "Ana" even if real_name and name are set. With all four empty the result is "".
  std::string DisplayName() const {
    // The loop goes over pointers, so just the chosen string is copied.
    for (const std::string* s : {&display_name, &profile_real_name, &real_name, &name}) {
      if (!s->empty()) return *s;
    }
    return "";
  }
};

// Both lambdas fill the same local record by reference, and an error in "profile" travels out
// through the "user" read. When "user" or "profile" is missing, its fields stay empty and the read
// still succeeds.
Result<SlackUser> ReadUserInfo(const Json& body) {
  SlackUser u;
  LH_RETURN_IF_ERROR(ReadObject(Reader(body), "user", [&u](const Reader& user) -> Status {
    LH_RETURN_IF_ERROR(user.Text("name", &u.name));
    LH_RETURN_IF_ERROR(user.Text("real_name", &u.real_name));
    return ReadObject(user, "profile", [&u](const Reader& profile) -> Status {
      LH_RETURN_IF_ERROR(profile.Text("display_name", &u.display_name));
      LH_RETURN_IF_ERROR(profile.Text("real_name", &u.profile_real_name));
      return profile.Text("image_72", &u.image_72);
    });
  }));
  return u;
}

// One preview's requests: the token, the base address and what is left of the time budget.
class Session {
 public:
  // The context, token and endpoints are held by reference and must outlive the session. The
  // deadline is fixed here, so the budget starts running at construction and not at the first
  // request.
  Session(const Context& ctx, const std::string& token, const Endpoints& endpoints,
          std::chrono::milliseconds request_limit, std::chrono::milliseconds budget)
      : ctx_(ctx),
        token_(token),
        endpoints_(endpoints),
        request_limit_(request_limit),
        budget_(budget),
        deadline_(Clock::now() + budget) {}

  // bearerGet: GET <base><method>?<params>, with the token as a bearer credential. Returns the
  // envelope-checked body.
  Result<Json> Call(const std::string& method, const Params& params) const {
    // libcurl counts its time limit in whole milliseconds from its own start, so a request cut
    // short by the rest of the budget can end a little before our deadline: when such a request
    // times out, the budget is spent, whatever our clock says.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now());
    // The remainder is rounded up, so 0.4 ms left still counts as 1 ms and the request is sent.
    // Once spent_ is set, later calls end here without touching the network.
    if (spent_ || left.count() <= 0) {
      return Fail(ErrorCode::kHttp, "Slack preview took longer than " +
                                        std::to_string(budget_.count() / 1000) + " s");
    }
    // The method is appended with no separator, so the base address has to bring its own trailing
    // slash.
    std::string url = endpoints_.slack_api_base + method;
    // The first parameter follows "?" and later ones "&": channel C1 and limit 1 give
    // "?channel=C1&limit=1". Keys and values are both escaped, so an "&" inside a value can't
    // start a new parameter.
    char sep = '?';
    for (const auto& [key, value] : params) {
      url += sep + QueryEscape(key) + "=" + QueryEscape(value);
      sep = '&';
    }
    // The smaller limit applies. With a 10 s request limit and a 30 s budget, a request starting
    // after 27 s gets 3 s.
    HttpRequest request{
        .url = std::move(url),
        .headers = {{"Authorization", "Bearer " + token_}, {"Accept", "application/json"}},
        .timeout = std::min(request_limit_, left)};
    bool timed_out = false;
    auto got = HttpGet(ctx_, request, &timed_out);
    if (!got) {
      // A time-out at the full request limit leaves the budget open, and later requests may still
      // run. One whose limit was the shorter remainder marks the budget as spent.
      if (timed_out && left < request_limit_) spent_ = true;
      return Fail(std::move(got.error()));
    }
    HttpResponse response = std::move(*got);
    // Tested before the general status check, which would also catch 429 and hide the advice to
    // try again.
    if (response.status == 429) {
      return Fail(ErrorCode::kHttp, "Slack rate-limited the request — try again shortly");
    }
    if (response.status >= 300) {
      return Fail(ErrorCode::kHttp, "Slack API returned status " + std::to_string(response.status));
    }
    // A 2xx status doesn't settle the outcome, because Slack reports failures in the body through
    // "ok" and "error".
    auto body = ParseObjectBody(response.body);
    bool ok = false;
    std::string code;
    // A parse failure is carried into envelope, so both kinds of error get the same prefix below.
    // The next line reads the body again just when envelope holds no error, which keeps it from
    // dereferencing a failed result.
    Status envelope = body ? Reader(*body).Bool("ok", &ok) : Status(std::unexpected(body.error()));
    if (envelope) envelope = Reader(*body).Text("error", &code);
    if (!envelope) return Fail(envelope.error().Wrap("parse Slack response"));
    // ok starts as false, so a body that doesn't set it to true is treated as a failure.
    if (!ok) return Fail(ErrorCode::kHttp, FriendlySlackError(code));
    return std::move(*body);
  }

  // fetchUser; nullopt-like failure when the call or the parse fails.
  Result<SlackUser> User(const std::string& user_id) const {
    // A failed call returns with its own error text; the prefix below is for a profile that can't
    // be read. Results aren't cached, so asking for the same id twice sends two requests.
    LH_ASSIGN_OR_RETURN(Json body, Call("users.info", {{"user", user_id}}));
    auto user = ReadUserInfo(body);
    if (!user) return Fail(user.error().Wrap("parse Slack user response"));
    return user;
  }

 private:
  const Context& ctx_;
  const std::string& token_;
  const Endpoints& endpoints_;
  std::chrono::milliseconds request_limit_;
  std::chrono::milliseconds budget_;
  Clock::time_point deadline_;
  mutable bool spent_ = false;  // one preview's requests run one after another on one thread
};

// Setting latest and oldest to the same ts, with inclusive on, narrows the range to the one linked
// message. A reply needs conversations.replies with its thread's ts, since the channel history
// doesn't list ordinary thread replies.
Result<SlackMessage> FetchMessage(const Session& s, const SlackLink& link, bool reply) {
  if (reply) {
    LH_ASSIGN_OR_RETURN(Json body, s.Call("conversations.replies", {{"channel", link.channel_id},
                                                                    {"ts", link.thread_ts},
                                                                    {"latest", link.message_ts},
                                                                    {"oldest", link.message_ts},
                                                                    {"inclusive", "true"},
                                                                    {"limit", "1"}}));
    auto messages = ReadHistory(body);
    if (!messages) return Fail(messages.error().Wrap("parse Slack replies response"));
    // The list can hold the thread's parent as well as the reply, so position proves nothing. For
    // a parent 1712345000.000100 followed by the reply 1712345678.123456, a link to the latter
    // picks the second element.
    for (auto& m : *messages) {
      if (m.ts == link.message_ts) return std::move(m);
    }
    // Must come before front(), which is undefined on an empty vector.
    if (messages->empty()) return Fail(ErrorCode::kNotFound, "message not found in thread");
    return std::move(messages->front());  // the thread's parent
  }
  LH_ASSIGN_OR_RETURN(Json body, s.Call("conversations.history", {{"channel", link.channel_id},
                                                                  {"latest", link.message_ts},
                                                                  {"oldest", link.message_ts},
                                                                  {"inclusive", "true"},
                                                                  {"limit", "1"}}));
  auto messages = ReadHistory(body);
  if (!messages) return Fail(messages.error().Wrap("parse Slack history response"));
  if (messages->empty()) return Fail(ErrorCode::kNotFound, "message not found");
  return std::move(messages->front());
}

// Has no error result: a failed user lookup falls through to the names carried by the message
// itself, and the avatar then stays empty.
void ResolveAuthor(const Session& s, const SlackMessage& m, SlackPreview* out) {
  if (!m.user.empty()) {
    if (auto user = s.User(m.user)) {
      out->author = user->DisplayName();
      out->author_avatar = user->image_72;
      return;
    }
  }
  out->author = !m.username.empty() ? m.username : !m.bot_name.empty() ? m.bot_name : "Unknown";
}

// Any failure gives "", which makes ToJson leave the channel out.
std::string ResolveChannelName(const Session& s, const std::string& channel_id) {
  auto body = s.Call("conversations.info", {{"channel", channel_id}});
  if (!body) return "";
  std::string name;
  auto read = ReadObject(Reader(*body), "channel",
                         [&name](const Reader& channel) { return channel.Text("name", &name); });
  return read ? name : "";
}

}  // namespace

// author and text are written even when empty, while an empty avatar or channel drops its key,
// matching the optional fields in kTsFields.
OrderedJson ToJson(const SlackPreview& p) {
  OrderedJson j = OrderedJson::object();
  j["author"] = p.author;
  if (!p.author_avatar.empty()) j["authorAvatar"] = p.author_avatar;
  j["text"] = p.text;
  if (!p.channel.empty()) j["channel"] = p.channel;
  j["timestamp"] = FormatRFC3339(p.timestamp);
  j["url"] = p.url;
  j["isReply"] = p.is_reply;
  return j;
}

// The link and the token are checked before the session exists, so neither error costs a request.
// The message comes first because its user id and text drive the lookups that follow.
Result<SlackPreview> SlackClient::FetchPreview(const Context& ctx, const std::string& token,
                                               const std::string& url) const {
  auto link = DetectSlackLink(url);
  if (!link) return Fail(ErrorCode::kInvalid, "not a recognized Slack message link");
  if (token.empty()) {
    return Fail(ErrorCode::kInvalid, "Slack token not configured — add it in Settings");
  }
  // A link whose thread_ts equals its message_ts points at the thread's parent, which is an
  // ordinary channel message and is read from the history.
  const bool reply = !link->thread_ts.empty() && link->thread_ts != link->message_ts;
  // The author, channel and mention lookups share this session, so when time runs short the
  // mentions, coming last, are the first to go without.
  const Session session(ctx, token, endpoints_, request_limit_, budget_);
  LH_ASSIGN_OR_RETURN(SlackMessage message, FetchMessage(session, *link, reply));

  SlackPreview preview;
  ResolveAuthor(session, message, &preview);
  preview.channel = ResolveChannelName(session, link->channel_id);
  // The lambda borrows the session, which is fine because the lookups happen during this call. A
  // nullopt keeps the raw id in the text.
  preview.text = NormalizeSlackText(
      message.text, [&session](const std::string& id) -> std::optional<std::string> {
        auto user = session.User(id);
        if (!user) return std::nullopt;
        return user->DisplayName();
      });
  if (auto t = ParseSlackTS(message.ts)) preview.timestamp = *t;
  preview.url = url;
  preview.is_reply = reply;
  return preview;
}

Result<SlackPreview> FetchSlackPreviewWithSettings(const SlackClient& client,
                                                   const std::string& url) {
  // The token is borrowed from this local config, which lives until FetchPreview has returned.
  LH_ASSIGN_OR_RETURN(settings::Config config, settings::Load());
  return client.FetchPreview(Context::background(), config.slack_token, url);
}

}  // namespace lh::previews
