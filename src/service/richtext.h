// The rich-text documents inside content groups ({"nodes": [elements]}) and the walk that finds
// the attachments they embed, plus the reference bookkeeping the node tree service does when a
// document is replaced.
//
// An element is {"type", "attrs"?, "children"?} or a text run {"type", "text", "marks"?}. An
// attachment embed is an element of type urn:lh:node:rtt:attachment-embed whose
// attrs.attachmentId is non-empty text. Values of the wrong JSON kind are skipped; walks never
// fail.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "attachments/store.h"
#include "common/context.h"
#include "common/json.h"
#include "domain/records.h"

namespace lh::service {

inline constexpr std::string_view kAttachmentEmbedType = "urn:lh:node:rtt:attachment-embed";

// True for the four content-group types whose content is a rich-text document.
bool IsContentGroupType(std::string_view type);

// Appends to ids the attachment id of every embed in elements (a JSON array; anything else adds
// nothing), depth first in document order, duplicates kept.
void WalkRttNodes(const Json& elements, std::vector<std::string>& ids);

// The ids embedded by a content object's "nodes" ({} or a missing/non-list "nodes" is empty).
std::set<std::string> EmbeddedAttachments(const Json& content);

// The ids a document replacement gains and loses.
struct AttachmentDiff {
  std::set<std::string> added;    // in the new document only
  std::set<std::string> removed;  // in the old document only
};
AttachmentDiff DiffAttachments(const Json& old_content, const Json& new_content);

// AddReference for each added id with the owner's context type and id. A failure is printed as
// "attachments: AddReference %s: %v" and the rest go on.
void AddReferences(const Context& ctx, attachments::Reconciler& store,
                   const std::set<std::string>& ids, const std::string& context_type,
                   const std::string& context_id);

// RemoveReference for each removed id that no content group of `nodes` (the owner's list as
// saved) still embeds: a reference stands for the owner, so another group of the same owner
// that shows the attachment keeps it alive. Failures print "attachments: RemoveReference %s: %v".
void ReleaseReferences(const Context& ctx, attachments::Reconciler& store,
                       const std::set<std::string>& ids, const std::vector<domain::Node>& nodes,
                       const std::string& context_type, const std::string& context_id);

}  // namespace lh::service
