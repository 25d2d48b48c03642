// Projects: creation, renaming, the image shown for a project, its headline deadline, and the
// delete that removes everything kept under the project.
//
// Messages: "project name cannot be empty", "image is too large (max 5 MB)", "image is not a
// regular file: %s"; file-system errors ("open <path>: <reason>") pass through; an unknown id
// gives the repository's not-found error. A failed operation writes nothing.
//
// Locks: every load-change-save of a project (Rename, SetImageFromFile, ClearImage, SetDeadline)
// runs under this service's striped lock keyed by the project id, so concurrent changes of
// different fields all survive. The image file is read before the lock is taken. Delete calls
// its peers without holding any lock of its own.
//
// Peers: the task service (clears the project from task project lists) and the reminder service
// (deletes the project's reminders) are optional, set once at start-up before any concurrent
// use; they are not owned and must outlive this service. An absent peer's clean-up step is
// skipped.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/context.h"
#include "common/error.h"
#include "common/striped_lock.h"
#include "domain/records.h"
#include "storage/repositories.h"

namespace lh::service {

class TaskService;
class ReminderService;

// Largest image file accepted, in bytes (5 MiB).
inline constexpr int64_t kMaxProjectImageBytes = 5 * 1024 * 1024;

class ProjectService {
 public:
  explicit ProjectService(std::shared_ptr<storage::ProjectRepository> projects);

  void SetTaskService(TaskService* tasks) { tasks_ = tasks; }
  void SetReminderService(ReminderService* reminders) { reminders_ = reminders; }

  // Every project without node lists, in the repository's order.
  Result<std::vector<domain::Project>> List(const Context& ctx);
  // A new project with a fresh id and the trimmed name; "project name cannot be empty" before
  // anything is stored.
  Result<domain::Project> Create(const Context& ctx, const std::string& name);
  // Sets the trimmed name; "project name cannot be empty" before anything is read.
  lh::Status Rename(const Context& ctx, const std::string& id, const std::string& name);
  // Deletes the project (and what the back end keeps under it), then takes the id out of every
  // task's project list, then deletes the project's reminders. A failed delete (JSON: not-found
  // for an unknown id) stops before the clean-up; the two clean-up steps both run even when the
  // first fails, and the first error is returned.
  lh::Status Delete(const Context& ctx, const std::string& id);
  // Sets the image from the file at path as a data URL ("data:<type>;base64,<bytes>"), the type
  // taken from the file name's extension (letter case ignored; application/octet-stream when
  // none or unknown). The file must be a regular file of at most kMaxProjectImageBytes; it is
  // opened without blocking (a FIFO or device never hangs the call) and at most the limit plus
  // one byte is read. Returns the stored project.
  Result<domain::Project> SetImageFromFile(const Context& ctx, const std::string& id,
                                           const std::string& path);
  // Removes the image.
  lh::Status ClearImage(const Context& ctx, const std::string& id);
  // Sets or clears (absent or empty text) the headline deadline; the id is not validated.
  lh::Status SetDeadline(const Context& ctx, const std::string& id,
                         const std::optional<std::string>& deadline_id);

 private:
  template <typename Change>
  Result<domain::Project> Mutate(const Context& ctx, const std::string& id, Change&& change);

  std::shared_ptr<storage::ProjectRepository> projects_;
  TaskService* tasks_ = nullptr;
  ReminderService* reminders_ = nullptr;
  StripedLock locks_;
};

// Reads a whole regular file of at most max_bytes. Fails with the file system's error when it
// cannot be opened or read, with "image is not a regular file: %s" for a folder, FIFO, device or
// socket, and with "image is too large (max 5 MB)" when it is longer than max_bytes.
Result<std::string> ReadImageFile(const std::string& path, int64_t max_bytes);

}  // namespace lh::service
