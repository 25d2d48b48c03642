// The domain records, their JSON forms (keys in table order, "left out when empty" rules) and
// the derived task status.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "common/shared_json.h"
#include "common/time.h"

namespace lh::domain {

// Owner kind of a block tree: "project", "wiki", "meeting", "task" or "topic".
using ContextType = std::string;
inline constexpr std::string_view kContextProject = "project";
inline constexpr std::string_view kContextWiki = "wiki";
inline constexpr std::string_view kContextMeeting = "meeting";
inline constexpr std::string_view kContextTask = "task";
inline constexpr std::string_view kContextTopic = "topic";

// "todo", "doing" or "done".
using TaskStatus = std::string;
inline constexpr std::string_view kStatusTodo = "todo";
inline constexpr std::string_view kStatusDoing = "doing";
inline constexpr std::string_view kStatusDone = "done";

// Conventions: an "optional" field is std::optional (absent -> null or left out); an "object"
// field is a SharedJson (a Json shared between copies of the record) whose null value means
// absent; a raw JSON field is the JSON text itself (empty means absent).

struct Node {
  std::string id;
  std::string type;
  std::optional<std::string> parent_id;  // left out when absent
  std::string context_id;
  ContextType context_type;
  SharedJson content;  // object; null when absent
  int64_t position = 0;
  std::optional<std::string> actor_id;  // left out when absent
  Time created_at;
  Time updated_at;
  std::vector<Node> children;  // left out when empty
};

struct Project {
  std::string id;
  std::string name;
  std::string image_data_url;             // left out when empty
  std::optional<std::string> deadline_id;  // left out when absent
  std::vector<Node> nodes;                // left out when empty
  Time created_at;
  Time updated_at;
};

struct WikiPage {
  std::string id;
  std::string project_id;
  std::optional<std::string> parent_page_id;  // left out when absent
  std::string title;
  int64_t position = 0;
  Time created_at;
  Time updated_at;
  std::vector<Node> nodes;  // left out when empty
};

struct MeetingNote {
  std::string id;
  std::string project_id;
  std::string title;
  Time date;
  Time created_at;
  Time updated_at;
  std::vector<Node> nodes;  // left out when empty
};

struct Actor {
  std::string id;
  std::string project_id;
  std::string name;
  std::string last_name;
  SharedJson attributes;  // object, never left out: null when absent
  Time created_at;
  Time updated_at;
};

struct Task {
  std::string id;
  std::vector<std::string> project_ids;  // never left out; empty is []
  std::optional<std::string> deadline_id;
  std::optional<std::string> node_id;
  std::optional<std::string> context_id;
  std::optional<std::string> context_type;
  std::optional<std::string> group_id;
  std::optional<std::string> status_id;
  std::string title;
  std::optional<Time> started_at;
  std::optional<Time> done_at;
  SharedJson attributes;    // left out when null or without elements
  std::vector<Node> nodes;  // left out when empty
  Time created_at;
  Time updated_at;

  // True when DoneAt is present.
  bool Done() const { return done_at.has_value(); }
  // The status now: todo without a start (done or not), done with both, doing otherwise.
  TaskStatus Status() const;
  // The status on a day, comparing YYYY-MM-DD dates each in its own offset.
  TaskStatus StatusOn(const Time& day) const;
};

struct Reminder {
  std::string id;
  std::optional<std::string> project_id;
  std::optional<std::string> node_id;
  std::optional<std::string> context_id;
  std::optional<ContextType> context_type;
  std::string message;
  Time trigger_at;
  bool dismissed = false;
  Time created_at;
};

struct Deadline {
  std::string id;
  std::string project_id;
  std::string name;
  Time date;
  std::string description;
  bool done = false;
  Time created_at;
};

struct TopicLink {
  std::string id;
  std::string topic_id;
  std::string resource_id;
  std::string resource_type;  // "wiki", "meeting", "actor", "task", "deadline"
  std::string resource_title;
};

struct Topic {
  std::string id;
  std::string project_id;
  std::string name;
  std::string description;
  std::string description_nodes;  // raw JSON text, embedded as JSON; left out when empty
  std::string state;              // "open" or "closed"
  std::string resolution;
  std::vector<Node> nodes;  // left out when empty
  Time created_at;
  Time updated_at;
  std::vector<TopicLink> links;  // left out when empty
};

struct Thread {
  std::string id;
  std::string topic_id;
  std::string name;
  Time created_at;
};

struct Message {
  std::string id;
  std::string thread_id;
  std::string body;
  std::optional<std::string> author;  // left out when absent
  Time created_at;
};

struct Attachment {
  std::string id;
  std::string project_id;
  std::string filename;
  std::string mime_type;
  int64_t size = 0;
  std::string sha256;
  Time created_at;
};

struct AttachmentReference {
  std::string attachment_id;
  std::string context_type;
  std::string context_id;
};

struct ActivityEntry {
  std::string id;
  std::string kind;
  std::string resource_id;
  std::string project_id;
  std::string snippet;  // left out when empty
  Time created_at;
};

struct Status {
  std::string id;
  std::string name;
};

struct TaskGroup {
  std::string id;
  std::string name;
};

struct NodeDefinition {
  std::string type;
  std::string label;
  std::string icon;
  // Absent (null) and empty ([]) are kept apart and written so.
  std::optional<std::vector<std::string>> context_types;
  std::optional<std::vector<std::string>> allowed_children;
  SharedJson default_content;  // object
  // Optional content check; never serialised, absent in every default definition.
  std::function<lh::Status(const Json& content)> validate;
};

// JSON forms. ToJson writes the keys in table order with the left-out rules; FromJson reads
// leniently (unknown keys ignored, missing keys empty) and fails with kParse naming the key when a
// value has the wrong JSON type or a time does not parse. AppendJson appends the compact text of
// the record as a call's answer carries it: the bytes of json::write(Json(ToJson(record)),
// kCompact) (keys in byte order), written without building either value.
#define LH_DECLARE_RECORD_JSON(T)                          \
  OrderedJson ToJson(const T& record);                     \
  void AppendJson(std::string& out, const T& record);      \
  lh::Status FromJson(const OrderedJson& json, T* record); \
  lh::Status FromJson(const Json& json, T* record);

LH_DECLARE_RECORD_JSON(Node)
LH_DECLARE_RECORD_JSON(Project)
LH_DECLARE_RECORD_JSON(WikiPage)
LH_DECLARE_RECORD_JSON(MeetingNote)
LH_DECLARE_RECORD_JSON(Actor)
LH_DECLARE_RECORD_JSON(Task)
LH_DECLARE_RECORD_JSON(Reminder)
LH_DECLARE_RECORD_JSON(Deadline)
LH_DECLARE_RECORD_JSON(TopicLink)
LH_DECLARE_RECORD_JSON(Topic)
LH_DECLARE_RECORD_JSON(Thread)
LH_DECLARE_RECORD_JSON(Message)
LH_DECLARE_RECORD_JSON(Attachment)
LH_DECLARE_RECORD_JSON(AttachmentReference)
LH_DECLARE_RECORD_JSON(ActivityEntry)
LH_DECLARE_RECORD_JSON(Status)
LH_DECLARE_RECORD_JSON(TaskGroup)
LH_DECLARE_RECORD_JSON(NodeDefinition)
#undef LH_DECLARE_RECORD_JSON

// A record lent out of a store's read cache instead of copied: `head` is the record without its
// node list and `nodes` that list, both kept alive by `owner`. A call's answer writes it as the
// complete record (AppendJson gives the same bytes as for the record itself); copying a long list
// of tasks with their block trees costs as much as writing it.
template <typename T>
struct SharedRecord {
  std::shared_ptr<const void> owner;
  const T* head = nullptr;
  const std::vector<Node>* nodes = nullptr;

  // A copy of the complete record.
  T Full() const {
    T out = *head;
    out.nodes = *nodes;
    return out;
  }
};

// Lends out the records of a list that has no cache behind it: they move into one shared block.
template <typename T>
std::vector<SharedRecord<T>> ShareAll(std::vector<T> records) {
  auto block = std::make_shared<const std::vector<T>>(std::move(records));
  std::vector<SharedRecord<T>> out;
  out.reserve(block->size());
  for (const T& record : *block) out.push_back({block, &record, &record.nodes});
  return out;
}

OrderedJson ToJson(const SharedRecord<Task>& record);
void AppendJson(std::string& out, const SharedRecord<Task>& record);

// A list of records as a JSON array (an empty list is []).
template <typename T>
OrderedJson ToJsonList(const std::vector<T>& records) {
  OrderedJson out = OrderedJson::array();
  for (const auto& r : records) out.push_back(ToJson(r));
  return out;
}

// Parses record JSON text (a file's content) into a record.
template <typename T>
lh::Result<T> ParseRecord(std::string_view text) {
  auto parsed = lh::json::parse_ordered(text);
  if (!parsed) return std::unexpected(parsed.error());
  T record{};
  auto st = FromJson(*parsed, &record);
  if (!st) return std::unexpected(st.error());
  return record;
}

// Serialises a record for a file (indented) or a column (compact).
template <typename T>
std::string WriteRecord(const T& record, lh::json::Style style = lh::json::Style::kIndented) {
  return lh::json::write(ToJson(record), style);
}

}  // namespace lh::domain
