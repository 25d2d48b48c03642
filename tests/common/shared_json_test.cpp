// SharedJson: copies share one value until one of them changes it, and every way of turning it
// back into a Json gives the value itself (an object stays an object).
#include "common/shared_json.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace lh {
namespace {

TEST(SharedJsonTest, CopiesShareUntilOneChanges) {
  SharedJson a = Json{{"nodes", Json::array({1, 2})}, {"title", "x"}};
  SharedJson b = a;
  EXPECT_EQ(&a.get(), &b.get());  // one value, no copy

  b.Mut()["title"] = "y";
  EXPECT_EQ(a["title"], "x");
  EXPECT_EQ(b["title"], "y");
  EXPECT_NE(&a.get(), &b.get());

  // A holder that owns its value alone changes it in place.
  const Json* before = &b.get();
  b.Mut()["more"] = true;
  EXPECT_EQ(&b.get(), before);
}

TEST(SharedJsonTest, ConvertsBackToTheSameValue) {
  const SharedJson object = Json{{"a", 1}, {"b", Json::array({"x"})}};
  const Json direct(object);   // direct initialisation
  const Json copied = object;  // copy initialisation
  const Json& bound = object;  // reference binding
  for (const Json* j : {&direct, &copied, &bound}) {
    EXPECT_TRUE(j->is_object()) << j->dump();
    EXPECT_EQ(*j, (Json{{"a", 1}, {"b", Json::array({"x"})}}));
  }
  EXPECT_EQ(Json::array({object}), Json::array({Json{{"a", 1}, {"b", Json::array({"x"})}}}));

  SharedJson none;
  EXPECT_TRUE(none.is_null());
  EXPECT_TRUE(Json(none).is_null());
  none = Json{{"k", "v"}};
  EXPECT_EQ(none, (Json{{"k", "v"}}));
  none = nullptr;
  EXPECT_TRUE(none.is_null());
  SharedJson braced;
  braced = {{"k", 1}};
  EXPECT_EQ(braced["k"], 1);
}

// Readers on several threads share the value while one thread changes its own copy.
TEST(SharedJsonTest, ReadersAndAWriterOfCopiesDoNotMeet) {
  const SharedJson shared = Json{{"n", 0}};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      for (int i = 0; i < 10'000; ++i) {
        SharedJson copy = shared;
        ASSERT_EQ(copy["n"], 0);
      }
    });
  }
  SharedJson mine = shared;
  for (int i = 1; i <= 10'000; ++i) mine.Mut()["n"] = i;
  for (auto& r : readers) r.join();
  EXPECT_EQ(shared["n"], 0);
  EXPECT_EQ(mine["n"], 10'000);
}

}  // namespace
}  // namespace lh
