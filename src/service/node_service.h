// Block trees: the typed nodes owned by a project, wiki page, meeting note, task or topic (the
// tree's context). The service keeps no tree of its own: every operation loads the owner's flat
// node list, changes it in memory and saves the whole list back; parent ids and positions give
// the structure. The registry decides which types may stand where.
//
// Messages: "unknown node type: %s", "node type %s is not allowed as root in context %s",
// "parent node not found: %s", "node type %s is not allowed as child of %s", "node not found: %s"
// (CreateAfter), "not found" (UpdateContent and Move of a node not in the list, and saving into
// an owner that does not exist), "unknown context type: %s", "task service not available",
// "topic service not available", "context id cannot be empty" (EnsureContext). A failed save
// leaves the stored list as it was.
//
// Loading: a missing owner record is an empty list; "task" and "topic" without their peer are an
// empty list too (saving then fails with the "not available" message).
//
// Locks: every operation that changes a tree (EnsureContext, Create, CreateAfter, UpdateContent,
// Move, Delete) holds the tree's lock, keyed by (context type, context id), across load,
// reconciliation and save, so overlapping changes of one tree never lose each other. The lock is
// striped (a fixed set of mutexes). Lock order: the tree lock before the task's record lock
// (TaskService::SaveNodes takes it) and before the attachment store's mutex. GetTree takes none.
//
// Attachment references (UpdateContent of the four content-group types, when a reconciler is
// set): references the new document gains are added before the list is saved; references it
// loses are released only after the save succeeded, and not while another content group of the
// same owner still embeds the attachment. Failures are printed, never returned. Create and Delete
// do not touch references.
//
// Peers (registry, task service, topic nodes, reconciler) are set once at start-up, are not
// owned, and must outlive the service.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "attachments/store.h"
#include "common/context.h"
#include "common/error.h"
#include "common/json.h"
#include "common/striped_lock.h"
#include "common/time.h"
#include "domain/records.h"
#include "registry/registry.h"
#include "service/task_service.h"
#include "storage/repositories.h"

namespace lh::service {

struct CreateNodeRequest {
  std::string type;
  std::optional<std::string> parent_id;  // none: a root node
  std::string context_id;
  std::string context_type;
  Json content;          // null: the definition's default content; {} is kept as {}
  int64_t position = 0;  // negative: after the last sibling
};

class NodeService {
 public:
  NodeService(std::shared_ptr<storage::WikiRepository> wiki,
              std::shared_ptr<storage::MeetingRepository> meetings,
              std::shared_ptr<storage::ProjectRepository> projects,
              std::shared_ptr<const registry::Registry> registry,
              const Clock& clock = SystemClock());

  void SetTaskService(TaskService* tasks) { tasks_ = tasks; }
  void SetTopicNodes(TopicNodes* topics) { topics_ = topics; }
  void SetAttachmentReconciler(attachments::Reconciler* reconciler) { attachments_ = reconciler; }

  // Every node definition of the registry.
  std::vector<domain::NodeDefinition> GetDefinitions() const;

  // The roots with their children filled in, each level by position ascending (ties in list
  // order); empty when there are none. Built from the roots with a visited set, so nodes whose
  // parent is missing, nodes on a parent cycle and second copies of a node never appear, and the
  // walk always ends.
  Result<std::vector<domain::Node>> GetTree(const Context& ctx, const std::string& context_id,
                                            const std::string& context_type);

  // Makes sure the page ("wiki") or note ("meeting") with that id exists: when missing, creates
  // it in project_id with the id as its title. Other context types: "unknown context type: %s".
  lh::Status EnsureContext(const Context& ctx, const std::string& context_id,
                           const std::string& context_type, const std::string& project_id);

  Result<domain::Node> Create(const Context& ctx, const CreateNodeRequest& request);
  // A node of the type right after the given one (same parent, position + 1); later siblings
  // move up by one.
  Result<domain::Node> CreateAfter(const Context& ctx, const std::string& context_id,
                                   const std::string& context_type,
                                   const std::string& after_node_id, const std::string& type);
  // Replaces the node's content as sent (no validation) and stamps its update time.
  lh::Status UpdateContent(const Context& ctx, const std::string& context_id,
                           const std::string& context_type, const std::string& node_id,
                           const Json& content);
  // Sets parent (none: a root) and position as given; nothing about the parent is checked.
  lh::Status Move(const Context& ctx, const std::string& context_id,
                  const std::string& context_type, const std::string& node_id,
                  const std::optional<std::string>& new_parent_id, int64_t position);
  // Removes the node and its descendants; an unknown id saves the list unchanged.
  lh::Status Delete(const Context& ctx, const std::string& context_id,
                    const std::string& context_type, const std::string& node_id);

 private:
  Result<std::vector<domain::Node>> LoadFlat(const Context& ctx, const std::string& context_id,
                                             const std::string& context_type);
  lh::Status Persist(const Context& ctx, const std::string& context_id,
                     const std::string& context_type, std::vector<domain::Node> nodes);
  std::unique_lock<std::mutex> LockTree(const std::string& context_type,
                                        const std::string& context_id);
  // "node type %s is not allowed as root in context %s" unless the definition allows it.
  static lh::Status CheckRoot(const domain::NodeDefinition& def, const std::string& context_type);
  domain::Node NewNode(const std::string& type, const std::optional<std::string>& parent_id,
                       const std::string& context_id, const std::string& context_type, Json content,
                       int64_t position) const;

  std::shared_ptr<storage::WikiRepository> wiki_;
  std::shared_ptr<storage::MeetingRepository> meetings_;
  std::shared_ptr<storage::ProjectRepository> projects_;
  std::shared_ptr<const registry::Registry> registry_;
  const Clock& clock_;
  TaskService* tasks_ = nullptr;
  TopicNodes* topics_ = nullptr;
  attachments::Reconciler* attachments_ = nullptr;
  StripedLock tree_locks_;
};

}  // namespace lh::service
