// The append-only activity log. Entries are written by the task, topic and thread services
// through the ActivityRecorder interface and listed by the page; no operation here changes or
// deletes an entry.
//
// Kinds stored: "task-status-changed", "topic-updated", "topic-state-changed",
// "topic-resolution-changed", "topic-thread-message". "task-started", "task-completed",
// "topic-created" and "topic-thread-created" are derived by the page and never stored.
//
// Threads: no lock; every entry is an independent write, so Record may run from many calls at
// once.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/context.h"
#include "common/error.h"
#include "domain/records.h"
#include "service/peers.h"
#include "storage/repositories.h"

namespace lh::service {

inline constexpr std::string_view kActivityTaskStatusChanged = "task-status-changed";
inline constexpr std::string_view kActivityTopicUpdated = "topic-updated";
inline constexpr std::string_view kActivityTopicStateChanged = "topic-state-changed";
inline constexpr std::string_view kActivityTopicResolutionChanged = "topic-resolution-changed";
inline constexpr std::string_view kActivityTopicThreadMessage = "topic-thread-message";

// Longest snippet kept whole, in bytes of UTF-8.
inline constexpr std::size_t kSnippetLimit = 80;

// Trims surrounding white space. Text of at most 80 bytes is returned as it is; longer text keeps
// its first 80 bytes, backed off to the start of a character that byte 80 would split (so the
// result is never cut inside a UTF-8 sequence), trimmed of trailing white space, plus "…".
std::string TruncateSnippet(std::string_view text);

class ActivityService final : public ActivityRecorder {
 public:
  explicit ActivityService(std::shared_ptr<storage::ActivityRepository> entries);

  // Draws a new id, shortens the snippet (TruncateSnippet) and stores the entry; the repository
  // stamps the creation time. Fails with the repository's error.
  lh::Status Record(const Context& ctx, const std::string& kind, const std::string& resource_id,
                    const std::string& project_id, const std::string& snippet) override;

  // Every entry, in the repository's order (which differs between back ends).
  lh::Result<std::vector<domain::ActivityEntry>> ListAll(const Context& ctx);

 private:
  std::shared_ptr<storage::ActivityRepository> entries_;
};

}  // namespace lh::service
