// Fixture for tests of the JSON back end alone: a store in a temporary folder, reached through a
// fault-injecting file system (no faults until a test asks for them) and a fake clock.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "common/context.h"
#include "common/fs.h"
#include "storage/contract_fixture.h"
#include "storage/jsonstore/jsonstore.h"
#include "support/fake_clock.h"
#include "support/fault_fs.h"
#include "support/temp_dir.h"

namespace lh::testing {

class JsonStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = lh::storage::jsonstore::NewStores(dir_.path(), clock_, fs_);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    s_ = *opened;
  }

  // Path below the data root.
  std::string P(std::string_view rel) const { return dir_.Join(rel); }

  // Writes a file below the data root directly, making its folder.
  void Put(std::string_view rel, std::string_view bytes) {
    const std::string path = P(rel);
    ASSERT_TRUE(lh::RealFs().MkdirAll(lh::fs::Dir(path), 0700).has_value());
    ASSERT_TRUE(lh::RealFs().WriteFile(path, bytes, 0600).has_value());
  }
  std::string Get(std::string_view rel) const {
    auto bytes = lh::RealFs().ReadFile(P(rel));
    return bytes ? *bytes : std::string("<missing>");
  }
  bool Exists(std::string_view rel) const { return lh::RealFs().Exists(P(rel)); }
  static mode_t Mode(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
  }

  static lh::Time T(int day, int hour = 0) {
    return lh::Time::FromCivil(2024, 3, day, hour, 0, 0, 0, 0, "UTC");
  }

  lh::storage::Project MakeProject(const std::string& id) {
    lh::storage::Project p;
    p.id = id;
    p.name = id;
    auto st = s_.Projects->Create(ctx_, p);
    EXPECT_TRUE(st.has_value()) << st.error().message();
    return p;
  }

  const lh::Context ctx_ = lh::Context::background();
  TempDir dir_;
  FakeClock clock_;
  FaultFs fs_;
  lh::storage::Stores s_;
};

}  // namespace lh::testing
