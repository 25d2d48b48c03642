/*
 * Checks the shape of generated identifiers over a thousand draws and that no two of them are
 * equal.
 */
#include "common/uuid.h"

#include <gtest/gtest.h>

#include <set>

namespace lh {
namespace {

TEST(UuidTest, Version4LowerCaseForm) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string id = NewUUID();
    ASSERT_EQ(id.size(), 36u) << id;
    for (size_t k = 0; k < id.size(); ++k) {
      if (k == 8 || k == 13 || k == 18 || k == 23) {
        ASSERT_EQ(id[k], '-') << id;
      } else {
        ASSERT_TRUE((id[k] >= '0' && id[k] <= '9') || (id[k] >= 'a' && id[k] <= 'f')) << id;
      }
    }
    EXPECT_EQ(id[14], '4') << id;                                               // version
    // The variant is the top two bits, 10, of this digit, which leaves 8, 9, a or b.
    EXPECT_NE(std::string_view("89ab").find(id[19]), std::string::npos) << id;  // variant
    seen.insert(id);
  }
  // A repeated identifier would make the set smaller.
  EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
}  // namespace lh
