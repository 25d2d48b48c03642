// One field table per record: the whole mapping of a record in one place. Each row names the
// JSON key, the codec (the kind of value, which fixes how it is written, read and typed on the
// page), the member, the SQL column where the record has a table, and flags. Everything else is
// derived from these tables: ToJson/FromJson (records_json.cpp), RecordSchemas()
// (record_schema.cpp), the SQLite column lists, parameter binding and row reading
// (storage/sqlite/record_sql.h) and what Update keeps in both back ends (KeepStored below).
//
// Rows are in the order of the record's JSON form; SQL statements list their columns in the same
// order. A record without a table has an empty kTable and no columns.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.h"
#include "common/time.h"
#include "domain/records.h"

namespace lh::domain {

enum class Codec : uint8_t {
  kText,         // std::string; JSON string, TEXT column
  kOptText,      // std::optional<std::string>; absent is null / NULL
  kInt,          // int64_t; JSON integer, INTEGER column
  kBool,         // bool; JSON boolean, INTEGER 0 or 1 (any non-zero reads true)
  kTime,         // Time; RFC 3339 in JSON, zoned or UTC text in a column
  kOptTime,      // std::optional<Time>; absent is null / NULL
  kObject,       // Json object, null when absent; a column holds its compact text ('null')
  kRawJson,      // std::string of JSON text, embedded as JSON; empty means none ('[]' in a column)
  kTextList,     // std::vector<std::string>; a column holds a compact JSON array
  kOptTextList,  // std::optional<std::vector<std::string>>; absent is null
  kNodes,        // std::vector<Node>; a column holds a compact JSON array of nodes
  kLinks,        // std::vector<TopicLink>; JSON only (links have their own table)
};

// Flags of a field; combine with |.
enum FieldFlag : unsigned {
  // JSON: the key is left out when the value is empty (empty text, absent optional, null or
  // empty object, empty list).
  kOmitEmpty = 1u << 0,
  // Update keeps the stored value in both back ends (creation times, block trees that SaveNodes
  // writes, a deadline's done flag that only SetDone changes).
  kKept = 1u << 1,
  // SQLite Update keeps the stored value, the JSON back end writes the passed one (a task's
  // origin, a record's project).
  kSqlKept = 1u << 2,
  // SQLite list queries leave the column out (large values only GetByID needs).
  kNotInList = 1u << 3,
  // SQLite Create leaves the column to its default.
  kNotInserted = 1u << 4,
  // A time column written as UTC text rather than zoned text.
  kUtc = 1u << 5,
};

// A pointer to a record's member of one of the codec types. Which one is held follows from the
// field's codec (checked at compile time by FieldsMatch).
template <typename R>
struct MemberPtr {
  enum class Type : uint8_t {
    kString,
    kOptString,
    kInt,
    kBool,
    kTime,
    kOptTime,
    kJson,
    kStrings,
    kOptStrings,
    kNodes,
    kLinks
  };
  union {
    std::string R::*text;
    std::optional<std::string> R::*opt_text;
    int64_t R::*integer;
    bool R::*boolean;
    Time R::*time;
    std::optional<Time> R::*opt_time;
    SharedJson R::*object;
    std::vector<std::string> R::*texts;
    std::optional<std::vector<std::string>> R::*opt_texts;
    std::vector<Node> R::*nodes;
    std::vector<TopicLink> R::*links;
  };
  Type type;

  constexpr MemberPtr(std::string R::*p) : text(p), type(Type::kString) {}
  constexpr MemberPtr(std::optional<std::string> R::*p) : opt_text(p), type(Type::kOptString) {}
  constexpr MemberPtr(int64_t R::*p) : integer(p), type(Type::kInt) {}
  constexpr MemberPtr(bool R::*p) : boolean(p), type(Type::kBool) {}
  constexpr MemberPtr(Time R::*p) : time(p), type(Type::kTime) {}
  constexpr MemberPtr(std::optional<Time> R::*p) : opt_time(p), type(Type::kOptTime) {}
  constexpr MemberPtr(SharedJson R::*p) : object(p), type(Type::kJson) {}
  constexpr MemberPtr(std::vector<std::string> R::*p) : texts(p), type(Type::kStrings) {}
  constexpr MemberPtr(std::optional<std::vector<std::string>> R::*p)
      : opt_texts(p), type(Type::kOptStrings) {}
  constexpr MemberPtr(std::vector<Node> R::*p) : nodes(p), type(Type::kNodes) {}
  constexpr MemberPtr(std::vector<TopicLink> R::*p) : links(p), type(Type::kLinks) {}
};

template <typename R>
struct Field {
  std::string_view key;  // JSON key
  Codec codec;
  MemberPtr<R> member;
  std::string_view column = {};  // SQL column; empty when the value has none
  unsigned flags = 0;

  constexpr bool Has(unsigned flag) const { return (flags & flag) != 0; }
};

// RecordFields<R>::kTable is the SQL table ("" for none), kFields the rows.
template <typename R>
struct RecordFields;

// clang-format off
template <> struct RecordFields<Node> {
  static constexpr std::string_view kTable = "";
  static constexpr Field<Node> kFields[] = {
      {"id",          Codec::kText,    &Node::id},
      {"type",        Codec::kText,    &Node::type},
      {"parentId",    Codec::kOptText, &Node::parent_id,    {}, kOmitEmpty},
      {"contextId",   Codec::kText,    &Node::context_id},
      {"contextType", Codec::kText,    &Node::context_type},
      {"content",     Codec::kObject,  &Node::content},
      {"position",    Codec::kInt,     &Node::position},
      {"actorId",     Codec::kOptText, &Node::actor_id,     {}, kOmitEmpty},
      {"createdAt",   Codec::kTime,    &Node::created_at},
      {"updatedAt",   Codec::kTime,    &Node::updated_at},
      // Filled only in trees built for the page; stored lists are flat.
      {"children",    Codec::kNodes,   &Node::children,     {}, kOmitEmpty},
  };
};

template <> struct RecordFields<Project> {
  static constexpr std::string_view kTable = "projects";
  static constexpr Field<Project> kFields[] = {
      {"id",           Codec::kText,    &Project::id,             "id"},
      {"name",         Codec::kText,    &Project::name,           "name"},
      {"imageDataUrl", Codec::kText,    &Project::image_data_url, "image_data_url", kOmitEmpty},
      {"deadlineId",   Codec::kOptText, &Project::deadline_id,    "deadline_id",    kOmitEmpty},
      {"nodes",        Codec::kNodes,   &Project::nodes,          "nodes",    kOmitEmpty | kKept | kNotInList},
      {"createdAt",    Codec::kTime,    &Project::created_at,     "created_at",     kKept},
      {"updatedAt",    Codec::kTime,    &Project::updated_at,     "updated_at"},
  };
};

template <> struct RecordFields<WikiPage> {
  static constexpr std::string_view kTable = "wiki_pages";
  static constexpr Field<WikiPage> kFields[] = {
      {"id",           Codec::kText,    &WikiPage::id,             "id"},
      {"projectId",    Codec::kText,    &WikiPage::project_id,     "project_id",     kSqlKept},
      {"parentPageId", Codec::kOptText, &WikiPage::parent_page_id, "parent_page_id", kOmitEmpty},
      {"title",        Codec::kText,    &WikiPage::title,          "title"},
      {"position",     Codec::kInt,     &WikiPage::position,       "position"},
      {"createdAt",    Codec::kTime,    &WikiPage::created_at,     "created_at",     kKept},
      {"updatedAt",    Codec::kTime,    &WikiPage::updated_at,     "updated_at"},
      {"nodes",        Codec::kNodes,   &WikiPage::nodes,          "nodes",    kOmitEmpty | kKept | kNotInList},
  };
};

template <> struct RecordFields<MeetingNote> {
  static constexpr std::string_view kTable = "meeting_notes";
  static constexpr Field<MeetingNote> kFields[] = {
      {"id",        Codec::kText,  &MeetingNote::id,         "id"},
      {"projectId", Codec::kText,  &MeetingNote::project_id, "project_id", kSqlKept},
      {"title",     Codec::kText,  &MeetingNote::title,      "title"},
      {"date",      Codec::kTime,  &MeetingNote::date,       "date"},
      {"createdAt", Codec::kTime,  &MeetingNote::created_at, "created_at", kKept},
      {"updatedAt", Codec::kTime,  &MeetingNote::updated_at, "updated_at"},
      {"nodes",     Codec::kNodes, &MeetingNote::nodes,      "nodes",      kOmitEmpty | kKept | kNotInList},
  };
};

template <> struct RecordFields<Actor> {
  static constexpr std::string_view kTable = "actors";
  static constexpr Field<Actor> kFields[] = {
      {"id",         Codec::kText,   &Actor::id,         "id"},
      {"projectId",  Codec::kText,   &Actor::project_id, "project_id", kSqlKept},
      {"name",       Codec::kText,   &Actor::name,       "name"},
      {"lastName",   Codec::kText,   &Actor::last_name,  "last_name"},
      {"attributes", Codec::kObject, &Actor::attributes, "attributes"},
      {"createdAt",  Codec::kTime,   &Actor::created_at, "created_at", kKept | kUtc},
      {"updatedAt",  Codec::kTime,   &Actor::updated_at, "updated_at", kUtc},
  };
};

template <> struct RecordFields<Task> {
  static constexpr std::string_view kTable = "tasks";
  static constexpr Field<Task> kFields[] = {
      {"id",          Codec::kText,     &Task::id,           "id"},
      {"projectIds",  Codec::kTextList, &Task::project_ids,  "project_ids"},
      {"deadlineId",  Codec::kOptText,  &Task::deadline_id,  "deadline_id",  kOmitEmpty},
      {"nodeId",      Codec::kOptText,  &Task::node_id,      "node_id",      kOmitEmpty | kSqlKept},
      {"contextId",   Codec::kOptText,  &Task::context_id,   "context_id",   kOmitEmpty | kSqlKept},
      {"contextType", Codec::kOptText,  &Task::context_type, "context_type", kOmitEmpty | kSqlKept},
      {"groupId",     Codec::kOptText,  &Task::group_id,     "group_id",     kOmitEmpty},
      {"statusId",    Codec::kOptText,  &Task::status_id,    "status_id",    kOmitEmpty},
      {"title",       Codec::kText,     &Task::title,        "title"},
      {"startedAt",   Codec::kOptTime,  &Task::started_at,   "started_at",   kOmitEmpty},
      {"doneAt",      Codec::kOptTime,  &Task::done_at,      "done_at",      kOmitEmpty},
      {"attributes",  Codec::kObject,   &Task::attributes,   "attributes",   kOmitEmpty | kNotInList},
      {"nodes",       Codec::kNodes,    &Task::nodes,        "nodes",        kOmitEmpty | kNotInList},
      {"createdAt",   Codec::kTime,     &Task::created_at,   "created_at",   kKept},
      {"updatedAt",   Codec::kTime,     &Task::updated_at,   "updated_at"},
  };
};

template <> struct RecordFields<Reminder> {
  static constexpr std::string_view kTable = "reminders";
  static constexpr Field<Reminder> kFields[] = {
      {"id",          Codec::kText,    &Reminder::id,           "id"},
      {"projectId",   Codec::kOptText, &Reminder::project_id,   "project_id",   kOmitEmpty},
      {"nodeId",      Codec::kOptText, &Reminder::node_id,      "node_id",      kOmitEmpty},
      {"contextId",   Codec::kOptText, &Reminder::context_id,   "context_id",   kOmitEmpty},
      {"contextType", Codec::kOptText, &Reminder::context_type, "context_type", kOmitEmpty},
      {"message",     Codec::kText,    &Reminder::message,      "message"},
      {"triggerAt",   Codec::kTime,    &Reminder::trigger_at,   "trigger_at",   kUtc},
      {"dismissed",   Codec::kBool,    &Reminder::dismissed,    "dismissed"},
      {"createdAt",   Codec::kTime,    &Reminder::created_at,   "created_at",   kKept | kUtc},
  };
};

template <> struct RecordFields<Deadline> {
  static constexpr std::string_view kTable = "deadlines";
  static constexpr Field<Deadline> kFields[] = {
      {"id",          Codec::kText, &Deadline::id,          "id"},
      {"projectId",   Codec::kText, &Deadline::project_id,  "project_id",  kSqlKept},
      {"name",        Codec::kText, &Deadline::name,        "name"},
      {"date",        Codec::kTime, &Deadline::date,        "date"},
      {"description", Codec::kText, &Deadline::description, "description"},
      {"done",        Codec::kBool, &Deadline::done,        "done",        kKept},
      {"createdAt",   Codec::kTime, &Deadline::created_at,  "created_at",  kKept},
  };
};

template <> struct RecordFields<TopicLink> {
  // The table also has created_at, which only orders the links (see AddLink).
  static constexpr std::string_view kTable = "topic_links";
  static constexpr Field<TopicLink> kFields[] = {
      {"id",            Codec::kText, &TopicLink::id,             "id"},
      {"topicId",       Codec::kText, &TopicLink::topic_id,       "topic_id"},
      {"resourceId",    Codec::kText, &TopicLink::resource_id,    "resource_id"},
      {"resourceType",  Codec::kText, &TopicLink::resource_type,  "resource_type"},
      {"resourceTitle", Codec::kText, &TopicLink::resource_title, "resource_title"},
  };
};

template <> struct RecordFields<Topic> {
  static constexpr std::string_view kTable = "topics";
  static constexpr Field<Topic> kFields[] = {
      {"id",               Codec::kText,    &Topic::id,                "id"},
      {"projectId",        Codec::kText,    &Topic::project_id,        "project_id", kSqlKept},
      {"name",             Codec::kText,    &Topic::name,              "name"},
      {"description",      Codec::kText,    &Topic::description,       "description"},
      // Written only by SaveDescriptionNodes.
      {"descriptionNodes", Codec::kRawJson, &Topic::description_nodes, "description_nodes",
       kOmitEmpty | kKept | kNotInList | kNotInserted},
      {"state",            Codec::kText,    &Topic::state,             "state"},
      {"resolution",       Codec::kText,    &Topic::resolution,        "resolution"},
      {"nodes",            Codec::kNodes,   &Topic::nodes,             "nodes",      kOmitEmpty | kKept | kNotInList},
      {"createdAt",        Codec::kTime,    &Topic::created_at,        "created_at", kKept},
      {"updatedAt",        Codec::kTime,    &Topic::updated_at,        "updated_at"},
      // In SQLite the links live in topic_links; only GetByID loads them.
      {"links",            Codec::kLinks,   &Topic::links,             {},           kOmitEmpty | kKept},
  };
};

template <> struct RecordFields<Thread> {
  static constexpr std::string_view kTable = "threads";
  static constexpr Field<Thread> kFields[] = {
      {"id",        Codec::kText, &Thread::id,         "id"},
      {"topicId",   Codec::kText, &Thread::topic_id,   "topic_id"},
      {"name",      Codec::kText, &Thread::name,       "name"},
      {"createdAt", Codec::kTime, &Thread::created_at, "created_at"},
  };
};

template <> struct RecordFields<Message> {
  static constexpr std::string_view kTable = "messages";
  static constexpr Field<Message> kFields[] = {
      {"id",        Codec::kText,    &Message::id,         "id"},
      {"threadId",  Codec::kText,    &Message::thread_id,  "thread_id"},
      {"body",      Codec::kText,    &Message::body,       "body"},
      {"author",    Codec::kOptText, &Message::author,     "author",     kOmitEmpty},
      {"createdAt", Codec::kTime,    &Message::created_at, "created_at"},
  };
};

// Stored by the attachment stores, which keep their own columns.
template <> struct RecordFields<Attachment> {
  static constexpr std::string_view kTable = "";
  static constexpr Field<Attachment> kFields[] = {
      {"id",        Codec::kText, &Attachment::id},
      {"projectId", Codec::kText, &Attachment::project_id},
      {"filename",  Codec::kText, &Attachment::filename},
      {"mimeType",  Codec::kText, &Attachment::mime_type},
      {"size",      Codec::kInt,  &Attachment::size},
      {"sha256",    Codec::kText, &Attachment::sha256},
      {"createdAt", Codec::kTime, &Attachment::created_at},
  };
};

template <> struct RecordFields<AttachmentReference> {
  static constexpr std::string_view kTable = "";
  static constexpr Field<AttachmentReference> kFields[] = {
      {"attachmentId", Codec::kText, &AttachmentReference::attachment_id},
      {"contextType",  Codec::kText, &AttachmentReference::context_type},
      {"contextId",    Codec::kText, &AttachmentReference::context_id},
  };
};

template <> struct RecordFields<ActivityEntry> {
  static constexpr std::string_view kTable = "activity_entries";
  static constexpr Field<ActivityEntry> kFields[] = {
      {"id",         Codec::kText, &ActivityEntry::id,          "id"},
      {"kind",       Codec::kText, &ActivityEntry::kind,        "kind"},
      {"resourceId", Codec::kText, &ActivityEntry::resource_id, "resource_id"},
      {"projectId",  Codec::kText, &ActivityEntry::project_id,  "project_id"},
      {"snippet",    Codec::kText, &ActivityEntry::snippet,     "snippet",    kOmitEmpty},
      {"createdAt",  Codec::kTime, &ActivityEntry::created_at,  "created_at"},
  };
};

template <> struct RecordFields<Status> {
  static constexpr std::string_view kTable = "statuses";
  static constexpr Field<Status> kFields[] = {
      {"id",   Codec::kText, &Status::id,   "id"},
      {"name", Codec::kText, &Status::name, "name"},
  };
};

template <> struct RecordFields<TaskGroup> {
  static constexpr std::string_view kTable = "task_groups";
  static constexpr Field<TaskGroup> kFields[] = {
      {"id",   Codec::kText, &TaskGroup::id,   "id"},
      {"name", Codec::kText, &TaskGroup::name, "name"},
  };
};

// The check function is never serialised.
template <> struct RecordFields<NodeDefinition> {
  static constexpr std::string_view kTable = "";
  static constexpr Field<NodeDefinition> kFields[] = {
      {"type",            Codec::kText,        &NodeDefinition::type},
      {"label",           Codec::kText,        &NodeDefinition::label},
      {"icon",            Codec::kText,        &NodeDefinition::icon},
      {"contextTypes",    Codec::kOptTextList, &NodeDefinition::context_types},
      {"allowedChildren", Codec::kOptTextList, &NodeDefinition::allowed_children},
      {"defaultContent",  Codec::kObject,      &NodeDefinition::default_content},
  };
};
// clang-format on

// --- Compile-time checks of the tables ---

template <typename R>
constexpr bool CodecFitsMember(const Field<R>& f) {
  using T = typename MemberPtr<R>::Type;
  switch (f.codec) {
    case Codec::kText:
    case Codec::kRawJson:
      return f.member.type == T::kString;
    case Codec::kOptText:
      return f.member.type == T::kOptString;
    case Codec::kInt:
      return f.member.type == T::kInt;
    case Codec::kBool:
      return f.member.type == T::kBool;
    case Codec::kTime:
      return f.member.type == T::kTime;
    case Codec::kOptTime:
      return f.member.type == T::kOptTime;
    case Codec::kObject:
      return f.member.type == T::kJson;
    case Codec::kTextList:
      return f.member.type == T::kStrings;
    case Codec::kOptTextList:
      return f.member.type == T::kOptStrings;
    case Codec::kNodes:
      return f.member.type == T::kNodes;
    case Codec::kLinks:
      return f.member.type == T::kLinks;
  }
  return false;
}

// Every codec matches its member; SQL-only flags need a column; lists have no column form; a
// record with a table maps its key "id" to the column "id" in its first row.
template <typename R>
constexpr bool FieldsMatch() {
  const auto& fields = RecordFields<R>::kFields;
  constexpr unsigned kSqlOnly = kSqlKept | kNotInList | kNotInserted | kUtc;
  for (const auto& f : fields) {
    if (!CodecFitsMember(f)) return false;
    if (f.column.empty() && f.Has(kSqlOnly)) return false;
    if (f.codec == Codec::kLinks && !f.column.empty()) return false;
    if (f.Has(kUtc) && f.codec != Codec::kTime) return false;
  }
  if (!RecordFields<R>::kTable.empty() && fields[0].column != "id") return false;
  return true;
}

static_assert(FieldsMatch<Node>() && FieldsMatch<Project>() && FieldsMatch<WikiPage>() &&
              FieldsMatch<MeetingNote>() && FieldsMatch<Actor>() && FieldsMatch<Task>() &&
              FieldsMatch<Reminder>() && FieldsMatch<Deadline>() && FieldsMatch<TopicLink>() &&
              FieldsMatch<Topic>() && FieldsMatch<Thread>() && FieldsMatch<Message>() &&
              FieldsMatch<Attachment>() && FieldsMatch<AttachmentReference>() &&
              FieldsMatch<ActivityEntry>() && FieldsMatch<Status>() && FieldsMatch<TaskGroup>() &&
              FieldsMatch<NodeDefinition>());

// --- Derived operations ---

// The rows of R's table.
template <typename R>
constexpr std::span<const Field<R>> FieldsOf() {
  return RecordFields<R>::kFields;
}

// Refuses a record with a time outside the years both back ends can write and read back (the
// record's own times; block times come from the clock). The first such time's error.
template <typename R>
lh::Status CheckStorableTimes(const R& record) {
  for (const Field<R>& f : FieldsOf<R>()) {
    const MemberPtr<R>& m = f.member;
    using T = typename MemberPtr<R>::Type;
    if (m.type == T::kTime) {
      LH_RETURN_IF_ERROR(CheckStorableTime(record.*m.time));
    } else if (m.type == T::kOptTime && (record.*m.opt_time).has_value()) {
      LH_RETURN_IF_ERROR(CheckStorableTime(*(record.*m.opt_time)));
    }
  }
  return Ok();
}

// What Update keeps: moves every field flagged kKept from the stored record into the passed one,
// which is then written whole (the JSON back end's Update).
template <typename R>
void KeepStored(R& passed, R& stored) {
  for (const Field<R>& f : FieldsOf<R>()) {
    if (!f.Has(kKept)) continue;
    const MemberPtr<R>& m = f.member;
    using T = typename MemberPtr<R>::Type;
    switch (m.type) {
      case T::kString:
        passed.*m.text = std::move(stored.*m.text);
        break;
      case T::kOptString:
        passed.*m.opt_text = std::move(stored.*m.opt_text);
        break;
      case T::kInt:
        passed.*m.integer = stored.*m.integer;
        break;
      case T::kBool:
        passed.*m.boolean = stored.*m.boolean;
        break;
      case T::kTime:
        passed.*m.time = std::move(stored.*m.time);
        break;
      case T::kOptTime:
        passed.*m.opt_time = std::move(stored.*m.opt_time);
        break;
      case T::kJson:
        passed.*m.object = std::move(stored.*m.object);
        break;
      case T::kStrings:
        passed.*m.texts = std::move(stored.*m.texts);
        break;
      case T::kOptStrings:
        passed.*m.opt_texts = std::move(stored.*m.opt_texts);
        break;
      case T::kNodes:
        passed.*m.nodes = std::move(stored.*m.nodes);
        break;
      case T::kLinks:
        passed.*m.links = std::move(stored.*m.links);
        break;
    }
  }
}

// Packs every JSON value of the record and of its blocks (SharedJson::Pack): for records that are
// kept long in large numbers.
template <typename R>
void PackJsonValues(R& record) {
  for (const Field<R>& f : FieldsOf<R>()) {
    const MemberPtr<R>& m = f.member;
    using T = typename MemberPtr<R>::Type;
    if (m.type == T::kJson) {
      (record.*m.object).Pack();
    } else if (m.type == T::kNodes) {
      for (Node& node : record.*m.nodes) PackJsonValues(node);
    }
  }
}

}  // namespace lh::domain
