/*
 * Searches wiki pages, meeting notes and topics for rich-text mentions of one deadline.
 * FindReferences lists the projects, then each project's records, reads each record by id and
 * hands its nodes to ContainsDeadlineMention. That walks the block tree and passes each block's
 * rich text to ScanRichTextForDeadline, which makes the actual match; a topic's description is
 * parsed and goes to the same scan. Both walks keep a stack of pointers into the caller's data, so
 * that data must not change until they return.
 */
#include "service/reference_finder.h"

#include <utility>

namespace lh::service {

using domain::Node;

// The keys must agree with Reference::kTsFields in the header; change both together.
OrderedJson ToJson(const Reference& reference) {
  OrderedJson out = OrderedJson::object();
  out["resourceType"] = reference.resource_type;
  out["resourceId"] = reference.resource_id;
  out["resourceTitle"] = reference.resource_title;
  return out;
}

bool ScanRichTextForDeadline(const Json& value, const std::string& deadline_id) {
  std::vector<const Json*> stack{&value};
  while (!stack.empty()) {
    const Json* v = stack.back();
    stack.pop_back();
    if (v->is_array()) {
      // Reversed, so elements are visited in order.
      for (auto it = v->rbegin(); it != v->rend(); ++it) stack.push_back(&*it);
      continue;
    }
    // Text, numbers and null inside an array end here; only objects can be elements.
    if (!v->is_object()) continue;
    auto type = v->find("type");
    if (type != v->end() && *type == kDeadlineMentionType) {
      auto attrs = v->find("attrs");
      if (attrs != v->end() && attrs->is_object()) {
        auto id = attrs->find("id");
        // An id of another JSON kind never matches: the number 7 is not the text "7". A mention of
        // a different deadline falls through, so its children are still searched.
        if (id != attrs->end() && id->is_string() && *id == deadline_id) return true;
      }
    }
    auto children = v->find("children");
    // Pushed whatever its kind: the next pass expands an array, treats an object as one element
    // and drops the rest.
    if (children != v->end()) stack.push_back(&*children);
  }
  return false;
}

bool ContainsDeadlineMention(const std::vector<Node>& nodes, const std::string& deadline_id) {
  std::vector<const Node*> stack;
  // Pushed last to first, so the first node is popped first.
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) stack.push_back(&*it);
  while (!stack.empty()) {
    const Node* node = stack.back();
    stack.pop_back();
    if (node->content.is_object()) {
      auto rich = node->content.find("nodes");
      if (rich != node->content->end() && ScanRichTextForDeadline(*rich, deadline_id)) return true;
    }
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
      stack.push_back(&*it);
    }
  }
  return false;
}

namespace {

// A topic's description document is the same element list as a content group's "nodes".
bool DescriptionMentions(const std::string& raw, const std::string& deadline_id) {
  // Empty text is not valid JSON; a topic without a description is settled before the parser runs.
  if (raw.empty()) return false;
  auto parsed = json::parse(raw);
  // A description that does not parse counts as holding no mention.
  return parsed && ScanRichTextForDeadline(*parsed, deadline_id);
}

}  // namespace

ReferenceFinder::ReferenceFinder(std::shared_ptr<storage::ProjectRepository> projects,
                                 std::shared_ptr<storage::WikiRepository> wiki,
                                 std::shared_ptr<storage::MeetingRepository> meetings,
                                 std::shared_ptr<storage::TopicRepository> topics)
    : projects_(std::move(projects)),
      wiki_(std::move(wiki)),
      meetings_(std::move(meetings)),
      topics_(std::move(topics)) {}

Result<std::vector<Reference>> ReferenceFinder::FindReferences(const Context& ctx,
                                                               const std::string& deadline_id) {
  LH_ASSIGN_OR_RETURN(const std::vector<domain::Project> projects, projects_->List(ctx));
  std::vector<Reference> found;
  for (const domain::Project& project : projects) {
    LH_ASSIGN_OR_RETURN(const auto pages, wiki_->ListByProject(ctx, project.id));
    for (const domain::WikiPage& listed : pages) {
      auto page = wiki_->GetByID(ctx, listed.id);
      // The nodes come from the record just read, while the reference takes its id and title from
      // the list entry.
      if (page && ContainsDeadlineMention(page->nodes, deadline_id)) {
        found.push_back({"wiki", listed.id, listed.title});
      }
    }
    LH_ASSIGN_OR_RETURN(const auto notes, meetings_->ListByProject(ctx, project.id));
    for (const domain::MeetingNote& listed : notes) {
      auto note = meetings_->GetByID(ctx, listed.id);
      if (note && ContainsDeadlineMention(note->nodes, deadline_id)) {
        found.push_back({"meeting", listed.id, listed.title});
      }
    }
    LH_ASSIGN_OR_RETURN(const auto topics, topics_->ListByProject(ctx, project.id));
    for (const domain::Topic& listed : topics) {
      auto topic = topics_->GetByID(ctx, listed.id);
      // The description is parsed only when the block content holds no mention, and either way the
      // topic is added once.
      if (topic && (ContainsDeadlineMention(topic->nodes, deadline_id) ||
                    DescriptionMentions(topic->description_nodes, deadline_id))) {
        found.push_back({"topic", listed.id, listed.name});
      }
    }
  }
  return found;
}

}  // namespace lh::service
