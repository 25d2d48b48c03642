/*
 * Parses search text and passes it with a bounded limit to the index, answering empty without one.
 */
#include <algorithm>

#include "service/search_index.h"
#include "service/search_text.h"

namespace lh::service {

Result<std::vector<SearchHit>> SearchService::Query(const Context& ctx, const std::string& text,
                                                    int64_t limit) {
  if (index_ == nullptr) return std::vector<SearchHit>{};
  SearchQuery query = search::ParseQuery(text);
  // Without terms the SQLite index would filter nothing and return the newest records.
  if (query.terms.empty()) return std::vector<SearchHit>{};
  // A negative limit would become a huge count in the size_t cast below.
  if (limit <= 0) limit = kDefaultLimit;
  limit = std::min(limit, kMaxLimit);
  return index_->Query(ctx, query, static_cast<size_t>(limit));
}

SearchStatus SearchService::Status(const Context& ctx) {
  if (index_ == nullptr) return SearchStatus{};
  return index_->Status(ctx);
}

}  // namespace lh::service
