// A file system for tests that passes every call to a real one but fails chosen operations, so
// tests can prove what a failed write, rename or listing leaves behind (running as root defeats
// permission-based failures). Thread-safe.
#pragma once

#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/fs.h"

namespace lh::testing {

class FaultFs final : public Fs {
 public:
  enum class Op { kRead, kWrite, kMkdir, kList, kRename, kRemove, kRemoveAll };

  // Calls go to `inner` (the real file system by default), which must outlive this object.
  explicit FaultFs(Fs& inner = RealFs()) : inner_(inner) {}

  // Fails the nth call of op counted from now (1 = the next one), once.
  void FailNth(Op op, int n, int err = EIO);
  // Fails every call of op whose path (for a rename: source or target) contains the substring;
  // an empty substring matches every path.
  void FailPaths(Op op, std::string substring, int err = EIO);
  // A failing write first writes the first half of the bytes, as a full disk would.
  void SetPartialWrites(bool partial);
  // Removes all rules; counters keep running.
  void Clear();
  // Number of calls of op made so far, failed ones included.
  int calls(Op op) const;

  Result<std::string> ReadFile(const std::string& path) override;
  Status WriteFile(const std::string& path, std::string_view bytes, mode_t mode) override;
  // Not overridden: Fs::WriteFileAtomic composes WriteFile, Rename and Remove of this object, so
  // faults injected there hit the atomic write's steps.
  Status MkdirAll(const std::string& path, mode_t mode) override;
  Result<std::vector<DirEntry>> ListDir(const std::string& path) override;
  Status Rename(const std::string& from, const std::string& to) override;
  Status Remove(const std::string& path) override;
  Status RemoveAll(const std::string& path) override;
  bool Exists(const std::string& path) override { return inner_.Exists(path); }
  bool IsDir(const std::string& path) override { return inner_.IsDir(path); }

 private:
  struct Rule {
    Op op;
    int at_call = 0;  // fail exactly this call number; 0 = use the substring
    std::string substring;
    int err = EIO;
  };

  // Counts the call and returns the errno to fail it with, or 0 to let it through.
  int Check(Op op, const std::string& path, const std::string& other = "");

  Fs& inner_;
  mutable std::mutex mu_;
  std::vector<Rule> rules_;
  std::map<Op, int> calls_;
  bool partial_writes_ = false;
};

}  // namespace lh::testing
