// The text side of search, shared by both indexes: folding, query terms, the searchable text of
// each record kind, and snippets with their marked ranges.
//
// Folding lower-cases each code point on its own (towlower in the C.UTF-8 locale), so a folded
// text has exactly as many code points as the original and positions carry over. Invalid UTF-8
// bytes fold to U+FFFD.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.h"
#include "domain/records.h"
#include "service/search_index.h"

namespace lh::service::search {

// The folded text, UTF-8.
std::string Fold(std::string_view text);

// Splits text at white space into folded terms, drops repeats, longest first. Empty for text of
// only white space.
SearchQuery ParseQuery(std::string_view text);

// True when every term occurs in the folded text.
bool ContainsAll(std::string_view folded, const std::vector<std::string>& terms);

// The number of code points of UTF-8 text.
size_t CodePoints(std::string_view text);

// A record's searchable text: the title and the body. The body joins the text of its parts with
// "\n"; spans name the block each part of the body came from ({byte offset where the block's text
// starts, node id}, ascending), so a match can be traced to its block.
struct Extracted {
  std::string title;
  std::string body;
  std::vector<std::pair<size_t, std::string>> spans;
};

// The text of one JSON value: every text leaf of a rich-text document or block content in order
// (mentions give their label or title), skipping keys that hold ids, types, links, colours,
// icons or times. Plain text that is not JSON (older message bodies) is returned as it is when
// given as text through RawText.
void AppendJsonText(const Json& value, std::string& out);
// JSON text parsed and walked as AppendJsonText; text that is not a JSON object or array is
// appended unchanged.
void AppendRawText(std::string_view raw, std::string& out);

// Appends the blocks' text to the body, recording one span per block that has text; children
// (when the list is nested) follow their parent.
void AppendNodes(const std::vector<domain::Node>& nodes, Extracted& out);
// The same for a node list stored as JSON text (the SQLite nodes column).
void AppendNodesJson(std::string_view nodes_json, Extracted& out);

Extracted ExtractProject(const domain::Project& p);
Extracted ExtractWiki(const domain::WikiPage& p);
Extracted ExtractMeeting(const domain::MeetingNote& m);
Extracted ExtractTask(const domain::Task& t);
Extracted ExtractTopic(const domain::Topic& t);
Extracted ExtractThread(const domain::Thread& t);
Extracted ExtractMessage(const domain::Message& m);
Extracted ExtractActor(const domain::Actor& a);
Extracted ExtractDeadline(const domain::Deadline& d);
Extracted ExtractReminder(const domain::Reminder& r);

// "name last_name", or the name alone.
std::string ActorTitle(std::string_view name, std::string_view last_name);

// The body and spans of a kind from the columns the SQLite index reads, in the same order of
// parts as the Extract functions: project, wiki, meeting (nodes); task (nodes, attributes);
// topic (description, description document, nodes, resolution); message (body); actor
// (attributes); deadline (description). Other kinds have no body.
Extracted ExtractColumns(std::string_view kind, const std::vector<std::string_view>& cols);

// Spans as stored beside an SQLite row ("offset\tid\n" lines) and back.
std::string SpansText(const Extracted& e);
std::vector<std::pair<size_t, std::string>> ParseSpans(std::string_view text);

// The node id whose span holds byte offset pos of the body; empty when none does.
std::string NodeAt(const std::vector<std::pair<size_t, std::string>>& spans, size_t pos);

// A snippet of about kSnippetChars code points: from the body around the first occurrence of a
// term when the body holds one (the window starts a little before it, cut at a word boundary
// where one is near, with "…" where text was cut), else the title. Every occurrence of every
// term inside the snippet is marked, in UTF-16 code units, ascending and not overlapping.
// body_match_pos receives the byte offset of the first body match, or npos.
inline constexpr size_t kSnippetChars = 120;
struct Snippet {
  std::string text;
  std::vector<SearchMatch> matches;
  size_t body_match_pos = std::string::npos;
};
Snippet MakeSnippet(std::string_view title, std::string_view body,
                    const std::vector<std::string>& terms);

}  // namespace lh::service::search
