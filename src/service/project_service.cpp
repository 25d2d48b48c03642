/*
 * Changes a stored project by loading its record, altering it in memory and writing the whole
 * record back. Mutate holds that sequence, and the rename, image and deadline operations give it
 * just the field change, after checking names or reading the image file. Create stores a new
 * record without the lock. Deletion removes the record first and then calls whichever peers are
 * set.
 */
#include "service/project_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "common/crypto.h"
#include "common/fs.h"
#include "common/mime.h"
#include "common/strings.h"
#include "common/uuid.h"
#include "service/reminder_service.h"
#include "service/task_service.h"

namespace lh::service {

using domain::Project;

namespace {

constexpr char kNameEmpty[] = "project name cannot be empty";

// Closes the descriptor on every path out of ReadImageFile.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  // A failed open leaves a negative value here, which must not reach close.
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor twice.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Integer division turns 5242880 bytes into "5"; a limit that is not a whole number of MiB is
// rounded down in the text.
std::unexpected<Error> TooLarge(int64_t max_bytes) {
  return Fail(ErrorCode::kInvalid,
              "image is too large (max " + std::to_string(max_bytes / (1024 * 1024)) + " MB)");
}

}  // namespace

Result<std::string> ReadImageFile(const std::string& path, int64_t max_bytes) {
  // O_NONBLOCK: opening a FIFO without a writer would otherwise wait forever. It has no effect on
  // reads of a regular file, the only kind read below.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return Fail(OsError("open", path, errno));
  struct stat st {};
  // Checks the opened descriptor, not the path, so the file tested is the file read even if the
  // path is replaced meanwhile.
  if (::fstat(fd.get(), &st) != 0) return Fail(OsError("stat", path, errno));
  if (!S_ISREG(st.st_mode)) {
    return Fail(ErrorCode::kInvalid, "image is not a regular file: " + path);
  }
  if (st.st_size > max_bytes) return TooLarge(max_bytes);

  // The size may change between fstat and read; never hold more than the limit plus one byte.
  const size_t cap = static_cast<size_t>(max_bytes) + 1;
  std::string bytes;
  bytes.reserve(std::min(static_cast<size_t>(st.st_size) + 1, cap));
  char chunk[64 * 1024];
  while (bytes.size() < cap) {
    // The last request shrinks so that bytes never passes cap. With a 5 MiB limit, 80 full chunks
    // give 5242880 bytes and the next read asks for one.
    const size_t want = std::min(sizeof(chunk), cap - bytes.size());
    ssize_t n = ::read(fd.get(), chunk, want);
    if (n < 0) {
      // An interrupted read delivered no data, so repeating it loses nothing.
      if (errno == EINTR) continue;
      return Fail(OsError("read", path, errno));
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<size_t>(n));
  }
  // The extra byte tells a full file from a longer one: 5242880 bytes pass, 5242881 fail.
  if (bytes.size() > static_cast<size_t>(max_bytes)) return TooLarge(max_bytes);
  return bytes;
}

ProjectService::ProjectService(std::shared_ptr<storage::ProjectRepository> projects)
    : projects_(std::move(projects)) {}

Result<std::vector<Project>> ProjectService::List(const Context& ctx) {
  return projects_->List(ctx);
}

Result<Project> ProjectService::Create(const Context& ctx, const std::string& name) {
  const std::string_view trimmed = TrimSpace(name);
  if (trimmed.empty()) return Fail(ErrorCode::kInvalid, kNameEmpty);
  Project project;
  project.id = NewUUID();
  project.name = std::string(trimmed);
  LH_RETURN_IF_ERROR(projects_->Create(ctx, project));
  return project;
}

template <typename Change>
Result<Project> ProjectService::Mutate(const Context& ctx, const std::string& id, Change&& change) {
  // Taken before the load: otherwise a rename and a deadline change could load the same record,
  // and the later write would undo the earlier.
  auto guard = locks_.Lock(id);
  LH_ASSIGN_OR_RETURN(Project project, projects_->GetByID(ctx, id));
  // The change cannot report failure, so callers validate first. It must not call Mutate again,
  // since even another id may share this mutex.
  change(project);
  LH_RETURN_IF_ERROR(projects_->Update(ctx, project));
  return project;
}

lh::Status ProjectService::Rename(const Context& ctx, const std::string& id,
                                  const std::string& name) {
  const std::string trimmed(TrimSpace(name));
  if (trimmed.empty()) return Fail(ErrorCode::kInvalid, kNameEmpty);
  LH_RETURN_IF_ERROR(Mutate(ctx, id, [&](Project& p) { p.name = trimmed; }));
  return Ok();
}

lh::Status ProjectService::Delete(const Context& ctx, const std::string& id) {
  // A failed delete may leave the project in place: its tasks and reminders must stay with it.
  LH_RETURN_IF_ERROR(projects_->Delete(ctx, id));
  lh::Status first = Ok();
  if (tasks_ != nullptr) {
    auto cleared = tasks_->RemoveProjectReference(ctx, id);
    // Tests true while no step has failed, so a later error never replaces an earlier one. By now
    // the project itself is already deleted.
    if (first && !cleared) first = cleared;
  }
  if (reminders_ != nullptr) {
    auto removed = reminders_->DeleteByProject(ctx, id);
    if (first && !removed) first = removed;
  }
  return first;
}

Result<Project> ProjectService::SetImageFromFile(const Context& ctx, const std::string& id,
                                                 const std::string& path) {
  // Runs before the project is looked up, so a bad file is reported even when the id is unknown.
  LH_ASSIGN_OR_RETURN(const std::string bytes, ReadImageFile(path, kMaxProjectImageBytes));
  // Base64 writes four characters for every three bytes, so a file at the limit becomes 6990508
  // characters plus the prefix.
  const std::string url = "data:" + MimeTypeForPath(path) + ";base64," + Base64Encode(bytes);
  return Mutate(ctx, id, [&](Project& p) { p.image_data_url = url; });
}

lh::Status ProjectService::ClearImage(const Context& ctx, const std::string& id) {
  LH_RETURN_IF_ERROR(Mutate(ctx, id, [](Project& p) { p.image_data_url.clear(); }));
  return Ok();
}

lh::Status ProjectService::SetDeadline(const Context& ctx, const std::string& id,
                                       const std::optional<std::string>& deadline_id) {
  std::optional<std::string> ref = deadline_id;
  // Empty text becomes absent, so the record has one form for "no deadline".
  if (ref && ref->empty()) ref.reset();
  LH_RETURN_IF_ERROR(Mutate(ctx, id, [&](Project& p) { p.deadline_id = ref; }));
  return Ok();
}

}  // namespace lh::service
