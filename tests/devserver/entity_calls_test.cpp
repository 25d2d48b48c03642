// Browser mode over real loopback HTTP with the real binding on a JSON store: the entity objects
// answer through the transport as they do in the window.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "api/dispatcher.h"
#include "api/register_all.h"
#include "api/test_bundle.h"
#include "common/fs.h"
#include "common/json.h"
#include "common/time.h"
#include "devserver/server.h"
#include "storage/jsonstore/jsonstore.h"

namespace lh::devserver {
namespace {

// Checks that task calls on a real JSON store give the expected answers through HTTP. The test
// builds the chain by hand, from stores to bundle to dispatcher to server, and then sends calls
// with one client. ScratchDir supplies the folder for the store and removes it at the end.
constexpr char kToken[] = "fedcba9876543210fedcba9876543210";

// A fresh folder under /tmp, removed with its content at the end of the test.
class ScratchDir {
 public:
  ScratchDir() {
    // mkdtemp replaces the X characters in place, so this must be a writable array. On failure
    // path_ stays empty, which the test checks before it uses the folder.
    char pattern[] = "/tmp/lh-devserver-entities-XXXXXX";
    if (::mkdtemp(pattern) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    // An empty path means no folder was made, so there is nothing to remove. The result is dropped
    // because a destructor has no way to report it.
    if (!path_.empty()) (void)RealFs().RemoveAll(path_);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(DevServerEntityCallsTest, TaskCreateAndListAllAnswerOverHttp) {
  // Declared first so that it is destroyed last, after the server and the stores working in the
  // folder.
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  auto stores = storage::jsonstore::NewStores(dir.path());
  ASSERT_TRUE(stores.has_value()) << stores.error().message();
  const api::ApiBundle bundle = lh::testing::WiredBundle(*stores, SystemClock());
  api::Dispatcher dispatcher;
  ASSERT_TRUE(api::RegisterAll(dispatcher, bundle).has_value());
  auto server = Server::Start(dispatcher, {.token = kToken, .port = 0});
  ASSERT_TRUE(server.has_value()) << server.error().message();

  httplib::Client client("127.0.0.1", (*server)->port());
  client.set_read_timeout(5, 0);
  // Returns null when no answer comes or the body is not JSON, after recording the failure.
  auto call = [&](const Json& body) -> Json {
    auto res = client.Post("/api/call", {{"Authorization", std::string("Bearer ") + kToken}},
                           json::write(body, json::Style::kCompact), "application/json");
    EXPECT_TRUE(res) << "no answer";
    if (!res) return nullptr;
    EXPECT_EQ(res->status, 200) << res->body;
    auto parsed = json::parse(res->body);
    EXPECT_TRUE(parsed.has_value()) << res->body;
    return parsed ? *parsed : Json(nullptr);
  };

  // An empty store lists as null, not as an empty array.
  EXPECT_EQ(call({{"object", "TaskAPI"}, {"method", "ListAll"}, {"args", Json::array()}}),
            (Json{{"result", nullptr}}));
  // The arguments are positional. They form a JSON array and not an object because not every
  // element is a pair starting with a string. With true as the third argument, the created task
  // must carry startedAt.
  Json created = call({{"object", "TaskAPI"},
                       {"method", "Create"},
                       {"args", {{"p1", "p2"}, "Book flights", true}}});
  ASSERT_TRUE(created.contains("result")) << created.dump();
  EXPECT_EQ(created["result"]["title"], "Book flights");
  EXPECT_EQ(created["result"]["projectIds"], (Json{"p1", "p2"}));
  EXPECT_TRUE(created["result"].contains("startedAt"));

  // Leaves out "args", which the server treats as an empty list.
  Json listed = call({{"object", "TaskAPI"}, {"method", "ListAll"}});
  ASSERT_TRUE(listed["result"].is_array()) << listed.dump();
  ASSERT_EQ(listed["result"].size(), 1u);
  // Compares the whole task, so what Create answered must be just what the store gives back later.
  EXPECT_EQ(listed["result"][0], created["result"]);

  // A service's refusal travels as the answer's error.
  EXPECT_EQ(call({{"object", "TaskAPI"}, {"method", "Create"}, {"args", {nullptr, "  "}}}),
            (Json{{"error", "title cannot be empty"}}));
}

}  // namespace
}  // namespace lh::devserver
