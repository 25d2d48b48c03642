// SharedJson: copies share one value until one of them changes it, and every way of turning it
// back into a Json gives the value itself (an object stays an object).
#include "common/shared_json.h"

#include "common/json.h"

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

// A packed value writes exactly what the writer writes for the tree, reads back as the same
// value, and answers the writer's questions (null, empty, kind) without parsing.
TEST(SharedJsonTest, PackedValueWritesAndReadsAsTheTree) {
  const Json values[] = {
      Json{{"nodes", Json::array({Json{{"text", "a <b> & \u2028 \"q\""}, {"n", -3}}})},
           {"f", 0.1},
           {"big", 18446744073709551615ULL}},
      Json::object(),
      Json::array(),
      Json::array({1, "two", nullptr, false}),
  };
  for (const Json& value : values) {
    SharedJson held = value;
    held.Pack();
    ASSERT_TRUE(held.packed()) << value.dump();
    std::string written;
    held.AppendTo(written);
    EXPECT_EQ(written, json::write(value, json::Style::kCompact));
    EXPECT_FALSE(held.is_null());
    EXPECT_EQ(held.empty(), value.empty()) << written;
    EXPECT_EQ(held.is_object(), value.is_object()) << written;
    EXPECT_EQ(held.is_array(), value.is_array()) << written;
    EXPECT_TRUE(held.packed()) << "the questions above parse nothing";
    EXPECT_EQ(held.get(), value);
    EXPECT_EQ(held, SharedJson(value));
  }

  SharedJson none;
  none.Pack();
  EXPECT_FALSE(none.packed());
  EXPECT_TRUE(none.is_null());
  SharedJson made_null;
  (void)made_null.Mut();  // a holder of an explicit null
  made_null.Pack();
  EXPECT_TRUE(made_null.is_null());
}

// Reading a copy of a packed value parses it for that copy only: the original stays packed (the
// read cache's records stay small however often the lists hand them out), and a change to a copy
// reaches neither the original nor other copies.
TEST(SharedJsonTest, CopiesOfAPackedValueParseForThemselves) {
  SharedJson kept = Json{{"title", "x"}, {"n", 1}};
  kept.Pack();
  SharedJson read = kept;
  EXPECT_EQ(read["title"], "x");
  EXPECT_TRUE(read.packed());
  SharedJson moved = std::move(read);
  EXPECT_EQ(moved["n"], 1);

  SharedJson changed = kept;
  changed.Mut()["title"] = "y";
  EXPECT_FALSE(changed.packed());
  EXPECT_EQ(changed["title"], "y");
  EXPECT_EQ(moved["title"], "x");
  EXPECT_FALSE(changed == kept);

  std::string written;
  kept.AppendTo(written);
  EXPECT_EQ(written, R"({"n":1,"title":"x"})");

  SharedJson assigned;
  assigned = kept;
  EXPECT_EQ(assigned, kept);
  assigned = Json{{"other", true}};
  EXPECT_FALSE(assigned.packed());
  EXPECT_EQ(kept["title"], "x");
}

// Many threads reading one packed holder at once all see the one parsed value.
TEST(SharedJsonTest, ConcurrentFirstReadsOfOnePackedHolderAgree) {
  for (int round = 0; round < 50; ++round) {
    SharedJson shared = Json{{"n", round}, {"list", Json::array({1, 2, 3})}};
    shared.Pack();
    std::vector<const Json*> seen(4);
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
      readers.emplace_back([&, t] {
        seen[t] = &shared.get();
        EXPECT_EQ((*seen[t])["n"], round);
      });
    }
    for (auto& r : readers) r.join();
    for (const Json* j : seen) EXPECT_EQ(j, seen[0]);
  }
}

}  // namespace
}  // namespace lh
