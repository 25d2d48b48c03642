// Meeting notes: a title and a date per note, listed latest first.
//
// Messages: "title cannot be empty"; an unknown id gives the repository's not-found error where
// the note is read first (Update, GetByID). The page's date text is parsed by the bound layer
// (ParseMeetingDate below); this service only sees parsed times.
//
// Locks: Update holds the striped lock of the note id around its load-change-save. Block content
// is written by the node tree service through the repository's SaveNodes, which Update keeps.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/context.h"
#include "common/error.h"
#include "common/striped_lock.h"
#include "common/time.h"
#include "domain/records.h"
#include "storage/repositories.h"

namespace lh::service {

// The strict date form of meeting notes: YYYY-MM-DD only, read as midnight UTC. Otherwise fails
// with "invalid date %q (expected YYYY-MM-DD): %w" (the text quoted, then the parser's message).
Result<Time> ParseMeetingDate(std::string_view text);

class MeetingService {
 public:
  explicit MeetingService(std::shared_ptr<storage::MeetingRepository> notes);

  // The project's notes sorted by date, latest first (equal dates in no defined order).
  Result<std::vector<domain::MeetingNote>> ListByProject(const Context& ctx,
                                                         const std::string& project_id);
  Result<domain::MeetingNote> GetByID(const Context& ctx, const std::string& id);
  // A new note with the trimmed title and the date; the repository assigns id and times.
  Result<domain::MeetingNote> Create(const Context& ctx, const std::string& project_id,
                                     const std::string& title, const Time& date);
  // Sets the trimmed title and the date; "title cannot be empty" before anything is read.
  lh::Status Update(const Context& ctx, const std::string& id, const std::string& title,
                    const Time& date);
  // The repository's delete.
  lh::Status Delete(const Context& ctx, const std::string& id);

 private:
  std::shared_ptr<storage::MeetingRepository> notes_;
  StripedLock locks_;
};

}  // namespace lh::service
