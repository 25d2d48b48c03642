/*
 * Keeps node definitions in a map keyed by their type string and supplies the built-in set that
 * fills it. RegisterDefaults takes the list from DefaultDefinitions, which composes entries
 * through Def and AddFrame, and passes each one to Register, so defaults and later additions
 * follow the same path. The child lists built here are what the node service checks a new child
 * against, so a type missing from its parent's list is refused there. Lookups copy the result out
 * while the shared lock is held, so a later Register cannot change what a caller already has.
 */
#include "registry/registry.h"

#include <mutex>
#include <utility>

namespace lh::registry {

lh::Status Registry::Register(NodeDefinition definition) {
  if (definition.type.empty()) return Fail(ErrorCode::kInvalid, "node type cannot be empty");
  std::unique_lock lock(mu_);
  // The key needs its own copy, because the definition that holds the type string is itself moved
  // into the map by the next statement.
  std::string type = definition.type;
  definitions_.insert_or_assign(std::move(type), std::move(definition));
  return Ok();
}

// The map's transparent comparator lets the string_view be looked up directly, without building a
// temporary string. The copy into the return value is finished before the lock is released.
std::optional<NodeDefinition> Registry::Get(std::string_view type) const {
  std::shared_lock lock(mu_);
  auto it = definitions_.find(type);
  if (it == definitions_.end()) return std::nullopt;
  return it->second;
}

// With the defaults, "urn:lh:node:checklist" gives a present but empty list, while an unregistered
// type gives nullopt. A caller that only wants to know whether a child is allowed can treat both
// as a refusal, as NodeService::Create does.
std::optional<std::vector<std::string>> Registry::AllowedChildren(std::string_view type) const {
  std::shared_lock lock(mu_);
  auto it = definitions_.find(type);
  if (it == definitions_.end()) return std::nullopt;
  return it->second.allowed_children;
}

std::vector<NodeDefinition> Registry::All() const {
  std::shared_lock lock(mu_);
  std::vector<NodeDefinition> out;
  out.reserve(definitions_.size());
  // The map iterates in key order, so the result is sorted by type string and not by order of
  // registration.
  for (const auto& [type, definition] : definitions_) out.push_back(definition);
  return out;
}

namespace {

constexpr char kRtt[] = "urn:lh:node:rtt:";

// Rtt("text") gives "urn:lh:node:rtt:text", a different type from the plain "urn:lh:node:text".
// Both families have a text and a heading, so the prefix is what keeps their map keys apart.
std::string Rtt(std::string_view element) { return std::string(kRtt) + std::string(element); }

using List = std::optional<std::vector<std::string>>;

// The two list parameters have the same type, so swapping them still compiles: contexts come
// first, children second.
NodeDefinition Def(std::string type, std::string label, std::string icon, List context_types,
                   List allowed_children, Json default_content) {
  NodeDefinition d;
  d.type = std::move(type);
  d.label = std::move(label);
  d.icon = std::move(icon);
  d.context_types = std::move(context_types);
  d.allowed_children = std::move(allowed_children);
  d.default_content = std::move(default_content);
  return d;
}

// The frame of one block tree: a root block and the content group it holds.
void AddFrame(std::vector<NodeDefinition>& defs, const std::string& context, std::string label) {
  // For the context "wiki" the two types are "urn:lh:node:wiki-block" and
  // "urn:lh:node:wiki-content-group".
  const std::string block = "urn:lh:node:" + context + "-block";
  const std::string group = "urn:lh:node:" + context + "-content-group";
  // The block may be a root only in its own context, and the group is the one child type it
  // accepts.
  defs.push_back(
      Def(block, std::move(label), "layout", List{{context}}, List{{group}}, Json::object()));
  // The inner vector is spelled out to make a list that is present but empty; a bare List{} would
  // be nullopt. With no child types allowed, the group keeps its document inside its own content,
  // under "nodes", instead of as child nodes.
  defs.push_back(Def(group, "Content Group", "align-left", List{std::vector<std::string>{}},
                     List{std::vector<std::string>{}}, Json{{"nodes", Json::array()}}));
}

std::vector<NodeDefinition> DefaultDefinitions() {
  // As a context list, none puts no limit on where the type may be a root. As a child list, empty
  // marks a leaf: the type is known, but accepts no children.
  const List none = std::nullopt;
  const List empty = std::vector<std::string>{};
  std::vector<NodeDefinition> defs;
  // Four frames of two definitions make 8, then come 4 plain blocks, 20 rich-text elements and the
  // question: 33. The number only saves reallocations, but it should follow the list when entries
  // are added or removed.
  defs.reserve(33);
  AddFrame(defs, "wiki", "Wiki Block");
  AddFrame(defs, "meeting", "Meeting Block");
  AddFrame(defs, "task", "Task Block");
  AddFrame(defs, "project", "Project Block");

  // Text may nest inside text, while a heading accepts text and checklist items but no further
  // heading.
  defs.push_back(Def("urn:lh:node:text", "Text", "type", none,
                     List{{"urn:lh:node:text", "urn:lh:node:heading", "urn:lh:node:checklist",
                           "urn:lh:node:radiobutton"}},
                     Json{{"body", ""}}));
  defs.push_back(Def("urn:lh:node:heading", "Heading", "heading", none,
                     List{{"urn:lh:node:text", "urn:lh:node:checklist"}},
                     Json{{"level", 2}, {"text", ""}}));
  defs.push_back(Def("urn:lh:node:checklist", "Checklist Item", "check", none, empty,
                     Json{{"label", ""}, {"checked", false}}));
  // "selected" starts as null, so a new item holds neither of its two options.
  defs.push_back(Def("urn:lh:node:radiobutton", "Y/N", "toggle-left", none, empty,
                     Json{{"selected", nullptr}, {"label", ""}, {"options", {"Yes", "No"}}}));

  const List inline_elements = InlineElementTypes();
  const List block_elements = BlockElementTypes();
  const Json no_content = Json::object();
  defs.push_back(
      Def(Rtt("paragraph"), "Paragraph", "align-left", none, inline_elements, no_content));
  defs.push_back(
      Def(Rtt("heading"), "Heading", "heading", none, inline_elements, Json{{"level", 2}}));
  defs.push_back(
      Def(Rtt("text"), "Text", "type", none, empty, Json{{"text", ""}, {"marks", Json::array()}}));
  defs.push_back(
      Def(Rtt("bullet-list"), "Bullet List", "list", none, List{{Rtt("list-item")}}, no_content));
  defs.push_back(Def(Rtt("ordered-list"), "Ordered List", "list-ordered", none,
                     List{{Rtt("list-item")}}, Json{{"start", 1}}));
  // The block elements include both list types, so lists nest by alternating: bullet-list,
  // list-item, bullet-list and so on. A list item is not itself a block element, so it is accepted
  // only inside a list.
  defs.push_back(Def(Rtt("list-item"), "List Item", "list", none, block_elements, no_content));
  defs.push_back(Def(Rtt("blockquote"), "Blockquote", "quote", none, block_elements, no_content));
  // Narrower than a paragraph: code takes plain text, with no mentions, links or hard breaks.
  defs.push_back(Def(Rtt("code-block"), "Code Block", "code", none, List{{Rtt("text")}},
                     Json{{"language", ""}}));
  defs.push_back(Def(Rtt("hard-break"), "Hard Break", "corner-down-left", none, empty, no_content));
  defs.push_back(Def(Rtt("horizontal-rule"), "Horizontal Rule", "minus", none, empty, no_content));
  defs.push_back(Def(Rtt("meeting-mention"), "Meeting Mention", "calendar", none, empty,
                     Json{{"id", ""}, {"title", ""}}));
  defs.push_back(Def(Rtt("actor-mention"), "Actor Mention", "user", none, empty,
                     Json{{"id", ""}, {"name", ""}, {"lastName", ""}}));
  defs.push_back(Def(Rtt("deadline-mention"), "Deadline Mention", "alarm-clock", none, empty,
                     Json{{"id", ""}, {"name", ""}, {"date", ""}}));
  defs.push_back(Def(Rtt("reminder-mention"), "Reminder Mention", "bell", none, empty,
                     Json{{"id", ""}, {"message", ""}, {"triggerAt", ""}, {"dismissed", false}}));
  defs.push_back(
      Def(Rtt("link-preview"), "Link Preview", "link", none, empty,
          Json{{"url", ""}, {"previewType", ""}, {"title", ""}, {"subtitle", ""}, {"status", ""}}));
  defs.push_back(Def(Rtt("link-chip"), "Link Chip", "link", none, empty, Json{{"url", ""}}));
  defs.push_back(Def(Rtt("slack-message"), "Slack Message", "message-square", none, empty,
                     Json{{"url", ""},
                          {"author", ""},
                          {"authorAvatar", ""},
                          {"text", ""},
                          {"channel", ""},
                          {"timestamp", ""},
                          {"isReply", false}}));
  defs.push_back(Def(Rtt("wiki-mention"), "Wiki Mention", "file-text", none, empty,
                     Json{{"id", ""}, {"title", ""}}));
  defs.push_back(Def(Rtt("task-mention"), "Task Mention", "check-square", none, empty,
                     Json{{"id", ""}, {"title", ""}}));
  defs.push_back(Def(Rtt("topic-mention"), "Topic Mention", "message-circle", none, empty,
                     Json{{"id", ""}, {"name", ""}}));
  // No default child list names this type, and its context list names just "topic", so under the
  // defaults it is created as a root of a topic.
  defs.push_back(Def("urn:lh:node:question", "Question", "help-circle", List{{"topic"}}, empty,
                     Json{{"question", ""}, {"thread", Json::array()}, {"conclusion", ""}}));
  return defs;
}

}  // namespace

const std::vector<std::string>& BlockElementTypes() {
  // Built on the first call, which the language makes safe across threads, and kept until the
  // program ends, so the returned reference stays valid.
  static const std::vector<std::string> types = {
      Rtt("paragraph"),  Rtt("heading"),    Rtt("bullet-list"),     Rtt("ordered-list"),
      Rtt("blockquote"), Rtt("code-block"), Rtt("horizontal-rule"),
  };
  return types;
}

const std::vector<std::string>& InlineElementTypes() {
  // The attachment embed may stand inside paragraphs and headings but has no definition: it is
  // never created as a block.
  static const std::vector<std::string> types = {
      Rtt("text"),
      Rtt("hard-break"),
      Rtt("meeting-mention"),
      Rtt("actor-mention"),
      Rtt("deadline-mention"),
      Rtt("reminder-mention"),
      Rtt("link-preview"),
      Rtt("link-chip"),
      Rtt("slack-message"),
      Rtt("wiki-mention"),
      Rtt("task-mention"),
      Rtt("topic-mention"),
      Rtt("attachment-embed"),
  };
  return types;
}

void RegisterDefaults(Registry& registry) {
  // Register fails only on an empty type, and each default has one, so the status can be dropped.
  // Running this again puts the defaults back over any definition registered under the same type.
  for (auto& definition : DefaultDefinitions()) (void)registry.Register(std::move(definition));
}

}  // namespace lh::registry
