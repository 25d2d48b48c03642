// The narrow peer interfaces through which services reach each other. Services receive them
// through setter operations at start-up, so either implementation (or none) can be plugged in.
#pragma once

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

}  // namespace lh::service
