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

// Counts the attachment references held by thread messages. Implemented by the attachment store;
// absent (null) while attachments are disabled, and then messages are stored without counting.
class MessageAttachmentReconciler {
 public:
  virtual ~MessageAttachmentReconciler() = default;
  // Adds one reference from the owner (context type, context id) to the attachment.
  virtual lh::Status AddReference(const Context& ctx, const std::string& attachment_id,
                                  const std::string& context_type,
                                  const std::string& context_id) = 0;
  // Drops one reference from the owner; the references the attachment still has afterwards.
  virtual lh::Result<int64_t> RemoveReference(const Context& ctx,
                                              const std::string& attachment_id,
                                              const std::string& context_type,
                                              const std::string& context_id) = 0;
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
