// The narrow peer interfaces through which services reach each other. Services receive them
// through setter operations at start-up, so either implementation (or none) can be plugged in.
#pragma once

#include <cstdint>
#include <string>

#include "common/context.h"
#include "common/error.h"

namespace lh::service {

// Appends an entry to the activity log. Implemented by ActivityService.
class ActivityRecorder {
 public:
  virtual ~ActivityRecorder() = default;
  // Stores one entry; the error is the repository's. Callers only log a failure.
  virtual lh::Status Record(const Context& ctx, const std::string& kind,
                            const std::string& resource_id, const std::string& project_id,
                            const std::string& snippet) = 0;
};

// Looks up the name of a user-defined task status. Implemented by StatusService.
class StatusLookup {
 public:
  virtual ~StatusLookup() = default;
  // The status's name, or the repository's error (not-found for an unknown id).
  virtual lh::Result<std::string> StatusName(const Context& ctx, const std::string& id) = 0;
};

// How the node service reaches the node list of a topic: implemented by the topic service.
class TopicNodes {
 public:
  virtual ~TopicNodes() = default;
  // The topic's nodes; the not-found error when the topic does not exist.
  virtual Result<std::vector<domain::Node>> GetNodes(const Context& ctx,
                                                     const std::string& topic_id) = 0;
  // Replaces the topic's node list; not-found when the topic does not exist.
  virtual lh::Status SaveNodes(const Context& ctx, const std::string& topic_id,
                               const std::vector<domain::Node>& nodes) = 0;
};

// Finds the project of a topic. Implemented by TopicService.
class TopicProjectLookup {
 public:
  virtual ~TopicProjectLookup() = default;
  // The topic's project id, or the repository's error (not-found for an unknown id).
  virtual lh::Result<std::string> ProjectIDForTopic(const Context& ctx,
                                                    const std::string& topic_id) = 0;
};

}  // namespace lh::service
