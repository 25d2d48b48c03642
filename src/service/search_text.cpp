/*
 * Turns records into searchable text and handles the text side of a query. The Extract functions
 * walk a record's fields, node trees and JSON into a title and a body of newline-separated parts,
 * noting the byte at which each node's text begins. ParseQuery splits a query into terms folded
 * the same way as Fold does. MakeSnippet finds those terms in the body, or else the title, and
 * returns an excerpt with marked ranges; NodeAt maps its body offset back to a node id. The only
 * shared state is one cached locale.
 */
#include "service/search_text.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <string_view>
#include <utility>

namespace lh::service::search {
namespace {

// Stands in for a byte that can't be decoded, so damaged text still yields a code point and the
// walk moves on.
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text[i], advancing i; invalid bytes give U+FFFD and advance by one.
char32_t Decode(std::string_view text, size_t& i) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  char32_t cp = 0;
  // The smallest value that needs this length; anything below it is an overlong form and is
  // refused. C0 80 decodes to 0, which is below 0x80, so it gives U+FFFD.
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  if (i + len > text.size()) {
    ++i;
    return kReplacement;
  }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    // Only the lead byte is consumed, so a good character after a broken one survives: E2 82 41
    // gives U+FFFD, U+FFFD, 'A'.
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += len;
  return cp;
}

// Reverse of Decode; cp must be a valid code point. Its size picks one to four bytes: U+20AC gives
// E2 82 AC.
void Encode(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The C.UTF-8 locale, made once: towlower_l then knows every Unicode letter whatever the
// process's own locale is. Null when the C library has none (then only ASCII folds).
locale_t FoldLocale() {
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

// ASCII is handled before the locale is asked for, so it folds even when FoldLocale returns null.
char32_t FoldCp(char32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  locale_t loc = FoldLocale();
  if (loc == static_cast<locale_t>(0)) return cp;
  const auto lower = static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), loc));
  // One code point to one code point keeps positions; anything odd stays as it was.
  return lower == 0 ? cp : lower;
}

// Decides where ParseQuery ends a term and where MakeSnippet prefers to cut.
bool IsSpace(char32_t cp) {
  return cp == ' ' || cp == '\t' || cp == '\n' || cp == '\r' || cp == '\f' || cp == '\v' ||
         cp == 0xA0 || cp == 0x3000 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 ||
         cp == 0x2029;
}

std::u32string DecodeAll(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) out.push_back(Decode(text, i));
  return out;
}

// Keys whose values are no readable text: ids, types, links, colours, icons, times, marks.
bool SkippedKey(std::string_view key) {
  static constexpr std::string_view kSkipped[] = {
      "type", "id", "href", "url", "src", "icon", "color", "colour", "marks", "mimeType",
      "checked", "level", "language", "target", "rel", "width", "height", "contextType"};
  for (auto k : kSkipped) {
    if (key == k) return true;
  }
  // The size check lets a key that is just "Id" or "At" through, while "userId" and "createdAt"
  // are skipped. Case matters, so "format" is kept.
  if (key.size() > 2 && (key.ends_with("Id") || key.ends_with("ID") || key.ends_with("At") ||
                         key.ends_with("Url") || key.ends_with("URL"))) {
    return true;
  }
  return false;
}

bool ReadableLeaf(std::string_view s) {
  return !s.empty() && !s.starts_with("data:") && !s.starts_with("urn:");
}

// The newline keeps parts apart for searching: query terms hold no white space, so none can match
// across the end of one part and the start of the next.
void AppendPart(std::string_view part, std::string& out) {
  if (part.empty()) return;
  if (!out.empty()) out.push_back('\n');
  out.append(part);
}

// The spans of the SQLite column form: "offset\tid\n" lines.
void AppendSpansText(const Extracted& e, std::string& out) {
  for (const auto& [pos, id] : e.spans) {
    out += std::to_string(pos);
    out.push_back('\t');
    out += id;
    out.push_back('\n');
  }
}

// Code points from U+10000 up take a surrogate pair in UTF-16 and count twice. from and to index
// cps, with to excluded.
size_t Utf16Units(const std::u32string& cps, size_t from, size_t to) {
  size_t n = 0;
  for (size_t i = from; i < to; ++i) n += cps[i] >= 0x10000 ? 2 : 1;
  return n;
}

}  // namespace

// The byte length can change, since an invalid byte becomes the three bytes of U+FFFD, but each
// decoded code point yields exactly one. Byte offsets into the result therefore needn't fit the
// input.
std::string Fold(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {  // the common case, without decoding
      out.push_back(static_cast<char>((b >= 'A' && b <= 'Z') ? b + 32 : b));
      ++i;
      continue;
    }
    Encode(FoldCp(Decode(text, i)), out);
  }
  return out;
}

// Splits at white space, folds, drops repeats and puts the longest terms first: "ab Hello AB"
// gives "hello", "ab". An empty or blank query gives no terms.
SearchQuery ParseQuery(std::string_view text) {
  SearchQuery q;
  const std::u32string cps = DecodeAll(text);
  std::string term;
  auto flush = [&] {
    if (term.empty()) return;
    if (std::find(q.terms.begin(), q.terms.end(), term) == q.terms.end()) q.terms.push_back(term);
    term.clear();
  };
  for (char32_t cp : cps) {
    if (IsSpace(cp)) {
      flush();
    } else {
      Encode(FoldCp(cp), term);
    }
  }
  flush();
  std::stable_sort(q.terms.begin(), q.terms.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return q;
}

// A byte-wise search is enough because one UTF-8 character can't match inside another. Both sides
// must be folded the same way; an empty list of terms gives true.
bool ContainsAll(std::string_view folded, const std::vector<std::string>& terms) {
  for (const auto& t : terms) {
    if (folded.find(t) == std::string_view::npos) return false;
  }
  return true;
}

// Counts the bytes that aren't continuation bytes: "aé" is 61 C3 A9, so 2.
size_t CodePoints(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

void AppendJsonText(const Json& value, std::string& out) {
  // Iterative, so a deeply nested document cannot exhaust the stack.
  std::vector<const Json*> stack{&value};
  while (!stack.empty()) {
    const Json* v = stack.back();
    stack.pop_back();
    // Only strings yield text; numbers, booleans and null match no branch and are dropped.
    if (v->is_string()) {
      const auto& s = v->get_ref<const std::string&>();
      if (ReadableLeaf(s)) AppendPart(s, out);
    } else if (v->is_array()) {
      // Pushed in reverse because the stack pops the last one first; this keeps the array's order
      // in the text.
      for (auto it = v->rbegin(); it != v->rend(); ++it) stack.push_back(&*it);
    } else if (v->is_object()) {
      // Document order: text before nested content; other keys in key order.
      std::vector<const Json*> items;
      for (auto it = v->begin(); it != v->end(); ++it) {
        if (SkippedKey(it.key())) continue;
        items.push_back(&it.value());
      }
      for (auto it = items.rbegin(); it != items.rend(); ++it) stack.push_back(*it);
    }
  }
}

// Takes a field that may hold JSON or plain text. A bracket at the front only suggests JSON:
// "[draft] plan" fails to parse and is appended as it stands.
void AppendRawText(std::string_view raw, std::string& out) {
  if (raw.empty()) return;
  const char first = raw.front();
  if (first == '{' || first == '[') {
    Json parsed = Json::parse(raw, nullptr, false);
    if (!parsed.is_discarded()) {
      AppendJsonText(parsed, out);
      return;
    }
  }
  AppendPart(raw, out);
}

namespace {

void AppendBlock(const Json& content, const std::string& node_id, Extracted& out) {
  std::string text;
  AppendJsonText(content, text);
  if (text.empty()) return;
  if (!out.body.empty()) out.body.push_back('\n');
  // Recorded after the newline, so the span begins at the block's first byte: with "abc" in the
  // body, the newline makes four bytes and the new block starts at 4.
  out.spans.emplace_back(out.body.size(), node_id);
  out.body += text;
}

void AppendNodeTree(const domain::Node& n, Extracted& out, int depth) {
  if (n.content.get().is_object()) AppendBlock(n.content.get(), n.id, out);
  if (depth > 64) return;  // stored lists are flat; nesting this deep is damage
  for (const auto& c : n.children) AppendNodeTree(c, out, depth + 1);
}

// Counterpart of AppendNodeTree for parsed JSON, in the same order of parent before children, but
// with its own stack instead of recursion. Items that aren't objects are skipped.
void AppendNodesValue(const Json& nodes, Extracted& out) {
  if (!nodes.is_array()) return;
  std::vector<const Json*> stack;
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) stack.push_back(&*it);
  while (!stack.empty()) {
    const Json* n = stack.back();
    stack.pop_back();
    if (!n->is_object()) continue;
    auto id = n->find("id");
    auto content = n->find("content");
    if (content != n->end() && content->is_object()) {
      // A node without a string id still gets its text indexed, under an empty id.
      AppendBlock(*content, id != n->end() && id->is_string() ? id->get<std::string>() : "", out);
    }
    auto children = n->find("children");
    if (children != n->end() && children->is_array()) {
      for (auto it = children->rbegin(); it != children->rend(); ++it) stack.push_back(&*it);
    }
  }
}

void AppendText(std::string_view text, Extracted& out) { AppendPart(text, out.body); }

void AppendJson(const Json& value, Extracted& out) {
  std::string text;
  AppendJsonText(value, text);
  AppendPart(text, out.body);
}

void AppendRaw(std::string_view raw, Extracted& out) {
  std::string text;
  AppendRawText(raw, text);
  AppendPart(text, out.body);
}

}  // namespace

void AppendNodes(const std::vector<domain::Node>& nodes, Extracted& out) {
  for (const auto& n : nodes) AppendNodeTree(n, out, 0);
}

// Empty or unparsable input adds nothing; unlike AppendRawText there is no plain-text fallback.
void AppendNodesJson(std::string_view nodes_json, Extracted& out) {
  if (nodes_json.empty()) return;
  Json parsed = Json::parse(nodes_json, nullptr, false);
  if (!parsed.is_discarded()) AppendNodesValue(parsed, out);
}

Extracted ExtractProject(const domain::Project& p) {
  Extracted e;
  e.title = p.name;
  AppendNodes(p.nodes, e);
  return e;
}

Extracted ExtractWiki(const domain::WikiPage& p) {
  Extracted e;
  e.title = p.title;
  AppendNodes(p.nodes, e);
  return e;
}

Extracted ExtractMeeting(const domain::MeetingNote& m) {
  Extracted e;
  e.title = m.title;
  AppendNodes(m.nodes, e);
  return e;
}

Extracted ExtractTask(const domain::Task& t) {
  Extracted e;
  e.title = t.title;
  AppendNodes(t.nodes, e);
  AppendJson(t.attributes.get(), e);
  return e;
}

// ExtractColumns appends the same four fields in the same order; change both together, or the two
// bodies and their offsets will differ.
Extracted ExtractTopic(const domain::Topic& t) {
  Extracted e;
  e.title = t.name;
  AppendText(t.description, e);
  AppendRaw(t.description_nodes, e);
  AppendNodes(t.nodes, e);
  AppendText(t.resolution, e);
  return e;
}

Extracted ExtractThread(const domain::Thread& t) { Extracted e;
  e.title = t.name;
  return e; }

Extracted ExtractMessage(const domain::Message& m) {
  Extracted e;
  AppendRaw(m.body, e);
  return e;
}

std::string ActorTitle(std::string_view name, std::string_view last_name) {
  std::string title(name);
  if (!last_name.empty()) {
    title.push_back(' ');
    title.append(last_name);
  }
  return title;
}

Extracted ExtractActor(const domain::Actor& a) {
  Extracted e;
  e.title = ActorTitle(a.name, a.last_name);
  AppendJson(a.attributes.get(), e);
  return e;
}

Extracted ExtractDeadline(const domain::Deadline& d) {
  Extracted e;
  e.title = d.name;
  AppendText(d.description, e);
  return e;
}

Extracted ExtractReminder(const domain::Reminder& r) { Extracted e;
  e.title = r.message;
  return e; }

// Builds only the body and spans; the title stays unset. What cols means depends on the kind: a
// topic expects description, description nodes, nodes and resolution. Kinds without a branch give
// an empty body, and a column not supplied reads as empty.
Extracted ExtractColumns(std::string_view kind, const std::vector<std::string_view>& cols) {
  auto col = [&](size_t i) { return i < cols.size() ? cols[i] : std::string_view(); };
  Extracted e;
  if (kind == kSearchProject || kind == kSearchWiki || kind == kSearchMeeting) {
    AppendNodesJson(col(0), e);
  } else if (kind == kSearchTask) {
    AppendNodesJson(col(0), e);
    AppendRaw(col(1), e);
  } else if (kind == kSearchTopic) {
    AppendText(col(0), e);
    AppendRaw(col(1), e);
    AppendNodesJson(col(2), e);
    AppendText(col(3), e);
  } else if (kind == kSearchMessage || kind == kSearchActor) {
    AppendRaw(col(0), e);
  } else if (kind == kSearchDeadline) {
    AppendText(col(0), e);
  }
  return e;
}

std::string SpansText(const Extracted& e) {
  std::string out;
  AppendSpansText(e, out);
  return out;
}

// Reads back what SpansText wrote: lines with offset 0 and id n1, then 12 and n2, give (0, n1) and
// (12, n2). A line without a tab is skipped.
std::vector<std::pair<size_t, std::string>> ParseSpans(std::string_view text) {
  std::vector<std::pair<size_t, std::string>> out;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    size_t pos = 0;
    for (char c : line.substr(0, tab)) {
      if (c < '0' || c > '9') break;
      pos = pos * 10 + static_cast<size_t>(c - '0');
    }
    out.emplace_back(pos, std::string(line.substr(tab + 1)));
  }
  return out;
}

// spans must be sorted by offset, as extraction produces them. upper_bound finds the first span
// past pos and the one before it holds pos: with starts 0 and 12, 5 gives the first and 12 the
// second.
std::string NodeAt(const std::vector<std::pair<size_t, std::string>>& spans, size_t pos) {
  if (pos == std::string::npos) return {};
  auto it = std::upper_bound(
      spans.begin(), spans.end(), pos,
      [](size_t p, const std::pair<size_t, std::string>& s) { return p < s.first; });
  if (it == spans.begin()) return {};
  return std::prev(it)->second;
}

// terms must already be folded, as ParseQuery returns them; they are only decoded here. The window
// and the marks are worked out in code points and turned into UTF-16 units at the end.
Snippet MakeSnippet(std::string_view title, std::string_view body,
                    const std::vector<std::string>& terms) {
  std::vector<std::u32string> folded_terms;
  for (const auto& t : terms) {
    std::u32string ft = DecodeAll(t);
    if (!ft.empty()) folded_terms.push_back(std::move(ft));
  }
  // Folding one code point to one keeps the folded copy as long as cps, so an index found in one
  // is valid in the other.
  auto fold_all = [](const std::u32string& cps) {
    std::u32string f(cps);
    for (auto& c : f) c = FoldCp(c);
    return f;
  };
  auto first_match = [&](const std::u32string& folded) {
    size_t best = std::u32string::npos;
    for (const auto& t : folded_terms) best = std::min(best, folded.find(t));
    return best;
  };

  Snippet out;
  std::u32string cps = DecodeAll(body);
  std::u32string folded = fold_all(cps);
  size_t hit = first_match(folded);
  size_t start = 0;
  // No term occurs in the body, so the excerpt shows the title from its start and body_match_pos
  // keeps its default.
  if (hit == std::u32string::npos) {
    cps = DecodeAll(title);
    folded = fold_all(cps);
  } else {
    // Byte offset of the hit in the body, for tracing it to its block.
    size_t bytes = 0;
    for (size_t i = 0; i < hit; ++i) {
      const char32_t c = cps[i];
      bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
    out.body_match_pos = bytes;
    constexpr size_t kLead = 30;
    if (hit > kLead) {
      // With a hit at 100 the cut falls at 70; a space at 75 moves it to 76.
      start = hit - kLead;
      // Start at a word when one begins shortly after the cut.
      for (size_t i = start; i < hit && i < start + 15; ++i) {
        if (IsSpace(cps[i])) {
          start = i + 1;
          break;
        }
      }
    }
  }
  size_t end = std::min(cps.size(), start + kSnippetChars);
  if (end < cps.size()) {
    // Looks back over the last 15 code points for a space and ends before it; a longer word is cut
    // at the limit.
    for (size_t i = end; i > start + kSnippetChars - 15 && i > start; --i) {
      if (IsSpace(cps[i - 1])) {
        end = i - 1;
        break;
      }
    }
  }
  // Marked ranges in code points of the window, then merged.
  std::vector<std::pair<size_t, size_t>> ranges;
  for (const auto& t : folded_terms) {
    for (size_t p = folded.find(t, start); p != std::u32string::npos && p + t.size() <= end;
         p = folded.find(t, p + t.size())) {
      ranges.emplace_back(p, p + t.size());
    }
  }
  std::sort(ranges.begin(), ranges.end());
  std::vector<std::pair<size_t, size_t>> merged;
  for (const auto& r : ranges) {
    // Overlapping and touching ranges become one: the terms "search" and "arch" in the word
    // "search" give (0, 6) and (2, 6), merged to (0, 6).
    if (!merged.empty() && r.first <= merged.back().second) {
      merged.back().second = std::max(merged.back().second, r.second);
    } else {
      merged.push_back(r);
    }
  }
  const bool cut_front = start > 0;
  const bool cut_back = end < cps.size();
  std::string text;
  if (cut_front) text += "\u2026";
  for (size_t i = start; i < end; ++i) {
    const char32_t c = cps[i];
    // Line breaks and tabs are replaced one for one, so the ranges keep their positions.
    Encode(c == '\n' || c == '\r' || c == '\t' ? U' ' : c, text);
  }
  if (cut_back) text += "\u2026";
  const int64_t lead = cut_front ? 1 : 0;  // "…" is one UTF-16 unit
  for (const auto& [a, b] : merged) {
    // Counted from the excerpt's start: after an emoji and a space, a match begins at code point 2
    // but at UTF-16 unit 3.
    out.matches.push_back(
        SearchMatch{.start = lead + static_cast<int64_t>(Utf16Units(cps, start, a)),
                    .length = static_cast<int64_t>(Utf16Units(cps, a, b))});
  }
  out.text = std::move(text);
  return out;
}

}  // namespace lh::service::search
