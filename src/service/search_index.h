// Full-text search over every kind of record: the result records, the index contract that both
// back ends implement (search_sqlite.h: an FTS5 table kept in step inside each write's
// transaction; search_memory.h: an in-memory index for the JSON back end) and SearchService,
// which the page reaches as SearchAPI.
//
// Matching is the same on both back ends: the query is split at white space into terms, and a
// record matches when every term occurs in its title or its text, compared after simple Unicode
// lower-casing (so "Ä" finds "ä", "meet" finds "meeting", "会议" finds "今天的会议记录"). Accents
// are not removed: "café" finds "café", "cafe" does not.
//
// Ranking: records whose title holds every term first, then the newer record first (updated
// time where the kind has one, else creation time), then kind and id for a stable order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/context.h"
#include "common/error.h"

namespace lh::service {

// The record kinds a result can name: the context-type words the page already uses for
// records ("wiki", "meeting", ...) plus the kinds that are no block context.
inline constexpr std::string_view kSearchProject = "project";
inline constexpr std::string_view kSearchWiki = "wiki";
inline constexpr std::string_view kSearchMeeting = "meeting";
inline constexpr std::string_view kSearchTask = "task";
inline constexpr std::string_view kSearchTopic = "topic";
inline constexpr std::string_view kSearchThread = "thread";
inline constexpr std::string_view kSearchMessage = "message";
inline constexpr std::string_view kSearchActor = "actor";
inline constexpr std::string_view kSearchDeadline = "deadline";
inline constexpr std::string_view kSearchReminder = "reminder";

// A marked part of a snippet: offsets in UTF-16 code units, because the page slices JavaScript
// strings with them.
struct SearchMatch {
  int64_t start = 0;
  int64_t length = 0;
};

struct SearchHit {
  std::string kind;
  std::string id;
  std::string project_id;  // empty for a reminder or task without a project
  std::string topic_id;    // threads and messages: the topic they belong to
  std::string thread_id;   // messages: their thread
  std::string node_id;     // the block whose text matched, when the match is inside a block
  std::string title;       // messages: the thread's name
  std::string snippet;     // about 120 characters of plain text around the first match
  std::vector<SearchMatch> matches;
};

struct SearchStatus {
  bool ready = false;   // the index covers every record
  int64_t indexed = 0;  // records in the index now
};

// A parsed query: the folded terms, longest first (never empty for a query that runs).
struct SearchQuery {
  std::vector<std::string> terms;
};

// An index over the records of one data location. Implementations are thread-safe.
class SearchIndex {
 public:
  virtual ~SearchIndex() = default;
  // At most limit hits (limit >= 1), ranked as the file comment says.
  virtual Result<std::vector<SearchHit>> Query(const Context& ctx, const SearchQuery& query,
                                               size_t limit) = 0;
  virtual SearchStatus Status(const Context& ctx) = 0;
};

// What SearchAPI binds. A null index (no search wired) answers no hits and not ready.
class SearchService {
 public:
  static constexpr int64_t kDefaultLimit = 20;
  static constexpr int64_t kMaxLimit = 100;

  explicit SearchService(std::shared_ptr<SearchIndex> index) : index_(std::move(index)) {}

  // Empty or white-space text gives no hits. limit <= 0 means kDefaultLimit; above kMaxLimit it
  // is kMaxLimit. Before the index is ready (the JSON index still building) the hits come from
  // what is indexed so far; the call never waits for the build.
  Result<std::vector<SearchHit>> Query(const Context& ctx, const std::string& text, int64_t limit);
  SearchStatus Status(const Context& ctx);

 private:
  std::shared_ptr<SearchIndex> index_;
};

}  // namespace lh::service
