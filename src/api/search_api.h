// SearchAPI's wire records on top of service::SearchService: Query(text, limit) gives a list of
// SearchResult, Status() a SearchStatus.
#pragma once

#include <string_view>

#include "common/json.h"
#include "service/search_index.h"

namespace lh::api {

// One hit. matches are {start, length} ranges into snippet in UTF-16 code units (JavaScript
// string offsets). topicId and threadId are set for threads and messages, nodeId when the match
// lies inside a block's text; otherwise they are "".
struct SearchResult {
  service::SearchHit hit;
  static constexpr std::string_view kTsName = "SearchResult";
  static constexpr std::string_view kTsFields =
      "{ kind: string; id: string; projectId: string; topicId: string; threadId: string; "
      "nodeId: string; title: string; snippet: string; "
      "matches: { start: number; length: number }[] }";
};
OrderedJson ToJson(const SearchResult& result);

struct SearchStatusResult {
  service::SearchStatus value;
  static constexpr std::string_view kTsName = "SearchStatus";
  static constexpr std::string_view kTsFields = "{ ready: boolean; indexed: number }";
};
OrderedJson ToJson(const SearchStatusResult& status);

}  // namespace lh::api
