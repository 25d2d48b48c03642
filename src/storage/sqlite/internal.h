// Pieces shared by the SQLite repositories: column encodings (times, JSON in text, booleans,
// nullable texts), row loops and the repository factories. Not for use outside this folder.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "common/time.h"
#include "domain/records.h"
#include "storage/repositories.h"
#include "storage/sqlite/sqlite.h"

namespace lh::storage::sqlite::internal {

// Applies the schema files not yet recorded in _migrations (see Open).
lh::Status RunMigrations(Database& db, const std::map<std::string, std::string_view>& files);

// --- Writing columns ---

// "YYYY-MM-DD HH:MM:SS[.fraction] +hhmm ZONE", the time in its own zone.
inline std::string ZonedText(const Time& t) { return FormatZonedText(t); }
// "YYYY-MM-DDTHH:MM:SSZ".
inline std::string UTCText(const Time& t) { return FormatUTCText(t); }
// The node list as a compact JSON array; "[]" when empty.
std::string NodesText(const std::vector<domain::Node>& nodes);
// Project ids as a compact JSON array of strings; "[]" when empty.
std::string IdsText(const std::vector<std::string>& ids);
// An attribute map as a compact JSON object; "null" when absent.
std::string AttributesText(const Json& attributes);
// A topic's description document as stored: "[]" when there is none.
std::string DescriptionText(const std::string& raw);

// Binds a time as zoned or UTC text; an absent optional time as NULL.
void BindZoned(Stmt& st, const std::optional<Time>& t);
void BindZoned(Stmt& st, const Time& t);
void BindUTC(Stmt& st, const Time& t);

// --- Reading columns (col numbered from 0, name used in error messages) ---

std::string ReadText(const Stmt& st, int col);
// NULL gives no value; an empty text stays an empty text.
std::optional<std::string> ReadOptText(const Stmt& st, int col);
// True for any non-zero number.
bool ReadBool(const Stmt& st, int col);
// Any stored time form; text that fits none fails with kParse naming the column and the text.
Result<Time> ReadTime(const Stmt& st, int col, std::string_view name);
// As ReadTime; NULL gives no time.
Result<std::optional<Time>> ReadOptTime(const Stmt& st, int col, std::string_view name);
// Empty text or JSON null give an empty list; text that is not a JSON array of nodes fails.
Result<std::vector<domain::Node>> ReadNodes(const Stmt& st, int col);
// Empty text or JSON null give an empty list; text that is not a JSON array of strings fails.
Result<std::vector<std::string>> ReadIds(const Stmt& st, int col);
// "null" gives no map (a null Json); text that is not a JSON object gives an empty map.
Json ReadAttributes(const Stmt& st, int col);
// Empty text or "[]" give no document (empty); anything else is returned unchanged.
std::string ReadDescription(const Stmt& st, int col);

// Runs a change; zero changed rows give the not-found error.
lh::Status RunExpectingRow(Stmt& st);
// Runs a change; success whatever it changed.
lh::Status RunIgnoringCount(Stmt& st);

// A fresh id for a record created with none.
void AssignID(std::string& id);

// --- Repository factories ---

using DB = std::shared_ptr<Database>;
std::shared_ptr<ProjectRepository> NewProjectRepo(DB db, const Clock& clock);
std::shared_ptr<WikiRepository> NewWikiRepo(DB db, const Clock& clock);
std::shared_ptr<MeetingRepository> NewMeetingRepo(DB db, const Clock& clock);
std::shared_ptr<TaskRepository> NewTaskRepo(DB db, const Clock& clock);
std::shared_ptr<TopicRepository> NewTopicRepo(DB db, const Clock& clock);
std::shared_ptr<ReminderRepository> NewReminderRepo(DB db, const Clock& clock);
std::shared_ptr<DeadlineRepository> NewDeadlineRepo(DB db, const Clock& clock);
std::shared_ptr<ActorRepository> NewActorRepo(DB db, const Clock& clock);
std::shared_ptr<ThreadRepository> NewThreadRepo(DB db, const Clock& clock);
std::shared_ptr<MessageRepository> NewMessageRepo(DB db, const Clock& clock);
std::shared_ptr<ActivityRepository> NewActivityRepo(DB db, const Clock& clock);
std::shared_ptr<StatusRepository> NewStatusRepo(DB db);
std::shared_ptr<TaskGroupRepository> NewTaskGroupRepo(DB db);

}  // namespace lh::storage::sqlite::internal
