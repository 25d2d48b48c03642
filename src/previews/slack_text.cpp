// Link detection, text normalisation and timestamp conversion for Slack previews: the parts that
// need no network.
#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <string>
#include <vector>

#include "previews/slack.h"

namespace lh::previews {

namespace {

// Compiled once, on first use (thread-safe static initialisation), and only read afterwards.
struct SlackPatterns {
  // The domain is quoted so that its dots match literally, and the slash after it ends the host
  // name. The digits stop at the first other character, so a query may follow.
  RE2 message_link{std::string("^https?://[A-Za-z0-9-]+\\.") + RE2::QuoteMeta(kSlackWebDomain) +
                   "/archives/([A-Z0-9]+)/p(\\d+)"};
  // The leading "?" or "&" keeps a parameter such as "old_thread_ts" from matching.
  RE2 thread_param{"[?&]thread_ts=([\\d.]+)"};
  RE2 user_mention{"<@([A-Z0-9]+)>"};
  // The "|" is required. A plain "<#C1>" is left for bare_link, which turns it into "#C1".
  RE2 channel_link{"<#([A-Z0-9]+)\\|([^>]*)>"};
  RE2 special_mention{"<!(here|channel|everyone)>"};
  // Also matches channel links, so it must run after channel_link; otherwise "<#C1|general>" would
  // lose its "#".
  RE2 labelled_link{"<([^|>]+)\\|([^>]+)>"};
  // Also matches "<@U1>" and "<!here>", so it has to run after both mention patterns.
  RE2 bare_link{"<([^>|]+)>"};
};

const SlackPatterns& Patterns() {
  static const SlackPatterns patterns;
  return patterns;
}

// Bounds the extra requests one message can cause, however many people it mentions.
inline constexpr size_t kMaxMentionLookups = 5;

// Every leftmost, non-overlapping match of `re` in `text` replaced by `replace(groups)`, where
// groups[0] is the whole match (the semantics of a global replace with a function).
template <typename Fn>
std::string ReplaceAll(std::string_view text, const RE2& re, Fn replace) {
  // One slot more than the capturing groups, because RE2 puts the whole match in slot 0.
  const int n = re.NumberOfCapturingGroups() + 1;
  std::vector<re2::StringPiece> groups(n);
  std::string out;
  size_t pos = 0;
  while (pos <= text.size() &&
         re.Match(text, pos, text.size(), RE2::UNANCHORED, groups.data(), n)) {
    // The groups point into text itself, so a pointer difference gives the offset. In "hi <@U1>!"
    // the match has start 3 and end 8; "hi " is copied first and the search resumes at "!".
    const size_t start = static_cast<size_t>(groups[0].data() - text.data());
    const size_t end = start + groups[0].size();
    out.append(text.substr(pos, start - pos));
    out += replace(groups);
    if (end == start) {  // none of the patterns matches empty text, but never loop forever
      if (start < text.size()) out += text[start];
      pos = start + 1;
    } else {
      pos = end;
    }
  }
  if (pos < text.size()) out.append(text.substr(pos));
  return out;
}

std::string Str(const re2::StringPiece& piece) { return std::string(piece.data(), piece.size()); }

// "&amp;", "&lt;", "&gt;" in one left-to-right pass.
std::string DecodeEntities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '&') {
      const std::string_view rest = text.substr(i);
      if (rest.starts_with("&amp;")) {
        out += '&';
        i += 5;
        continue;
      }
      if (rest.starts_with("&lt;")) {
        out += '<';
        i += 4;
        continue;
      }
      if (rest.starts_with("&gt;")) {
        out += '>';
        i += 4;
        continue;
      }
    }
    // Ordinary characters land here, as does an "&" that starts none of the three entities.
    out += text[i++];
  }
  return out;
}

// A decimal integer with an optional sign, the whole text and nothing else.
template <typename Int>
bool ReadInt(std::string_view text, Int* out) {
  bool negative = false;
  // The sign is taken off by hand because std::from_chars doesn't accept a leading "+".
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  Int value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Rejects overflow, reported through ec, and leftovers such as the "a" in "12a". *out is
  // untouched on failure.
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  *out = negative ? -value : value;
  return true;
}

// Seconds of 0001-01-01T00:00:00Z and 9999-12-31T23:59:59Z: the range a time can be written in.
inline constexpr int64_t kMinUnixSeconds = -62135596800;
inline constexpr int64_t kMaxUnixSeconds = 253402300799;

}  // namespace

std::optional<SlackLink> DetectSlackLink(std::string_view url) {
  const auto& p = Patterns();
  std::string channel, digits;
  if (!RE2::PartialMatch(url, p.message_link, &channel, &digits)) return std::nullopt;
  SlackLink link;
  link.channel_id = std::move(channel);
  if (digits.size() > 6) {
    // "1712345678123456" has 16 digits, so it splits after the tenth into "1712345678.123456".
    link.message_ts = digits.substr(0, digits.size() - 6) + "." + digits.substr(digits.size() - 6);
  } else {
    link.message_ts = std::move(digits);
  }
  std::string thread;
  // Without the parameter thread_ts stays empty, which FetchPreview takes as not being a reply.
  if (RE2::PartialMatch(url, p.thread_param, &thread)) link.thread_ts = std::move(thread);
  return link;
}

std::string FriendlySlackError(std::string_view code) {
  if (code == "not_authed" || code == "invalid_auth" || code == "token_expired" ||
      code == "token_revoked") {
    return "authentication failed — check your Slack token in Settings";
  }
  if (code == "missing_scope") {
    return "the Slack token is missing a required scope (channels:history, groups:history, "
           "im:history, mpim:history, users:read)";
  }
  if (code == "not_in_channel" || code == "channel_not_found") {
    return "the Slack token's account doesn't have access to that channel";
  }
  // An unlisted code is passed on as it came, so the user can still look it up.
  return "Slack API error: " + std::string(code);
}

// The order of the steps matters because the later link patterns also match the earlier markup.
// Each pass builds a new string and assigns it afterwards, so the views into out stay valid while
// matching.
std::string NormalizeSlackText(std::string_view text, const UserNameLookup& lookup) {
  const auto& p = Patterns();
  using Groups = std::vector<re2::StringPiece>;
  std::string out =
      ReplaceAll(text, p.channel_link, [](const Groups& g) { return "#" + Str(g[2]); });
  out = ReplaceAll(out, p.special_mention, [](const Groups& g) { return "@" + Str(g[1]); });

  // Distinct mentioned ids in order of first appearance; only the first few are looked up.
  std::vector<std::string> ids;
  {
    // FindAndConsume moves this view past each match and leaves out unchanged for the replacement
    // below.
    re2::StringPiece input(out);
    std::string id;
    while (RE2::FindAndConsume(&input, p.user_mention, &id)) {
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
  }
  std::map<std::string, std::string> names;
  // Failed lookups count towards the limit too. With seven distinct ids, the sixth and seventh
  // keep their ids in the text.
  for (size_t i = 0; i < ids.size() && i < kMaxMentionLookups; ++i) {
    if (auto name = lookup(ids[i])) names[ids[i]] = std::move(*name);
  }
  // An id mentioned several times gets the same name each time from the one lookup. Inserted names
  // go through the link and entity steps below as well.
  out = ReplaceAll(out, p.user_mention, [&names](const Groups& g) {
    const std::string id = Str(g[1]);
    auto it = names.find(id);
    return "@" + (it != names.end() ? it->second : id);
  });

  out = ReplaceAll(out, p.labelled_link, [](const Groups& g) { return Str(g[2]); });
  out = ReplaceAll(out, p.bare_link, [](const Groups& g) { return Str(g[1]); });
  // Decoding comes last so that escaped text isn't mistaken for markup: "&lt;b&gt;" ends as "<b>",
  // whereas decoding earlier would let bare_link reduce it to "b".
  return DecodeEntities(out);
}

Result<Time> ParseSlackTS(std::string_view ts) {
  const size_t dot = ts.find('.');
  // With no dot, npos makes this the whole text, and the nanoseconds stay 0.
  const std::string_view whole = ts.substr(0, dot);
  int64_t seconds = 0;
  if (!ReadInt(whole, &seconds)) {
    return Fail(ErrorCode::kParse, "invalid Slack timestamp seconds");
  }
  if (seconds < kMinUnixSeconds || seconds > kMaxUnixSeconds) {
    return Fail(ErrorCode::kParse, "Slack timestamp out of range");
  }
  int64_t nanos = 0;
  if (dot != std::string_view::npos) {
    std::string fraction(ts.substr(dot + 1));
    // Padding on the right keeps the place value: "5" becomes "500000000", half a second, and
    // "123456" becomes "123456000". Digits past the ninth are cut off, not rounded.
    if (fraction.size() < 9) fraction.append(9 - fraction.size(), '0');
    fraction.resize(9);
    if (!ReadInt(std::string_view(fraction), &nanos)) nanos = 0;
  }
  return Time::FromUnix(seconds).AddNanos(nanos).Local();
}

}  // namespace lh::previews
