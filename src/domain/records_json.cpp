// JSON output of the records: keys in table order, "left out when empty" applied per key.
#include <optional>
#include <string>
#include <vector>

#include "domain/records.h"

namespace lh::domain {
namespace {

OrderedJson TimeJson(const Time& t) { return FormatRFC3339(t); }

// An object field: the dynamic value as is (null stays null, an empty object stays {}).
OrderedJson ObjectJson(const Json& value) { return OrderedJson(value); }

void PutOptText(OrderedJson& out, const char* key, const std::optional<std::string>& value) {
  if (value) out[key] = *value;
}

void PutTextIfSet(OrderedJson& out, const char* key, const std::string& value) {
  if (!value.empty()) out[key] = value;
}

void PutOptTime(OrderedJson& out, const char* key, const std::optional<Time>& value) {
  if (value) out[key] = TimeJson(*value);
}

template <typename T>
void PutListIfSet(OrderedJson& out, const char* key, const std::vector<T>& list) {
  if (!list.empty()) out[key] = ToJsonList(list);
}

OrderedJson TextList(const std::vector<std::string>& list) {
  OrderedJson out = OrderedJson::array();
  for (const auto& item : list) out.push_back(item);
  return out;
}

OrderedJson OptTextList(const std::optional<std::vector<std::string>>& list) {
  if (!list) return nullptr;
  return TextList(*list);
}

// Raw JSON text embedded as JSON. Text that is not valid JSON cannot be embedded; it is written
// as a JSON string so the record still serialises and nothing is lost.
OrderedJson RawJson(const std::string& raw) {
  auto parsed = lh::json::parse_ordered(raw);
  if (parsed) return std::move(*parsed);
  return raw;
}

}  // namespace

OrderedJson ToJson(const Node& r) {
  OrderedJson out = OrderedJson::object();
  out["id"] = r.id;
  out["type"] = r.type;
  PutOptText(out, "parentId", r.parent_id);
  out["contextId"] = r.context_id;
  out["contextType"] = r.context_type;
  out["content"] = ObjectJson(r.content);
  out["position"] = r.position;
  PutOptText(out, "actorId", r.actor_id);
  out["createdAt"] = TimeJson(r.created_at);
  out["updatedAt"] = TimeJson(r.updated_at);
  PutListIfSet(out, "children", r.children);
  return out;
}

OrderedJson ToJson(const Project& r) {
  OrderedJson out = OrderedJson::object();
  out["id"] = r.id;
  out["name"] = r.name;
  PutTextIfSet(out, "imageDataUrl", r.image_data_url);
  PutOptText(out, "deadlineId", r.deadline_id);
  PutListIfSet(out, "nodes", r.nodes);
  out["createdAt"] = TimeJson(r.created_at);
  out["updatedAt"] = TimeJson(r.updated_at);
  return out;
}

OrderedJson ToJson(const WikiPage& r) {
  OrderedJson out = OrderedJson::object();
  out["id"] = r.id;
  out["projectId"] = r.project_id;
  PutOptText(out, "parentPageId", r.parent_page_id);
  out["title"] = r.title;
  out["position"] = r.position;
  out["createdAt"] = TimeJson(r.created_at);
  out["updatedAt"] = TimeJson(r.updated_at);
  PutListIfSet(out, "nodes", r.nodes);
  return out;
}

OrderedJson ToJson(const MeetingNote& r) {
  OrderedJson out = OrderedJson::object();
  out["id"] = r.id;
  out["projectId"] = r.project_id;
  out["title"] = r.title;
  out["date"] = TimeJson(r.date);
  out["createdAt"] = TimeJson(r.created_at);
  out["updatedAt"] = TimeJson(r.updated_at);
  PutListIfSet(out, "nodes", r.nodes);
  return out;
}

OrderedJson ToJson(const Actor& r) {
  OrderedJson out = OrderedJson::object();
  out["id"] = r.id;
  out["projectId"] = r.project_id;
  out["name"] = r.name;
  out["lastName"] = r.last_name;
  out["attributes"] = ObjectJson(r.attributes);
  out["createdAt"] = TimeJson(r.created_at);
  out["updatedAt"] = TimeJson(r.updated_at);
  return out;
}

OrderedJson ToJson(const Task& r) {
  OrderedJson out = OrderedJson::object();
  out["id"] = r.id;
  out["projectIds"] = TextList(r.project_ids);
  PutOptText(out, "deadlineId", r.deadline_id);
  PutOptText(out, "nodeId", r.node_id);
  PutOptText(out, "contextId", r.context_id);
  PutOptText(out, "contextType", r.context_type);
  PutOptText(out, "groupId", r.group_id);
  PutOptText(out, "statusId", r.status_id);
  out["title"] = r.title;
  PutOptTime(out, "startedAt", r.started_at);
  PutOptTime(out, "doneAt", r.done_at);
  if (!r.attributes.is_null() && !r.attributes.empty())
    out["attributes"] = ObjectJson(r.attributes);
  PutListIfSet(out, "nodes", r.nodes);
  out["createdAt"] = TimeJson(r.created_at);
  out["updatedAt"] = TimeJson(r.updated_at);
  return out;
}

OrderedJson ToJson(const Reminder& r) {
  OrderedJson out = OrderedJson::object();
  out["id"] = r.id;
  PutOptText(out, "projectId", r.project_id);
  PutOptText(out, "nodeId", r.node_id);
  PutOptText(out, "contextId", r.context_id);
  PutOptText(out, "contextType", r.context_type);
  out["message"] = r.message;
  out["triggerAt"] = TimeJson(r.trigger_at);
  out["dismissed"] = r.dismissed;
  out["createdAt"] = TimeJson(r.created_at);
  return out;
}

OrderedJson ToJson(const Deadline& r) {
  OrderedJson out = OrderedJson::object();
  out["id"] = r.id;
  out["projectId"] = r.project_id;
  out["name"] = r.name;
  out["date"] = TimeJson(r.date);
  out["description"] = r.description;
  out["done"] = r.done;
  out["createdAt"] = TimeJson(r.created_at);
  return out;
}

OrderedJson ToJson(const TopicLink& r) {
  OrderedJson out = OrderedJson::object();
  out["id"] = r.id;
  out["topicId"] = r.topic_id;
  out["resourceId"] = r.resource_id;
  out["resourceType"] = r.resource_type;
  out["resourceTitle"] = r.resource_title;
  return out;
}

OrderedJson ToJson(const Topic& r) {
  OrderedJson out = OrderedJson::object();
  out["id"] = r.id;
  out["projectId"] = r.project_id;
  out["name"] = r.name;
  out["description"] = r.description;
  if (!r.description_nodes.empty()) out["descriptionNodes"] = RawJson(r.description_nodes);
  out["state"] = r.state;
  out["resolution"] = r.resolution;
  PutListIfSet(out, "nodes", r.nodes);
  out["createdAt"] = TimeJson(r.created_at);
  out["updatedAt"] = TimeJson(r.updated_at);
  PutListIfSet(out, "links", r.links);
  return out;
}

OrderedJson ToJson(const Thread& r) {
  OrderedJson out = OrderedJson::object();
  out["id"] = r.id;
  out["topicId"] = r.topic_id;
  out["name"] = r.name;
  out["createdAt"] = TimeJson(r.created_at);
  return out;
}

OrderedJson ToJson(const Message& r) {
  OrderedJson out = OrderedJson::object();
  out["id"] = r.id;
  out["threadId"] = r.thread_id;
  out["body"] = r.body;
  PutOptText(out, "author", r.author);
  out["createdAt"] = TimeJson(r.created_at);
  return out;
}

OrderedJson ToJson(const Attachment& r) {
  OrderedJson out = OrderedJson::object();
  out["id"] = r.id;
  out["projectId"] = r.project_id;
  out["filename"] = r.filename;
  out["mimeType"] = r.mime_type;
  out["size"] = r.size;
  out["sha256"] = r.sha256;
  out["createdAt"] = TimeJson(r.created_at);
  return out;
}

OrderedJson ToJson(const AttachmentReference& r) {
  OrderedJson out = OrderedJson::object();
  out["attachmentId"] = r.attachment_id;
  out["contextType"] = r.context_type;
  out["contextId"] = r.context_id;
  return out;
}

OrderedJson ToJson(const ActivityEntry& r) {
  OrderedJson out = OrderedJson::object();
  out["id"] = r.id;
  out["kind"] = r.kind;
  out["resourceId"] = r.resource_id;
  out["projectId"] = r.project_id;
  PutTextIfSet(out, "snippet", r.snippet);
  out["createdAt"] = TimeJson(r.created_at);
  return out;
}

OrderedJson ToJson(const Status& r) {
  OrderedJson out = OrderedJson::object();
  out["id"] = r.id;
  out["name"] = r.name;
  return out;
}

OrderedJson ToJson(const TaskGroup& r) {
  OrderedJson out = OrderedJson::object();
  out["id"] = r.id;
  out["name"] = r.name;
  return out;
}

OrderedJson ToJson(const NodeDefinition& r) {
  OrderedJson out = OrderedJson::object();
  out["type"] = r.type;
  out["label"] = r.label;
  out["icon"] = r.icon;
  out["contextTypes"] = OptTextList(r.context_types);
  out["allowedChildren"] = OptTextList(r.allowed_children);
  out["defaultContent"] = ObjectJson(r.default_content);
  return out;
}

}  // namespace lh::domain
