// Search over a real back end in a temporary folder: a SQLite file with the FTS index attached,
// or a JSON folder with the in-memory index (built, then kept in step by the wrapped
// repositories). Calls go through the dispatcher the way the page makes them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/dispatcher.h"
#include "api/register_all.h"
#include "api/test_bundle.h"
#include "common/embedded.h"
#include "service/search_index.h"
#include "service/search_memory.h"
#include "service/search_sqlite.h"
#include "storage/jsonstore/jsonstore.h"
#include "storage/sqlite/sqlite.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace lh::testing {

class SearchFixture : public ::testing::TestWithParam<std::string> {
 public:
  void SetUp() override { Open(); }

  bool sqlite() const { return GetParam() == "sqlite"; }

  // Opens the back end on the folder (again, after a reset of the objects) and registers the
  // bound objects.
  void Open() {
    if (sqlite()) {
      auto db = storage::sqlite::Open(dir_.Join("data.db"), embedded::files());
      ASSERT_TRUE(db.has_value()) << db.error().message();
      db_ = *db;
      stores_ = storage::sqlite::NewStores(db_, clock_);
      auto index = service::AttachSqliteSearch(db_);
      ASSERT_TRUE(index.has_value()) << index.error().message();
      index_ = *index;
    } else {
      auto inner = storage::jsonstore::NewStores(dir_.Join("json"), clock_);
      ASSERT_TRUE(inner.has_value()) << inner.error().message();
      inner_ = *inner;
      memory_ = std::make_shared<service::MemoryIndex>();
      index_ = memory_;
      stores_ = service::WrapStoresForSearch(inner_, memory_);
      memory_->StartBuild(inner_);
      memory_->WaitReady();
    }
    bundle_ = WiredBundle(stores_, clock_, dir_.Join("json"));
    bundle_.search = std::make_shared<service::SearchService>(index_);
    d_ = std::make_unique<api::Dispatcher>();
    auto bound = api::RegisterAll(*d_, bundle_);
    ASSERT_TRUE(bound.has_value()) << bound.error().message();
  }

  Json Call(const std::string& object, const std::string& method, Json args) {
    auto got = d_->Call(object, method, args);
    EXPECT_TRUE(got.has_value()) << object << "." << method << ": " << got.error().message();
    return got.value_or(Json());
  }
  std::string Id(const std::string& object, const std::string& method, Json args) {
    Json r = Call(object, method, std::move(args));
    return r.is_object() ? r.value("id", "") : "";
  }

  // The results of SearchAPI.Query as JSON objects (an empty list for null).
  std::vector<Json> Search(const std::string& text, int64_t limit = 20) {
    Json r = Call("SearchAPI", "Query", Json::array({text, limit}));
    std::vector<Json> out;
    if (r.is_array()) out.assign(r.begin(), r.end());
    return out;
  }
  // "kind:id" of each result, in order.
  std::vector<std::string> Found(const std::string& text, int64_t limit = 20) {
    std::vector<std::string> out;
    for (const auto& r : Search(text, limit)) {
      out.push_back(r.value("kind", "") + ":" + r.value("id", ""));
    }
    return out;
  }

  std::string NewProject(const std::string& name = "Home base") {
    return Id("ProjectAPI", "Create", Json::array({name}));
  }
  // A content group in the record's tree whose document holds text; the node's id.
  std::string AddContent(const std::string& context_type, const std::string& context_id,
                         const std::string& group_type, const std::string& text) {
    Json content = {{"nodes", Json::array({{{"type", "paragraph"},
                                            {"children", Json::array({{{"type", "text"},
                                                                       {"text", text}}})}}})}};
    Json req = {{"type", group_type}, {"parentId", ""},        {"contextId", context_id},
                {"contextType", context_type}, {"content", content}, {"position", -1}};
    return Id("NodeAPI", "Create", Json::array({req}));
  }

  TempDir dir_;
  FakeClock clock_;
  std::shared_ptr<storage::sqlite::Database> db_;
  storage::Stores inner_;  // JSON: the unwrapped repositories
  storage::Stores stores_;
  std::shared_ptr<service::MemoryIndex> memory_;
  std::shared_ptr<service::SearchIndex> index_;
  api::ApiBundle bundle_;
  std::unique_ptr<api::Dispatcher> d_;
};

}  // namespace lh::testing
