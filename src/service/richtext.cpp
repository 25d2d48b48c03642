/*
 * Finds the attachments embedded in rich-text documents and keeps their references in step with
 * edits. WalkRttNodes collects ids, EmbeddedAttachments turns them into a set, and DiffAttachments
 * compares the sets of the old and new document. The diff's two sets are what AddReferences and
 * ReleaseReferences take; the latter walks the owner's saved nodes again before it lets an
 * attachment go.
 */
#include "service/richtext.h"

#include <array>

#include "common/log.h"

namespace lh::service {

// ReleaseReferences relies on this list: embeds in a node of a type not named here do not keep a
// reference alive.
bool IsContentGroupType(std::string_view type) {
  static constexpr std::array<std::string_view, 4> kGroups = {
      "urn:lh:node:wiki-content-group", "urn:lh:node:meeting-content-group",
      "urn:lh:node:task-content-group", "urn:lh:node:project-content-group"};
  for (auto group : kGroups) {
    if (type == group) return true;
  }
  return false;
}

void WalkRttNodes(const Json& elements, std::vector<std::string>& ids) {
  if (!elements.is_array()) return;
  // An explicit stack rather than recursion: a stored document may nest arbitrarily deep.
  struct Frame {
    const Json* list;
    size_t next;
  };
  std::vector<Frame> stack{{&elements, 0}};
  while (!stack.empty()) {
    // This reference is invalid once the stack grows, so nothing may use top after the push at the
    // end of the loop.
    Frame& top = stack.back();
    if (top.next >= top.list->size()) {
      stack.pop_back();
      continue;
    }
    // The index moves on before any descent, so when the child list is used up the parent resumes
    // at the next sibling.
    const Json& item = (*top.list)[top.next++];
    if (!item.is_object()) continue;
    auto type = item.find("type");
    if (type != item.end() && type->is_string() &&
        type->get_ref<const std::string&>() == kAttachmentEmbedType) {
      auto attrs = item.find("attrs");
      if (attrs != item.end() && attrs->is_object()) {
        auto id = attrs->find("attachmentId");
        if (id != attrs->end() && id->is_string() && !id->get_ref<const std::string&>().empty()) {
          ids.push_back(id->get<std::string>());
        }
      }
    }
    auto children = item.find("children");
    // The child list lands on top and is finished before the remaining siblings, which gives
    // document order.
    if (children != item.end() && children->is_array()) stack.push_back({&*children, 0});
  }
}

std::set<std::string> EmbeddedAttachments(const Json& content) {
  std::vector<std::string> ids;
  if (content.is_object()) {
    if (auto nodes = content.find("nodes"); nodes != content.end()) WalkRttNodes(*nodes, ids);
  }
  // Building the set drops duplicates: a, b, a becomes {a, b}.
  return {ids.begin(), ids.end()};
}

AttachmentDiff DiffAttachments(const Json& old_content, const Json& new_content) {
  const auto before = EmbeddedAttachments(old_content);
  const auto after = EmbeddedAttachments(new_content);
  AttachmentDiff diff;
  // Example: before {a, b} and after {b, c} give added {c} and removed {a}; b is in both and needs
  // no change.
  for (const auto& id : after) {
    if (!before.contains(id)) diff.added.insert(id);
  }
  for (const auto& id : before) {
    if (!after.contains(id)) diff.removed.insert(id);
  }
  return diff;
}

void AddReferences(const Context& ctx, attachments::Reconciler& store,
                   const std::set<std::string>& ids, const std::string& context_type,
                   const std::string& context_id) {
  for (const auto& id : ids) {
    if (auto added = store.AddReference(ctx, id, context_type, context_id); !added) {
      Print("attachments: AddReference " + id + ": " + added.error().message());
    }
  }
}

void ReleaseReferences(const Context& ctx, attachments::Reconciler& store,
                       const std::set<std::string>& ids, const std::vector<domain::Node>& nodes,
                       const std::string& context_type, const std::string& context_id) {
  // Skips walking every node when nothing was removed.
  if (ids.empty()) return;
  std::set<std::string> still_shown;
  for (const auto& node : nodes) {
    if (!IsContentGroupType(node.type)) continue;
    still_shown.merge(EmbeddedAttachments(node.content));
  }
  for (const auto& id : ids) {
    if (still_shown.contains(id)) continue;
    if (auto removed = store.RemoveReference(ctx, id, context_type, context_id); !removed) {
      Print("attachments: RemoveReference " + id + ": " + removed.error().message());
    }
  }
}

}  // namespace lh::service
