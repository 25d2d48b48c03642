// Fixture and helpers of the contract suite: every test runs once per back end on a fresh store
// in its own temporary folder, with a fake clock for "now". Tests here assert only what every
// back end promises; orders that differ between back ends are compared as sets.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "common/context.h"
#include "support/backends.h"
#include "storage/repositories.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace lh::testing {

class ContractTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    auto opened = GetParam().open(dir_.path(), clock_);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    s_ = *opened;
  }

  // Times with whole seconds: every back end keeps those exactly.
  static lh::Time T(int day, int hour = 0, int minute = 0, int second = 0) {
    return lh::Time::FromCivil(2024, 3, day, hour, minute, second, 0, 0, "UTC");
  }

  lh::storage::Project MakeProject(const std::string& name = "Apollo") {
    lh::storage::Project p;
    p.name = name;
    auto st = s_.Projects->Create(ctx_, p);
    EXPECT_TRUE(st.has_value()) << st.error().message();
    return p;
  }

  const lh::Context ctx_ = lh::Context::background();
  TempDir dir_;
  FakeClock clock_;
  lh::storage::Stores s_;
};

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param.name;
}

#define LH_CONTRACT_SUITE(Suite)                                                               \
  class Suite : public ::lh::testing::ContractTest {};                                         \
  INSTANTIATE_TEST_SUITE_P(Backends, Suite, ::testing::ValuesIn(::lh::testing::AllBackends()), \
                           ::lh::testing::BackendName)

// The ids of a list, sorted, for order-insensitive comparison.
template <typename T>
std::vector<std::string> Ids(const std::vector<T>& records) {
  std::vector<std::string> ids;
  for (const auto& r : records) ids.push_back(r.id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

template <typename... S>
std::vector<std::string> Sorted(S... ids) {
  std::vector<std::string> out{std::string(ids)...};
  std::sort(out.begin(), out.end());
  return out;
}

inline bool IsV4UUID(const std::string& id) {
  static const std::regex kForm(
      "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  return std::regex_match(id, kForm);
}

// Expects the shared not-found error.
template <typename R>
void ExpectNotFound(const R& result, const char* what) {
  ASSERT_FALSE(result.has_value()) << what << ": expected not-found, got success";
  EXPECT_TRUE(lh::is_not_found(result.error())) << what << ": " << result.error().message();
  EXPECT_EQ(result.error().message(), "not found") << what;
}

#define LH_EXPECT_OK(expr)                                                        \
  do {                                                                            \
    auto&& lh_ok_ = (expr);                                                       \
    ASSERT_TRUE(lh_ok_.has_value()) << #expr << ": " << lh_ok_.error().message(); \
  } while (0)

// A small flat block tree: a root block and one child.
inline std::vector<lh::storage::Node> TwoNodes(const std::string& context_id,
                                               const std::string& context_type) {
  lh::storage::Node root;
  root.id = "n-root";
  root.type = "urn:lh:node:block";
  root.context_id = context_id;
  root.context_type = context_type;
  root.content = lh::Json{{"text", "hello <b> & more"}};
  root.position = 0;
  lh::storage::Node child = root;
  child.id = "n-child";
  child.parent_id = "n-root";
  child.content = lh::Json{{"n", 42}};
  child.position = 1;
  return {root, child};
}

// Node lists compared by what a back end stores of them.
inline void ExpectSameNodes(const std::vector<lh::storage::Node>& got,
                            const std::vector<lh::storage::Node>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].id, want[i].id);
    EXPECT_EQ(got[i].type, want[i].type);
    EXPECT_EQ(got[i].parent_id, want[i].parent_id);
    EXPECT_EQ(got[i].context_id, want[i].context_id);
    EXPECT_EQ(got[i].context_type, want[i].context_type);
    EXPECT_EQ(got[i].content, want[i].content);
    EXPECT_EQ(got[i].position, want[i].position);
  }
}

}  // namespace lh::testing
