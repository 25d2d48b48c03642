/*
 * Creates a uniquely named folder and deletes it through the real file system, untouched by
 * injected faults.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <cstdio>
#include <cstring>

#include "common/fs.h"

namespace lh::testing {

TempDir::TempDir() {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array.
  char pattern[] = "/tmp/lh-test-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  path_ = pattern;
}

TempDir::~TempDir() { (void)RealFs().RemoveAll(path_); }

std::string TempDir::Join(std::string_view name) const {
  std::string out = path_;
  out += '/';
  out += name;
  return out;
}

}  // namespace lh::testing
