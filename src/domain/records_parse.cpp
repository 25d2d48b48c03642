// Lenient JSON input of the records (see FieldReader for the rules).
#include <string>
#include <utility>

#include "domain/json_fields.h"
#include "domain/records.h"

namespace lh::domain {
namespace {

// Each reader takes the element, the record to fill and the key prefix of nested values
// ("nodes[2]" for the third node of a list; empty at the top level).
template <typename J>
lh::Status Read(const J& j, Node* r, const std::string& path);

// Turns an element's path into the prefix its reader puts before keys. The path "nodes[2]" becomes
// "nodes[2].", so a bad id in that element can be named nodes[2].id; the empty top-level path adds
// no dot, so the same fault in the outer record is named just id.
template <typename J>
FieldReader<J> Fields(const J& j, const std::string& path) {
  return FieldReader<J>(j, path.empty() ? std::string() : path + ".");
}

// Reads a list of block-tree nodes by handing each element back to the Node overload of Read,
// which calls this function again for the node's children. The two recurse together as deep as the
// input nests. The forward declaration of that overload above is needed because argument-dependent
// lookup does not search the unnamed namespace, so the lambda finds only overloads declared before
// this point.
template <typename J>
lh::Status ReadNodeList(const FieldReader<J>& f, std::string_view key, std::vector<Node>* out) {
  return f.List(key, out, [](const J& e, Node* n, const std::string& p) { return Read(e, n, p); });
}

// Fills one node and, through its children, the whole subtree below it. As in the other overloads,
// the first field that fails ends the read with its status, so when both type and createdAt are
// wrong, the error is about type. Fields stored before the failure stay in r, which does no harm
// because ReadInto works on a scratch record.
template <typename J>
lh::Status Read(const J& j, Node* r, const std::string& path) {
  // Check looks at the element as a whole, so it gets the bare path, without the dot that Fields
  // appends for keys. It comes before the reader is built and any key is looked up.
  LH_RETURN_IF_ERROR(FieldReader<J>::Check(j, path));
  auto f = Fields(j, path);
  LH_RETURN_IF_ERROR(f.Text("id", &r->id));
  LH_RETURN_IF_ERROR(f.Text("type", &r->type));
  // An optional member keeps "no parent" apart from an empty id, so the key can be left out again
  // on writing.
  LH_RETURN_IF_ERROR(f.OptText("parentId", &r->parent_id));
  LH_RETURN_IF_ERROR(f.Text("contextId", &r->context_id));
  // The kind is taken over as text; nothing in this function compares it with the kContext
  // constants.
  LH_RETURN_IF_ERROR(f.Text("contextType", &r->context_type));
  LH_RETURN_IF_ERROR(f.Object("content", &r->content));
  LH_RETURN_IF_ERROR(f.Int("position", &r->position));
  LH_RETURN_IF_ERROR(f.OptText("actorId", &r->actor_id));
  LH_RETURN_IF_ERROR(f.TimeField("createdAt", &r->created_at));
  LH_RETURN_IF_ERROR(f.TimeField("updatedAt", &r->updated_at));
  // The children's status is the result of the whole read, so a failure anywhere in the subtree
  // fails this node and, in turn, the record that holds it. The first child of the third node has
  // the path "nodes[2].children[0]".
  return ReadNodeList(f, "children", &r->children);
}

template <typename J>
lh::Status Read(const J& j, Project* r, const std::string& path) {
  LH_RETURN_IF_ERROR(FieldReader<J>::Check(j, path));
  auto f = Fields(j, path);
  LH_RETURN_IF_ERROR(f.Text("id", &r->id));
  LH_RETURN_IF_ERROR(f.Text("name", &r->name));
  // A plain text member: a missing key and an empty string both end as "", and both are left out
  // when the project is written.
  LH_RETURN_IF_ERROR(f.Text("imageDataUrl", &r->image_data_url));
  LH_RETURN_IF_ERROR(f.OptText("deadlineId", &r->deadline_id));
  // Nodes are read before the two times here, so a bad node is reported ahead of a bad createdAt.
  // The order of reads affects which error comes first, not what a successful read stores.
  LH_RETURN_IF_ERROR(ReadNodeList(f, "nodes", &r->nodes));
  LH_RETURN_IF_ERROR(f.TimeField("createdAt", &r->created_at));
  return f.TimeField("updatedAt", &r->updated_at);
}

template <typename J>
lh::Status Read(const J& j, WikiPage* r, const std::string& path) {
  LH_RETURN_IF_ERROR(FieldReader<J>::Check(j, path));
  auto f = Fields(j, path);
  LH_RETURN_IF_ERROR(f.Text("id", &r->id));
  LH_RETURN_IF_ERROR(f.Text("projectId", &r->project_id));
  LH_RETURN_IF_ERROR(f.OptText("parentPageId", &r->parent_page_id));
  LH_RETURN_IF_ERROR(f.Text("title", &r->title));
  LH_RETURN_IF_ERROR(f.Int("position", &r->position));
  LH_RETURN_IF_ERROR(f.TimeField("createdAt", &r->created_at));
  LH_RETURN_IF_ERROR(f.TimeField("updatedAt", &r->updated_at));
  // Unlike in Project, the nodes come after the times, so a bad createdAt is reported before
  // anything inside the tree is looked at.
  return ReadNodeList(f, "nodes", &r->nodes);
}

template <typename J>
lh::Status Read(const J& j, MeetingNote* r, const std::string& path) {
  LH_RETURN_IF_ERROR(FieldReader<J>::Check(j, path));
  auto f = Fields(j, path);
  LH_RETURN_IF_ERROR(f.Text("id", &r->id));
  LH_RETURN_IF_ERROR(f.Text("projectId", &r->project_id));
  LH_RETURN_IF_ERROR(f.Text("title", &r->title));
  // The meeting's date goes through the same time reading as createdAt, so it is a full Time and
  // not a separate date-only form.
  LH_RETURN_IF_ERROR(f.TimeField("date", &r->date));
  LH_RETURN_IF_ERROR(f.TimeField("createdAt", &r->created_at));
  LH_RETURN_IF_ERROR(f.TimeField("updatedAt", &r->updated_at));
  return ReadNodeList(f, "nodes", &r->nodes);
}

template <typename J>
lh::Status Read(const J& j, Actor* r, const std::string& path) {
  LH_RETURN_IF_ERROR(FieldReader<J>::Check(j, path));
  auto f = Fields(j, path);
  LH_RETURN_IF_ERROR(f.Text("id", &r->id));
  LH_RETURN_IF_ERROR(f.Text("projectId", &r->project_id));
  LH_RETURN_IF_ERROR(f.Text("name", &r->name));
  LH_RETURN_IF_ERROR(f.Text("lastName", &r->last_name));
  LH_RETURN_IF_ERROR(f.Object("attributes", &r->attributes));
  LH_RETURN_IF_ERROR(f.TimeField("createdAt", &r->created_at));
  return f.TimeField("updatedAt", &r->updated_at);
}

template <typename J>
lh::Status Read(const J& j, Task* r, const std::string& path) {
  LH_RETURN_IF_ERROR(FieldReader<J>::Check(j, path));
  auto f = Fields(j, path);
  LH_RETURN_IF_ERROR(f.Text("id", &r->id));
  // Not optional: a missing key leaves an empty list, which is written back as [] and not dropped.
  LH_RETURN_IF_ERROR(f.TextList("projectIds", &r->project_ids));
  LH_RETURN_IF_ERROR(f.OptText("deadlineId", &r->deadline_id));
  LH_RETURN_IF_ERROR(f.OptText("nodeId", &r->node_id));
  LH_RETURN_IF_ERROR(f.OptText("contextId", &r->context_id));
  LH_RETURN_IF_ERROR(f.OptText("contextType", &r->context_type));
  LH_RETURN_IF_ERROR(f.OptText("groupId", &r->group_id));
  LH_RETURN_IF_ERROR(f.OptText("statusId", &r->status_id));
  LH_RETURN_IF_ERROR(f.Text("title", &r->title));
  LH_RETURN_IF_ERROR(f.OptTime("startedAt", &r->started_at));
  LH_RETURN_IF_ERROR(f.OptTime("doneAt", &r->done_at));
  LH_RETURN_IF_ERROR(f.Object("attributes", &r->attributes));
  LH_RETURN_IF_ERROR(ReadNodeList(f, "nodes", &r->nodes));
  LH_RETURN_IF_ERROR(f.TimeField("createdAt", &r->created_at));
  return f.TimeField("updatedAt", &r->updated_at);
}

template <typename J>
lh::Status Read(const J& j, Reminder* r, const std::string& path) {
  LH_RETURN_IF_ERROR(FieldReader<J>::Check(j, path));
  auto f = Fields(j, path);
  LH_RETURN_IF_ERROR(f.Text("id", &r->id));
  LH_RETURN_IF_ERROR(f.OptText("projectId", &r->project_id));
  LH_RETURN_IF_ERROR(f.OptText("nodeId", &r->node_id));
  LH_RETURN_IF_ERROR(f.OptText("contextId", &r->context_id));
  LH_RETURN_IF_ERROR(f.OptText("contextType", &r->context_type));
  LH_RETURN_IF_ERROR(f.Text("message", &r->message));
  LH_RETURN_IF_ERROR(f.TimeField("triggerAt", &r->trigger_at));
  // The scratch record starts with false, so a reminder without this key counts as not dismissed.
  LH_RETURN_IF_ERROR(f.Bool("dismissed", &r->dismissed));
  return f.TimeField("createdAt", &r->created_at);
}

template <typename J>
lh::Status Read(const J& j, Deadline* r, const std::string& path) {
  LH_RETURN_IF_ERROR(FieldReader<J>::Check(j, path));
  auto f = Fields(j, path);
  LH_RETURN_IF_ERROR(f.Text("id", &r->id));
  LH_RETURN_IF_ERROR(f.Text("projectId", &r->project_id));
  LH_RETURN_IF_ERROR(f.Text("name", &r->name));
  LH_RETURN_IF_ERROR(f.TimeField("date", &r->date));
  LH_RETURN_IF_ERROR(f.Text("description", &r->description));
  LH_RETURN_IF_ERROR(f.Bool("done", &r->done));
  return f.TimeField("createdAt", &r->created_at);
}

// This overload has to stay above the one for Topic, whose lambda calls it for each link and would
// not find it if it were declared later.
template <typename J>
lh::Status Read(const J& j, TopicLink* r, const std::string& path) {
  LH_RETURN_IF_ERROR(FieldReader<J>::Check(j, path));
  auto f = Fields(j, path);
  LH_RETURN_IF_ERROR(f.Text("id", &r->id));
  LH_RETURN_IF_ERROR(f.Text("topicId", &r->topic_id));
  LH_RETURN_IF_ERROR(f.Text("resourceId", &r->resource_id));
  LH_RETURN_IF_ERROR(f.Text("resourceType", &r->resource_type));
  return f.Text("resourceTitle", &r->resource_title);
}

template <typename J>
lh::Status Read(const J& j, Topic* r, const std::string& path) {
  LH_RETURN_IF_ERROR(FieldReader<J>::Check(j, path));
  auto f = Fields(j, path);
  LH_RETURN_IF_ERROR(f.Text("id", &r->id));
  LH_RETURN_IF_ERROR(f.Text("projectId", &r->project_id));
  LH_RETURN_IF_ERROR(f.Text("name", &r->name));
  LH_RETURN_IF_ERROR(f.Text("description", &r->description));
  // Kept as JSON text instead of being read into Node records, so the Node overload never runs on
  // it and no node fields inside it are checked here. The topic's own nodes, a few lines below, do
  // take that path.
  LH_RETURN_IF_ERROR(f.Raw("descriptionNodes", &r->description_nodes));
  LH_RETURN_IF_ERROR(f.Text("state", &r->state));
  LH_RETURN_IF_ERROR(f.Text("resolution", &r->resolution));
  LH_RETURN_IF_ERROR(ReadNodeList(f, "nodes", &r->nodes));
  LH_RETURN_IF_ERROR(f.TimeField("createdAt", &r->created_at));
  LH_RETURN_IF_ERROR(f.TimeField("updatedAt", &r->updated_at));
  // Works as ReadNodeList does, with TopicLink as the element type; p carries the link's path,
  // such as "links[0]", into the nested read.
  return f.List("links", &r->links,
                [](const J& e, TopicLink* l, const std::string& p) { return Read(e, l, p); });
}

template <typename J>
lh::Status Read(const J& j, Thread* r, const std::string& path) {
  LH_RETURN_IF_ERROR(FieldReader<J>::Check(j, path));
  auto f = Fields(j, path);
  LH_RETURN_IF_ERROR(f.Text("id", &r->id));
  LH_RETURN_IF_ERROR(f.Text("topicId", &r->topic_id));
  LH_RETURN_IF_ERROR(f.Text("name", &r->name));
  return f.TimeField("createdAt", &r->created_at);
}

template <typename J>
lh::Status Read(const J& j, Message* r, const std::string& path) {
  LH_RETURN_IF_ERROR(FieldReader<J>::Check(j, path));
  auto f = Fields(j, path);
  LH_RETURN_IF_ERROR(f.Text("id", &r->id));
  LH_RETURN_IF_ERROR(f.Text("threadId", &r->thread_id));
  LH_RETURN_IF_ERROR(f.Text("body", &r->body));
  LH_RETURN_IF_ERROR(f.OptText("author", &r->author));
  return f.TimeField("createdAt", &r->created_at);
}

template <typename J>
lh::Status Read(const J& j, Attachment* r, const std::string& path) {
  LH_RETURN_IF_ERROR(FieldReader<J>::Check(j, path));
  auto f = Fields(j, path);
  LH_RETURN_IF_ERROR(f.Text("id", &r->id));
  LH_RETURN_IF_ERROR(f.Text("projectId", &r->project_id));
  LH_RETURN_IF_ERROR(f.Text("filename", &r->filename));
  LH_RETURN_IF_ERROR(f.Text("mimeType", &r->mime_type));
  LH_RETURN_IF_ERROR(f.Int("size", &r->size));
  LH_RETURN_IF_ERROR(f.Text("sha256", &r->sha256));
  return f.TimeField("createdAt", &r->created_at);
}

template <typename J>
lh::Status Read(const J& j, AttachmentReference* r, const std::string& path) {
  LH_RETURN_IF_ERROR(FieldReader<J>::Check(j, path));
  auto f = Fields(j, path);
  LH_RETURN_IF_ERROR(f.Text("attachmentId", &r->attachment_id));
  LH_RETURN_IF_ERROR(f.Text("contextType", &r->context_type));
  return f.Text("contextId", &r->context_id);
}

template <typename J>
lh::Status Read(const J& j, ActivityEntry* r, const std::string& path) {
  LH_RETURN_IF_ERROR(FieldReader<J>::Check(j, path));
  auto f = Fields(j, path);
  LH_RETURN_IF_ERROR(f.Text("id", &r->id));
  LH_RETURN_IF_ERROR(f.Text("kind", &r->kind));
  LH_RETURN_IF_ERROR(f.Text("resourceId", &r->resource_id));
  LH_RETURN_IF_ERROR(f.Text("projectId", &r->project_id));
  LH_RETURN_IF_ERROR(f.Text("snippet", &r->snippet));
  return f.TimeField("createdAt", &r->created_at);
}

// Status and TaskGroup share one shape.
template <typename J, typename R>
lh::Status ReadIdName(const J& j, R* r, const std::string& path) {
  // R can be any record with text members id and name; the types differ only in the overload that
  // leads here.
  LH_RETURN_IF_ERROR(FieldReader<J>::Check(j, path));
  auto f = Fields(j, path);
  LH_RETURN_IF_ERROR(f.Text("id", &r->id));
  return f.Text("name", &r->name);
}

// ReadInto picks its reader by the record's pointer type, so each type needs a Read overload even
// when the work is shared. Inside this namespace plain Status is the record, which is why the
// result type is spelled lh::Status.
template <typename J>
lh::Status Read(const J& j, Status* r, const std::string& path) {
  return ReadIdName(j, r, path);
}

template <typename J>
lh::Status Read(const J& j, TaskGroup* r, const std::string& path) {
  return ReadIdName(j, r, path);
}

// The validate member has no JSON form and is not touched here, so a definition that was read
// carries an empty function; test it before calling it.
template <typename J>
lh::Status Read(const J& j, NodeDefinition* r, const std::string& path) {
  LH_RETURN_IF_ERROR(FieldReader<J>::Check(j, path));
  auto f = Fields(j, path);
  LH_RETURN_IF_ERROR(f.Text("type", &r->type));
  LH_RETURN_IF_ERROR(f.Text("label", &r->label));
  LH_RETURN_IF_ERROR(f.Text("icon", &r->icon));
  // For this list and the next, absent and [] are different values and must not be merged: absent
  // leaves the optional without a value, while [] gives it an empty vector.
  LH_RETURN_IF_ERROR(f.OptTextList("contextTypes", &r->context_types));
  LH_RETURN_IF_ERROR(f.OptTextList("allowedChildren", &r->allowed_children));
  return f.Object("defaultContent", &r->default_content);
}

// The record is replaced only on success, so missing keys are empty rather than left over.
template <typename J, typename T>
lh::Status ReadInto(const J& json, T* record) {
  // Value-initialised, so numbers start at 0, flags at false and optionals without a value before
  // any key is read.
  T parsed{};
  // The empty path marks the top level. This call can reach only the Read overloads declared above
  // it, so a new one belongs before this template.
  LH_RETURN_IF_ERROR(Read(json, &parsed, ""));
  *record = std::move(parsed);
  return Ok();
}

}  // namespace

// Defines the two public overloads for one record type, which differ in the JSON type and so in
// the J that the templates are instantiated with. The signatures must match those
// LH_DECLARE_RECORD_JSON declares in records.h.
#define LH_DEFINE_RECORD_FROM_JSON(T)                                                        \
  lh::Status FromJson(const OrderedJson& json, T* record) { return ReadInto(json, record); } \
  lh::Status FromJson(const Json& json, T* record) { return ReadInto(json, record); }

// Each type listed here needs a matching Read overload above, or ReadInto does not compile for it.
LH_DEFINE_RECORD_FROM_JSON(Node)
LH_DEFINE_RECORD_FROM_JSON(Project)
LH_DEFINE_RECORD_FROM_JSON(WikiPage)
LH_DEFINE_RECORD_FROM_JSON(MeetingNote)
LH_DEFINE_RECORD_FROM_JSON(Actor)
LH_DEFINE_RECORD_FROM_JSON(Task)
LH_DEFINE_RECORD_FROM_JSON(Reminder)
LH_DEFINE_RECORD_FROM_JSON(Deadline)
LH_DEFINE_RECORD_FROM_JSON(TopicLink)
LH_DEFINE_RECORD_FROM_JSON(Topic)
LH_DEFINE_RECORD_FROM_JSON(Thread)
LH_DEFINE_RECORD_FROM_JSON(Message)
LH_DEFINE_RECORD_FROM_JSON(Attachment)
LH_DEFINE_RECORD_FROM_JSON(AttachmentReference)
LH_DEFINE_RECORD_FROM_JSON(ActivityEntry)
LH_DEFINE_RECORD_FROM_JSON(Status)
LH_DEFINE_RECORD_FROM_JSON(TaskGroup)
LH_DEFINE_RECORD_FROM_JSON(NodeDefinition)
#undef LH_DEFINE_RECORD_FROM_JSON

}  // namespace lh::domain
