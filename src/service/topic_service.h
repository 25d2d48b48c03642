// Topics: questions under discussion inside a project, with an open/closed state, a resolution,
// links to other resources of the project, a rich-text description and block content.
//
// Messages: "topic name cannot be empty", "invalid resource type: %s", "description nodes are
// not valid JSON: %s", "description nodes are nested too deeply (max %d levels)"; an unknown id
// gives the repository's not-found error. A failed operation writes and records nothing.
//
// Activity: "topic-updated" (name changed), "topic-state-changed" ("closed"/"open") and
// "topic-resolution-changed", recorded only after the write succeeded and after the topic's lock
// is released; a failed record is printed ("activity: Record %s for topic %s: %v"), never
// returned.
//
// Locks: Update, Close, Reopen and SetResolution hold this service's striped lock keyed by the
// topic id around their load-change-save. Links, the description document and block content are
// single repository operations that the repository's Update keeps, so none undoes another. Lock
// order: a block tree's lock (held by the node tree service around GetByIDForNodes/SaveNodes)
// before the topic lock.
//
// Peers: the activity recorder and the thread service (releases the attachment references of the
// messages of a deleted topic) are optional, set once at start-up; not owned.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/context.h"
#include "common/error.h"
#include "common/striped_lock.h"
#include "common/time.h"
#include "domain/records.h"
#include "service/peers.h"
#include "storage/repositories.h"

namespace lh::service {

class ThreadService;

// Deepest nesting of arrays and objects accepted in a topic's description document. Deeper
// documents would overflow the stack of the recursive readers and writers of stored records.
inline constexpr int kMaxDescriptionDepth = 512;

class TopicService final : public TopicProjectLookup, public TopicNodes {
 public:
  explicit TopicService(std::shared_ptr<storage::TopicRepository> topics,
                        const Clock& clock = SystemClock());

  void SetActivityRecorder(ActivityRecorder* recorder) { recorder_ = recorder; }
  void SetThreadService(ThreadService* threads) { threads_ = threads; }

  // Repository list (SQLite lists carry neither links nor description) and read.
  Result<std::vector<domain::Topic>> ListByProject(const Context& ctx,
                                                   const std::string& project_id);
  Result<domain::Topic> GetByID(const Context& ctx, const std::string& id);
  Result<std::string> ProjectIDForTopic(const Context& ctx, const std::string& topic_id) override;

  // A new open topic with the trimmed name and description and no resolution.
  Result<domain::Topic> Create(const Context& ctx, const std::string& project_id,
                               const std::string& name, const std::string& description);
  // Sets the trimmed name and description; records "topic-updated" only when the name changed.
  Result<domain::Topic> Update(const Context& ctx, const std::string& id, const std::string& name,
                               const std::string& description);
  // Deletes the topic (what goes with it depends on the back end). With a thread service that
  // counts attachment references, the topic's messages are listed first (a failure stops the
  // delete) and their references are released after the delete succeeded.
  lh::Status Delete(const Context& ctx, const std::string& id);
  // State "closed" with this resolution (empty clears it); records "topic-state-changed".
  lh::Status Close(const Context& ctx, const std::string& id, const std::string& resolution);
  // State "open", resolution kept; records "topic-state-changed".
  lh::Status Reopen(const Context& ctx, const std::string& id);
  // Replaces the resolution; records "topic-resolution-changed" even when it is unchanged.
  lh::Status SetResolution(const Context& ctx, const std::string& id,
                           const std::string& resolution);
  // Links a resource of type "wiki", "meeting", "actor", "task" or "deadline" (exactly); the
  // resource is not verified. Returns the new link.
  Result<domain::TopicLink> AddLink(const Context& ctx, const std::string& topic_id,
                                    const std::string& resource_id,
                                    const std::string& resource_type,
                                    const std::string& resource_title);
  lh::Status RemoveLink(const Context& ctx, const std::string& topic_id,
                        const std::string& link_id);
  // Stores the description document as given; empty text stores "[]". Text that is not JSON, or
  // nests deeper than kMaxDescriptionDepth, is refused before anything is written.
  lh::Status SaveDescriptionNodes(const Context& ctx, const std::string& topic_id,
                                  const std::string& raw_json);

  // Block content, for the node tree service.
  Result<domain::Topic> GetByIDForNodes(const Context& ctx, const std::string& id);
  Result<std::vector<domain::Node>> GetNodes(const Context& ctx,
                                             const std::string& topic_id) override;
  lh::Status SaveNodes(const Context& ctx, const std::string& topic_id,
                       const std::vector<domain::Node>& nodes) override;

 private:
  template <typename Change>
  Result<domain::Topic> Mutate(const Context& ctx, const std::string& id, Change&& change);
  void RecordActivity(const Context& ctx, std::string_view kind, const domain::Topic& topic,
                      const std::string& snippet);

  std::shared_ptr<storage::TopicRepository> topics_;
  const Clock& clock_;
  ActivityRecorder* recorder_ = nullptr;
  ThreadService* threads_ = nullptr;
  StripedLock locks_;
};

}  // namespace lh::service
