/*
 * Decides for each file operation whether it fails or goes on to the wrapped file system.
 * Operations that can fail first go through Check, which counts the call and looks for a matching
 * rule; a non-zero errno becomes the returned error. Rules, counters and the partial-write flag
 * share one mutex, which is not held during the real file access.
 */
#include "support/fault_fs.h"

#include <algorithm>

namespace lh::testing {

void FaultFs::FailNth(Op op, int n, int err) {
  std::lock_guard lock(mu_);
  // Turns the relative n into an absolute call number: after 3 calls, n = 1 gives 4. n must be at
  // least 1, since a stored 0 marks a substring rule.
  rules_.push_back(Rule{op, calls_[op] + n, "", err});
}

void FaultFs::FailPaths(Op op, std::string substring, int err) {
  std::lock_guard lock(mu_);
  rules_.push_back(Rule{op, 0, std::move(substring), err});
}

void FaultFs::SetPartialWrites(bool partial) {
  std::lock_guard lock(mu_);
  partial_writes_ = partial;
}

void FaultFs::Clear() {
  std::lock_guard lock(mu_);
  rules_.clear();
  partial_writes_ = false;
}

int FaultFs::calls(Op op) const {
  std::lock_guard lock(mu_);
  auto it = calls_.find(op);
  return it == calls_.end() ? 0 : it->second;
}

int FaultFs::Check(Op op, const std::string& path, const std::string& other) {
  std::lock_guard lock(mu_);
  // Counted before the rules are looked at, so failed calls advance the numbering too.
  const int call = ++calls_[op];
  // The first matching rule in order of adding wins; a numbered rule behind it stays in the list,
  // and its call number passes unused.
  for (auto it = rules_.begin(); it != rules_.end(); ++it) {
    if (it->op != op) continue;
    if (it->at_call != 0) {
      if (it->at_call != call) continue;
      int err = it->err;
      rules_.erase(it);  // a numbered failure happens once
      return err;
    }
    if (path.find(it->substring) != std::string::npos ||
        (!other.empty() && other.find(it->substring) != std::string::npos)) {
      return it->err;
    }
  }
  return 0;
}

Result<std::string> FaultFs::ReadFile(const std::string& path) {
  if (int err = Check(Op::kRead, path)) return Fail(OsError("open", path, err));
  return inner_.ReadFile(path);
}

Status FaultFs::WriteFile(const std::string& path, std::string_view bytes, mode_t mode) {
  if (int err = Check(Op::kWrite, path)) {
    bool partial;
    {
      // Check has already released the mutex, which is not recursive, so it can be taken again
      // here.
      std::lock_guard lock(mu_);
      partial = partial_writes_;
    }
    // Half is rounded down: 5 bytes leave 2. The result is dropped because the injected error is
    // returned either way.
    if (partial) (void)inner_.WriteFile(path, bytes.substr(0, bytes.size() / 2), mode);
    return Fail(OsError("write", path, err));
  }
  return inner_.WriteFile(path, bytes, mode);
}

Status FaultFs::MkdirAll(const std::string& path, mode_t mode) {
  if (int err = Check(Op::kMkdir, path)) return Fail(OsError("mkdir", path, err));
  return inner_.MkdirAll(path, mode);
}

Result<std::vector<DirEntry>> FaultFs::ListDir(const std::string& path) {
  if (int err = Check(Op::kList, path)) return Fail(OsError("open", path, err));
  return inner_.ListDir(path);
}

Status FaultFs::Rename(const std::string& from, const std::string& to) {
  if (int err = Check(Op::kRename, from, to)) return Fail(OsError("rename", from + " " + to, err));
  return inner_.Rename(from, to);
}

Status FaultFs::Remove(const std::string& path) {
  if (int err = Check(Op::kRemove, path)) return Fail(OsError("remove", path, err));
  return inner_.Remove(path);
}

Status FaultFs::RemoveAll(const std::string& path) {
  if (int err = Check(Op::kRemoveAll, path)) return Fail(OsError("unlink", path, err));
  return inner_.RemoveAll(path);
}

}  // namespace lh::testing
