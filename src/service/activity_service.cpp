#include "service/activity_service.h"

#include <utility>

#include "common/strings.h"
#include "common/uuid.h"

namespace lh::service {

namespace {

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string TruncateSnippet(std::string_view text) {
  const std::string_view trimmed = TrimSpace(text);
  if (trimmed.size() <= kSnippetLimit) return std::string(trimmed);
  // A continuation byte at the cut means a character straddles it: drop that character whole.
  // UTF-8 sequences are at most four bytes, so at most three steps back.
  std::size_t cut = kSnippetLimit;
  for (int step = 0; step < 3 && cut > 0 && IsContinuationByte(trimmed[cut]); ++step) --cut;
  std::string out(TrimSpace(trimmed.substr(0, cut)));
  out += "\u2026";
  return out;
}

ActivityService::ActivityService(std::shared_ptr<storage::ActivityRepository> entries)
    : entries_(std::move(entries)) {}

lh::Status ActivityService::Record(const Context& ctx, const std::string& kind,
                                   const std::string& resource_id, const std::string& project_id,
                                   const std::string& snippet) {
  domain::ActivityEntry entry;
  entry.id = NewUUID();
  entry.kind = kind;
  entry.resource_id = resource_id;
  entry.project_id = project_id;
  entry.snippet = TruncateSnippet(snippet);
  return entries_->Create(ctx, entry);
}

lh::Result<std::vector<domain::ActivityEntry>> ActivityService::ListAll(const Context& ctx) {
  return entries_->ListAll(ctx);
}

}  // namespace lh::service
