/*
 * Keeps meeting notes through the repository, adding title checks, a strict date parser and the
 * listing order. Update loads the stored note under its id's lock and changes just title and date,
 * so the remaining fields are written back as they were read.
 */
#include "service/meeting_service.h"

#include <algorithm>
#include <utility>

#include "common/strings.h"

namespace lh::service {

using domain::MeetingNote;

namespace {
constexpr char kTitleEmpty[] = "title cannot be empty";
}  // namespace

Result<Time> ParseMeetingDate(std::string_view text) {
  auto date = ParseDate(text);
  if (!date) {
    // The parser's error code is kept and only the message is wrapped, so callers that branch on
    // the code see no difference. The text "tomorrow" gives: invalid date "tomorrow" (expected
    // YYYY-MM-DD): followed by the parser's own message.
    return Fail(date.error().code(), "invalid date " + Quote(text) +
                                         " (expected YYYY-MM-DD): " + date.error().message());
  }
  return *date;
}

MeetingService::MeetingService(std::shared_ptr<storage::MeetingRepository> notes)
    : notes_(std::move(notes)) {}

Result<std::vector<MeetingNote>> MeetingService::ListByProject(const Context& ctx,
                                                               const std::string& project_id) {
  LH_ASSIGN_OR_RETURN(std::vector<MeetingNote> notes, notes_->ListByProject(ctx, project_id));
  // The comparison must stay strict: with >= two equal dates would each sort before the other,
  // which the sort does not allow.
  std::stable_sort(notes.begin(), notes.end(),
                   [](const MeetingNote& a, const MeetingNote& b) { return a.date > b.date; });
  return notes;
}

Result<MeetingNote> MeetingService::GetByID(const Context& ctx, const std::string& id) {
  return notes_->GetByID(ctx, id);
}

Result<MeetingNote> MeetingService::Create(const Context& ctx, const std::string& project_id,
                                           const std::string& title, const Time& date) {
  const std::string_view trimmed = TrimSpace(title);
  if (trimmed.empty()) return Fail(ErrorCode::kInvalid, kTitleEmpty);
  MeetingNote note;
  note.project_id = project_id;
  note.title = std::string(trimmed);
  note.date = date;
  LH_RETURN_IF_ERROR(notes_->Create(ctx, note));
  return note;
}

lh::Status MeetingService::Update(const Context& ctx, const std::string& id,
                                  const std::string& title, const Time& date) {
  const std::string trimmed(TrimSpace(title));
  if (trimmed.empty()) return Fail(ErrorCode::kInvalid, kTitleEmpty);
  // Taken after the title check, so a refused title neither waits for the lock nor reads the note.
  auto guard = locks_.Lock(id);
  LH_ASSIGN_OR_RETURN(MeetingNote note, notes_->GetByID(ctx, id));
  note.title = trimmed;
  note.date = date;
  return notes_->Update(ctx, note);
}

lh::Status MeetingService::Delete(const Context& ctx, const std::string& id) {
  return notes_->Delete(ctx, id);
}

}  // namespace lh::service
