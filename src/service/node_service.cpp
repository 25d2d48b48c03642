/*
 * Stores and edits trees of content nodes for five kinds of owner: wiki page, meeting note,
 * project, task and topic. A tree is kept as one flat list whose nodes name their parent by id,
 * and GetTree nests it for reading. Each edit takes the tree's lock, loads the full list with
 * LoadFlat, changes it in memory and writes it back with Persist. The lock must span load and
 * save, or one edit would overwrite another. The registry decides which types may be created and
 * where.
 */
#include "service/node_service.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <utility>

#include "common/uuid.h"
#include "service/richtext.h"

namespace lh::service {

using domain::Node;

namespace {

Error UnknownContext(const std::string& context_type) {
  return Error(ErrorCode::kInvalid, "unknown context type: " + context_type);
}

// Roots have no parent id; stored data may also carry an empty one.
std::string_view ParentOf(const Node& node) {
  return node.parent_id ? std::string_view(*node.parent_id) : std::string_view();
}

// A missing owner record means an empty tree.
template <typename Record>
Result<std::vector<Node>> NodesOrEmpty(Result<Record> record) {
  if (!record) {
    // Only not-found becomes an empty tree. If another read error did too, the next edit would
    // save its short list over the nodes that could not be read.
    if (is_not_found(record.error())) return std::vector<Node>{};
    return Fail(record.error());
  }
  return std::move(record->nodes);
}

// Returns the first match when ids repeat. The pointer goes stale once the vector grows, so
// callers finish with it before adding a node.
Node* FindNode(std::vector<Node>& nodes, const std::string& id) {
  for (auto& node : nodes) {
    if (node.id == id) return &node;
  }
  return nullptr;
}

// Stable, so nodes with equal positions stay in list order.
void SortByPosition(std::vector<Node>& nodes) {
  std::stable_sort(nodes.begin(), nodes.end(),
                   [](const Node& a, const Node& b) { return a.position < b.position; });
}

}  // namespace

NodeService::NodeService(std::shared_ptr<storage::WikiRepository> wiki,
                         std::shared_ptr<storage::MeetingRepository> meetings,
                         std::shared_ptr<storage::ProjectRepository> projects,
                         std::shared_ptr<const registry::Registry> registry, const Clock& clock)
    : wiki_(std::move(wiki)),
      meetings_(std::move(meetings)),
      projects_(std::move(projects)),
      registry_(std::move(registry)),
      clock_(clock) {}

std::vector<domain::NodeDefinition> NodeService::GetDefinitions() const { return registry_->All(); }

// Returns the lock already held; the caller must keep it in a local variable until its save is
// done. The mutex is not recursive, so a method holding it must not call another that locks the
// same tree.
std::unique_lock<std::mutex> NodeService::LockTree(const std::string& context_type,
                                                   const std::string& context_id) {
  // The unit separator cannot occur in either part, so ("a", "b\x1fc") and ("a\x1fb", "c")
  // never share a key.
  return tree_locks_.Lock(context_type + '\x1f' + context_id);
}

Result<std::vector<Node>> NodeService::LoadFlat(const Context& ctx, const std::string& context_id,
                                                const std::string& context_type) {
  if (context_type == domain::kContextProject) {
    return NodesOrEmpty(projects_->GetByID(ctx, context_id));
  }
  if (context_type == domain::kContextWiki) return NodesOrEmpty(wiki_->GetByID(ctx, context_id));
  if (context_type == domain::kContextMeeting) {
    return NodesOrEmpty(meetings_->GetByID(ctx, context_id));
  }
  if (context_type == domain::kContextTask) {
    // Without the service a read shows an empty tree, while Persist fails with kUnavailable, so an
    // edit is never reported as saved when it was not.
    if (tasks_ == nullptr) return std::vector<Node>{};
    return NodesOrEmpty(tasks_->GetByIDForNodes(ctx, context_id));
  }
  if (context_type == domain::kContextTopic) {
    if (topics_ == nullptr) return std::vector<Node>{};
    auto nodes = topics_->GetNodes(ctx, context_id);
    // The topic service returns the node list itself and not a record holding one, so NodesOrEmpty
    // does not fit and its not-found rule is repeated here.
    if (!nodes && is_not_found(nodes.error())) return std::vector<Node>{};
    return nodes;
  }
  return Fail(UnknownContext(context_type));
}

// Writes the complete list, so a node left out of it is removed; Delete relies on this. The list
// is taken by value because the children are cleared here, which leaves the list of a caller that
// passed a copy untouched.
lh::Status NodeService::Persist(const Context& ctx, const std::string& context_id,
                                const std::string& context_type, std::vector<Node> nodes) {
  for (auto& node : nodes) node.children.clear();  // stored flat
  if (context_type == domain::kContextTask) {
    if (tasks_ == nullptr) return Fail(ErrorCode::kUnavailable, "task service not available");
    return tasks_->SaveNodes(ctx, context_id, nodes);
  }
  if (context_type == domain::kContextWiki) return wiki_->SaveNodes(ctx, context_id, nodes);
  if (context_type == domain::kContextMeeting) {
    return meetings_->SaveNodes(ctx, context_id, nodes);
  }
  if (context_type == domain::kContextProject) {
    return projects_->SaveNodes(ctx, context_id, nodes);
  }
  if (context_type == domain::kContextTopic) {
    if (topics_ == nullptr) return Fail(ErrorCode::kUnavailable, "topic service not available");
    return topics_->SaveNodes(ctx, context_id, nodes);
  }
  return Fail(UnknownContext(context_type));
}

// Example: A is a root at position 1, B is a child of A, C is a root at 0, and D names a missing
// parent. The roots are A and C, the walk order is A, C, B, and D is never reached. B moves into
// A, and sorting the top level gives C, then A with B inside.
Result<std::vector<Node>> NodeService::GetTree(const Context& ctx, const std::string& context_id,
                                               const std::string& context_type) {
  LH_ASSIGN_OR_RETURN(std::vector<Node> flat, LoadFlat(ctx, context_id, context_type));
  // Children of each id, in list order. With duplicate ids every copy shares one child list,
  // and the visited set below hands each stored node out once.
  std::unordered_map<std::string_view, std::vector<size_t>> children_of;
  std::vector<size_t> roots;
  for (size_t i = 0; i < flat.size(); ++i) {
    const std::string_view parent = ParentOf(flat[i]);
    if (parent.empty()) {
      roots.push_back(i);
    } else {
      // The keys are views into the parent ids in flat. That holds because flat is never resized
      // and its nodes are moved out only after the last lookup.
      children_of[parent].push_back(i);
    }
  }
  // Breadth first from the roots: nodes never reached (missing parent, parent cycle) are left
  // out, and a node is taken once even if several copies of its parent id exist.
  std::vector<size_t> order = roots;
  // SIZE_MAX stands for "no parent". It is never used as an index, since each non-root gets its
  // real value before it joins the order.
  std::vector<size_t> parent_index(flat.size(), SIZE_MAX);
  std::vector<bool> visited(flat.size(), false);
  for (size_t r : roots) visited[r] = true;
  // Goes by index because the loop appends to order as it runs; an iterator would break when the
  // vector reallocates.
  for (size_t k = 0; k < order.size(); ++k) {
    const size_t i = order[k];
    auto it = children_of.find(flat[i].id);
    if (it == children_of.end()) continue;
    for (size_t c : it->second) {
      if (visited[c]) continue;
      visited[c] = true;
      parent_index[c] = i;
      order.push_back(c);
    }
  }
  // Drops children that came along with the stored nodes, which would otherwise appear next to the
  // ones attached below.
  for (size_t i : order) flat[i].children.clear();
  // Deepest first, each node moves into its parent, so every subtree is complete when moved.
  // Children arrive in reverse list order; reversing before the stable sort keeps ties in list
  // order.
  for (size_t k = order.size(); k-- > roots.size();) {
    const size_t i = order[k];
    flat[parent_index[i]].children.push_back(std::move(flat[i]));
  }
  std::vector<Node> tree;
  tree.reserve(roots.size());
  for (size_t k = 0; k < roots.size(); ++k) tree.push_back(std::move(flat[order[k]]));
  // Sort every level.
  std::vector<std::vector<Node>*> levels{&tree};
  while (!levels.empty()) {
    std::vector<Node>* level = levels.back();
    levels.pop_back();
    // The top level was filled in forward order, so it must not be reversed. Two children B1 and
    // B2 at the same position arrive as B2, B1 and are turned back here.
    if (level != &tree) std::reverse(level->begin(), level->end());
    SortByPosition(*level);
    // Pointers to the child lists are taken only after this level is sorted, because sorting moves
    // nodes between slots and an earlier pointer would then lead to another node's children.
    for (auto& node : *level) {
      if (!node.children.empty()) levels.push_back(&node.children);
    }
  }
  return tree;
}

// Makes sure a wiki page or meeting note exists to hold nodes, creating it if needed; calling it
// again for an existing one changes nothing. Other context types are refused before any lock or
// read.
lh::Status NodeService::EnsureContext(const Context& ctx, const std::string& context_id,
                                      const std::string& context_type,
                                      const std::string& project_id) {
  if (context_type != domain::kContextWiki && context_type != domain::kContextMeeting) {
    return Fail(UnknownContext(context_type));
  }
  // An empty id would make the repository draw a random one: a stray record on every call.
  if (context_id.empty()) return Fail(ErrorCode::kInvalid, "context id cannot be empty");
  // Covers both the lookup and the create, so two calls for the same id cannot both find nothing
  // and both create the record.
  auto lock = LockTree(context_type, context_id);
  if (context_type == domain::kContextWiki) {
    auto found = wiki_->GetByID(ctx, context_id);
    if (found) return Ok();
    // An error other than not-found says nothing about whether the page exists, so it is passed on
    // and nothing is created.
    if (!is_not_found(found.error())) return Fail(found.error());
    domain::WikiPage page;
    page.id = context_id;
    page.project_id = project_id;
    // No title is passed in, so the id serves as one.
    page.title = context_id;
    return wiki_->Create(ctx, page);
  }
  auto found = meetings_->GetByID(ctx, context_id);
  if (found) return Ok();
  if (!is_not_found(found.error())) return Fail(found.error());
  domain::MeetingNote note;
  note.id = context_id;
  note.project_id = project_id;
  note.title = context_id;
  return meetings_->Create(ctx, note);
}

lh::Status NodeService::CheckRoot(const domain::NodeDefinition& def,
                                  const std::string& context_type) {
  // An absent list and an empty one both mean any context. A list naming one context accepts that
  // context alone, unless it also holds "*".
  if (!def.context_types || def.context_types->empty()) return Ok();
  for (const auto& allowed : *def.context_types) {
    if (allowed == context_type || allowed == "*") return Ok();
  }
  return Fail(ErrorCode::kInvalid,
              "node type " + def.type + " is not allowed as root in context " + context_type);
}

Node NodeService::NewNode(const std::string& type, const std::optional<std::string>& parent_id,
                          const std::string& context_id, const std::string& context_type,
                          Json content, int64_t position) const {
  Node node;
  node.id = NewUUID();
  node.type = type;
  node.parent_id = parent_id;
  node.context_id = context_id;
  node.context_type = context_type;
  node.content = std::move(content);
  node.position = position;
  node.created_at = clock_.Now();
  // Copied from created_at instead of reading the clock again, so a new node has two equal times.
  node.updated_at = node.created_at;
  return node;
}

Result<Node> NodeService::Create(const Context& ctx, const CreateNodeRequest& request) {
  auto def = registry_->Get(request.type);
  if (!def) return Fail(ErrorCode::kInvalid, "unknown node type: " + request.type);
  // An empty parent id counts as none, and parent_id below then stays unset, so the empty text is
  // not stored.
  const bool is_root = !request.parent_id || request.parent_id->empty();
  // The type and root checks need no tree, so they come before the lock. The child check has to
  // wait, since the parent's type is known only from the loaded list.
  if (is_root) LH_RETURN_IF_ERROR(CheckRoot(*def, request.context_type));

  auto lock = LockTree(request.context_type, request.context_id);
  LH_ASSIGN_OR_RETURN(std::vector<Node> nodes,
                      LoadFlat(ctx, request.context_id, request.context_type));
  std::optional<std::string> parent_id;
  if (!is_root) {
    parent_id = request.parent_id;
    const Node* parent = FindNode(nodes, *parent_id);
    if (parent == nullptr) {
      return Fail(ErrorCode::kInvalid, "parent node not found: " + *parent_id);
    }
    auto allowed = registry_->AllowedChildren(parent->type);
    // A missing list refuses the child just as an empty one does, so a parent whose type is no
    // longer registered takes no children.
    if (!allowed || std::find(allowed->begin(), allowed->end(), request.type) == allowed->end()) {
      return Fail(ErrorCode::kInvalid,
                  "node type " + request.type + " is not allowed as child of " + parent->type);
    }
  }
  int64_t position = request.position;
  // A negative position asks for the end: siblings at 0 and 5 give 6. A position of zero or more
  // is stored as given and shifts nobody; on a tie GetTree shows the new node last, because it is
  // appended to the list.
  if (position < 0) {
    // One after the highest sibling, 0 for the first.
    const std::string_view parent = parent_id ? std::string_view(*parent_id) : "";
    position = 0;
    for (const auto& node : nodes) {
      if (ParentOf(node) == parent) position = std::max(position, node.position + 1);
    }
  }
  // Only null selects the type's default content; an empty object is kept as the caller's choice.
  Json content = request.content.is_null() ? def->default_content.get() : request.content;
  Node node = NewNode(request.type, parent_id, request.context_id, request.context_type,
                      std::move(content), position);
  // A copy goes into the list, since the list is given away to Persist and the node is still to be
  // returned.
  nodes.push_back(node);
  LH_RETURN_IF_ERROR(Persist(ctx, request.context_id, request.context_type, std::move(nodes)));
  return node;
}

Result<Node> NodeService::CreateAfter(const Context& ctx, const std::string& context_id,
                                      const std::string& context_type,
                                      const std::string& after_node_id, const std::string& type) {
  auto def = registry_->Get(type);
  if (!def) return Fail(ErrorCode::kInvalid, "unknown node type: " + type);
  auto lock = LockTree(context_type, context_id);
  LH_ASSIGN_OR_RETURN(std::vector<Node> nodes, LoadFlat(ctx, context_id, context_type));
  const Node* after = FindNode(nodes, after_node_id);
  if (after == nullptr) return Fail(ErrorCode::kInvalid, "node not found: " + after_node_id);
  // The new node becomes a sibling of the given one. A stored empty parent id turns into nullopt
  // here, so the root check below applies to it too.
  const std::optional<std::string> parent_id =
      ParentOf(*after).empty() ? std::nullopt : after->parent_id;
  if (!parent_id) LH_RETURN_IF_ERROR(CheckRoot(*def, context_type));
  const int64_t position = after->position + 1;
  const std::string parent(ParentOf(*after));
  // Makes room by moving later siblings up by one. With siblings at 0, 1 and 2, inserting after
  // the first moves the others to 2 and 3 and leaves 1 free for the new node.
  for (auto& node : nodes) {
    if (ParentOf(node) == parent && node.position >= position) ++node.position;
  }
  Node node = NewNode(type, parent_id, context_id, context_type, def->default_content, position);
  nodes.push_back(node);
  LH_RETURN_IF_ERROR(Persist(ctx, context_id, context_type, std::move(nodes)));
  return node;
}

lh::Status NodeService::UpdateContent(const Context& ctx, const std::string& context_id,
                                      const std::string& context_type, const std::string& node_id,
                                      const Json& content) {
  auto lock = LockTree(context_type, context_id);
  LH_ASSIGN_OR_RETURN(std::vector<Node> nodes, LoadFlat(ctx, context_id, context_type));
  Node* node = FindNode(nodes, node_id);
  // Also the result for a missing owner, which loads as an empty tree.
  if (node == nullptr) return FailNotFound();
  const bool reconcile = attachments_ != nullptr && IsContentGroupType(node->type);
  AttachmentDiff diff;
  if (reconcile) {
    // Must run before the content is replaced below, as it compares the old document with the new
    // one.
    diff = DiffAttachments(node->content, content);
    // Added before the save: a document is never stored embedding an attachment that nothing
    // keeps alive. A failed save then leaves an extra reference, which only delays a cleanup.
    AddReferences(ctx, *attachments_, diff.added, context_type, context_id);
  }
  node->content = content;
  node->updated_at = clock_.Now();
  // Passes a copy, because the list, now holding the new content, is needed again for the release.
  // A failed save returns here, so no reference is released.
  LH_RETURN_IF_ERROR(Persist(ctx, context_id, context_type, nodes));
  // Released only once the document that stops using them is stored.
  if (reconcile) {
    ReleaseReferences(ctx, *attachments_, diff.removed, nodes, context_type, context_id);
  }
  return Ok();
}

lh::Status NodeService::Move(const Context& ctx, const std::string& context_id,
                             const std::string& context_type, const std::string& node_id,
                             const std::optional<std::string>& new_parent_id, int64_t position) {
  auto lock = LockTree(context_type, context_id);
  LH_ASSIGN_OR_RETURN(std::vector<Node> nodes, LoadFlat(ctx, context_id, context_type));
  Node* node = FindNode(nodes, node_id);
  if (node == nullptr) return FailNotFound();
  // Descendants move along without being touched, since they name this node by its id. An empty
  // parent id makes it a root.
  node->parent_id =
      new_parent_id && !new_parent_id->empty() ? new_parent_id : std::optional<std::string>();
  // Stored as given, with siblings left where they are. The node also keeps its place in the list,
  // and that place decides ties in GetTree.
  node->position = position;
  node->updated_at = clock_.Now();
  return Persist(ctx, context_id, context_type, std::move(nodes));
}

lh::Status NodeService::Delete(const Context& ctx, const std::string& context_id,
                               const std::string& context_type, const std::string& node_id) {
  auto lock = LockTree(context_type, context_id);
  LH_ASSIGN_OR_RETURN(std::vector<Node> nodes, LoadFlat(ctx, context_id, context_type));
  std::set<std::string, std::less<>> marked{node_id};
  // Repeats until a pass adds nothing, because a child may stand before its parent in the list.
  // For C under B, B under A, listed C, B, A, deleting A marks B in the first pass and C in the
  // second; the third ends the loop. A parent cycle also ends, as an id already marked does not
  // count as growth.
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& node : nodes) {
      const std::string_view parent = ParentOf(node);
      if (!parent.empty() && marked.contains(parent) && marked.insert(node.id).second) {
        grew = true;
      }
    }
  }
  std::vector<Node> kept;
  kept.reserve(nodes.size());
  for (auto& node : nodes) {
    // Goes by id, so copies sharing a marked id are dropped together. An id that matches no node
    // is not an error, and the list is still saved.
    if (!marked.contains(node.id)) kept.push_back(std::move(node));
  }
  return Persist(ctx, context_id, context_type, std::move(kept));
}

}  // namespace lh::service
