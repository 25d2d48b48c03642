// A fresh folder under /tmp for one test, removed with everything in it when the object dies.
#pragma once

#include <string>
#include <string_view>

namespace lh::testing {

class TempDir {
 public:
  // Creates the folder; aborts the test program if that fails (nothing useful can run then).
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name (name may contain further "/").
  std::string Join(std::string_view name) const;

 private:
  std::string path_;
};

}  // namespace lh::testing
