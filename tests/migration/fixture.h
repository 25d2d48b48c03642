// Shared helpers of the migration tests: a per-test home with settings, file trees written and
// read back byte for byte, and small archives crafted with libzip.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/fs.h"
#include "common/json.h"
#include "support/temp_dir.h"

namespace lh::testing {

// Path (relative, "/"-separated) -> content; folders appear as "<path>/" with empty content.
using Tree = std::map<std::string, std::string>;

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteBytes(const std::string& path, std::string_view bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteTree(const std::string& root, const Tree& tree) {
  for (const auto& [rel, bytes] : tree) {
    if (rel.ends_with('/')) {
      std::filesystem::create_directories(root + "/" + rel);
    } else {
      WriteBytes(root + "/" + rel, bytes);
    }
  }
}

// Everything below root, folders included; paths under any of `skip` are left out.
inline Tree ReadTree(const std::string& root, const std::vector<std::string>& skip = {}) {
  Tree tree;
  if (!std::filesystem::exists(root)) return tree;
  for (auto it = std::filesystem::recursive_directory_iterator(root);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    std::string rel = std::filesystem::relative(it->path(), root).string();
    bool skipped = false;
    for (const auto& s : skip) skipped = skipped || rel == s || rel.starts_with(s + "/");
    if (skipped) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_directory()) {
      tree[rel + "/"] = "";
    } else {
      tree[rel] = ReadBytes(it->path().string());
    }
  }
  return tree;
}

inline mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// One entry of a crafted archive.
struct CraftEntry {
  CraftEntry(std::string n, std::string b, bool link = false, bool stored = false,
             std::string source = "")
      : name(std::move(n)),
        bytes(std::move(b)),
        symlink(link),
        store(stored),
        source_path(std::move(source)) {}
  std::string name;
  std::string bytes;
  bool symlink = false;
  bool store = false;       // no compression, so tests can corrupt the bytes in place
  std::string source_path;  // when set, the entry streams this file instead of `bytes`
};

// Writes an archive with the given entries (in order) using libzip.
inline void CraftZip(const std::string& path, const std::vector<CraftEntry>& entries) {
  std::filesystem::remove(path);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  int err = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &err);
  ASSERT_NE(zip, nullptr) << err;
  for (const auto& e : entries) {
    zip_source_t* src = nullptr;
    if (!e.source_path.empty()) {
      src = zip_source_file(zip, e.source_path.c_str(), 0, -1);
    } else {
      void* copy = std::malloc(e.bytes.size() + 1);
      std::memcpy(copy, e.bytes.data(), e.bytes.size());
      src = zip_source_buffer(zip, copy, e.bytes.size(), 1);
    }
    ASSERT_NE(src, nullptr);
    zip_int64_t idx = zip_file_add(zip, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(idx, 0) << zip_strerror(zip);
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(idx),
                             e.store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    if (e.symlink) {
      zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
    }
  }
  ASSERT_EQ(zip_close(zip), 0) << zip_strerror(zip);
}

// A valid manifest for the back end.
inline std::string ManifestBytes(const std::string& storage, int64_t version = 8,
                                 const std::string& created = "2025-03-01T09:15:00+01:00") {
  return json::write(
      Json{{"createdAt", created}, {"dataVersion", version}, {"storageType", storage}});
}

// Sets HOME and XDG_* to folders of a fresh temporary directory, so settings never touch the
// real user's files.
class HomeEnv {
 public:
  HomeEnv() {
    setenv("HOME", dir_.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir_.Join("config").c_str(), 1);
    setenv("XDG_DATA_HOME", dir_.Join("data").c_str(), 1);
  }
  const TempDir& dir() const { return dir_; }
  std::string Join(std::string_view name) const { return dir_.Join(name); }

 private:
  TempDir dir_;
};

}  // namespace lh::testing
