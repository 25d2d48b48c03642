// The transport core on its own: the wire form, the page-file rule, the event queue and the call
// worker pool. tests/e2e/transport_test.cpp runs the same wire, file and event cases through the
// window and browser mode.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "api/dispatcher.h"
#include "api/transport.h"
#include "api/worker_pool.h"
#include "common/json.h"

namespace lh::api {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// ParseCall runs here without a dispatcher, so only the shape of the call text matters and the
// names need no registered method behind them. The exact wording matters as well, because
// AnswerCall passes it on as the error text, as the next test shows for "[1]".
TEST(ParseCall, ReadsCallsAndRefusesMalformedOnesWithOneWording) {
  auto full = ParseCall(R"({"object":"ProjectAPI","method":"Rename","args":["p1","x"]})");
  ASSERT_TRUE(full) << full.error().message();
  EXPECT_EQ(full->object, "ProjectAPI");
  EXPECT_EQ(full->method, "Rename");
  EXPECT_EQ(full->args, Json::parse(R"(["p1","x"])"));
  // Absent and null "args" both come back as an empty array, so a method without parameters gets
  // the same input either way.
  for (const char* no_args :
       {R"({"object":"A","method":"B"})", R"({"object":"A","method":"B","args":null})"}) {
    auto call = ParseCall(no_args);
    ASSERT_TRUE(call) << no_args;
    EXPECT_EQ(call->args, Json::array()) << no_args;
  }

  struct Bad {
    std::string text;
    std::string message;  // exact, or a prefix when it ends with ": "
  };
  // The rows go from text that is not complete JSON to valid JSON of the wrong shape. A wrong type
  // and a missing key share one message: a numeric "object" and an absent "method" both fail with
  // the "must be strings" text.
  const std::vector<Bad> bad = {
      {"", "malformed call: "},
      {R"({"object":"A",)", "malformed call: "},
      {"[1]", "malformed call: expected an object"},
      {R"({"object":1,"method":"B"})", R"(malformed call: "object" and "method" must be strings)"},
      {R"({"object":"A"})", R"(malformed call: "object" and "method" must be strings)"},
      {R"({"object":"A","method":"B","args":{"a":1}})",
       R"(malformed call: "args" must be an array)"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.text);
    auto call = ParseCall(b.text);
    ASSERT_FALSE(call);
    EXPECT_EQ(call.error().code(), ErrorCode::kInvalid);
    // For broken JSON only the fixed start is compared, since the rest is the JSON reader's own
    // wording. The size check then makes sure that some reason follows the prefix.
    if (b.message.ends_with(": ")) {
      EXPECT_THAT(call.error().message(), StartsWith(b.message));
      EXPECT_GT(call.error().message().size(), b.message.size());  // the reader says why
    } else {
      EXPECT_EQ(call.error().message(), b.message);
    }
  }
}

// Each handler stands for one way a call can end: a value, a null value, a returned error and a
// thrown exception. AnswerCall must turn all four into JSON text, so that an exception in a
// handler does not escape to the transport.
TEST(AnswerCall, EncodesResultsAndEveryFailureAsAnAnswer) {
  Dispatcher d;
  EXPECT_TRUE(d.Register("T", "Echo", [](const Json& args) -> Result<Json> { return args; }));
  EXPECT_TRUE(d.Register("T", "Nothing", [](const Json&) -> Result<Json> { return Json(); }));
  EXPECT_TRUE(d.Register("T", "Fail", [](const Json&) -> Result<Json> {
    return Fail(ErrorCode::kInvalid, "title cannot be empty");
  }));
  EXPECT_TRUE(d.Register("T", "Throw", [](const Json&) -> Result<Json> { throw std::runtime_error("boom"); }));

  EXPECT_EQ(AnswerCall(d, R"({"object":"T","method":"Echo","args":["a<b",1]})"),
            R"({"result":["a\u003cb",1]})");
  // A null result still carries the "result" key, so a caller can tell success without a value
  // from an error.
  EXPECT_EQ(AnswerCall(d, R"({"object":"T","method":"Nothing"})"), R"({"result":null})");
  EXPECT_EQ(AnswerCall(d, R"({"object":"T","method":"Fail","args":[]})"),
            R"({"error":"title cannot be empty"})");
  EXPECT_EQ(AnswerCall(d, R"({"object":"T","method":"Nope","args":[]})"),
            R"({"error":"unknown method: T.Nope"})");
  EXPECT_EQ(AnswerCall(d, "[1]"), R"({"error":"malformed call: expected an object"})");
  // Exception text gets the object and method put in front, while the returned error above keeps
  // its message unchanged.
  auto thrown = json::parse(AnswerCall(d, R"({"object":"T","method":"Throw"})"));
  ASSERT_TRUE(thrown);
  EXPECT_EQ((*thrown)["error"], "T.Throw: boom");
}

TEST(LookupPageAsset, ServesFilesRoutesAndRefusesMissingFiles) {
  const AssetTable assets = {{"index.html", "<html>"},
                             {"assets/app.js", "js"},
                             {"a b.txt", "spaced"},
                             {"v1.2/notes", "dotted folder"}};
  struct Case {
    std::string path;
    int status;
    std::string type;
    std::string body;
  };
  // The table covers the order of decisions. An existing file wins even without an extension, as
  // "/v1.2/notes" shows; a missing path is a route only if its last segment has no dot, so the dot
  // in the "v1.2" folder does not count. A bad or zero-byte escape gives 404 even where the rest
  // looks like a route, as in "/route%00".
  const std::vector<Case> cases = {
      {"/", 200, "text/html; charset=utf-8", "<html>"},
      {"", 200, "text/html; charset=utf-8", "<html>"},
      {"/index.html", 200, "text/html; charset=utf-8", "<html>"},
      {"/assets/app.js", 200, "text/javascript; charset=utf-8", "js"},
      {"//assets/app.js", 200, "text/javascript; charset=utf-8", "js"},
      {"/a%20b.txt", 200, "text/plain; charset=utf-8", "spaced"},
      {"/v1.2/notes", 200, "application/octet-stream", "dotted folder"},
      // Routes of the page: no extension in the last segment.
      {"/projects/p1/wiki", 200, "text/html; charset=utf-8", "<html>"},
      {"/v1.2/other", 200, "text/html; charset=utf-8", "<html>"},
      // Missing files, and addresses that cannot name one.
      {"/assets/missing.js", 404, "text/plain; charset=utf-8", "not found"},
      {"/favicon.ico", 404, "text/plain; charset=utf-8", "not found"},
      {"/a%2", 404, "text/plain; charset=utf-8", "not found"},
      {"/a%zz", 404, "text/plain; charset=utf-8", "not found"},
      {"/route%00", 404, "text/plain; charset=utf-8", "not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    PageResponse r = LookupPageAsset(&assets, c.path);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.content_type, c.type);
    EXPECT_EQ(r.body, c.body);
  }
}

TEST(LookupPageAsset, WithoutIndexHtmlRoutesGetAPageSayingSo) {
  const AssetTable no_index = {{"assets/app.js", "js"}};
  // The cast gives both list entries one pointer type, which the loop needs. A null table and a
  // table without index.html must behave alike: routes get the placeholder page with status 200,
  // and missing files still get 404.
  for (const AssetTable* table : {static_cast<const AssetTable*>(nullptr), &no_index}) {
    PageResponse root = LookupPageAsset(table, "/");
    EXPECT_EQ(root.status, 200);
    EXPECT_EQ(root.content_type, "text/html; charset=utf-8");
    EXPECT_THAT(std::string(root.body), ::testing::HasSubstr("not built"));
    EXPECT_EQ(LookupPageAsset(table, "/some/route").body, root.body);
    EXPECT_EQ(LookupPageAsset(table, "/assets/other.js").status, 404);
  }
}

// Collects deliveries as "name=payload" strings. The returned callback keeps a pointer to this
// object, so the recorder is declared before the queue in each test and outlives it. The tests
// read seen without the lock only when no other thread is emitting.
struct Recorder {
  std::mutex mu;
  std::vector<std::string> seen;
  EventQueue::Deliver deliver() {
    return [this](const std::string& name, const Json& payload) {
      std::lock_guard lock(mu);
      seen.push_back(name + "=" + payload.dump());
    };
  }
};

// The bound is 3, so of the five events 1 and 2 are dropped and 3, 4 and 5 wait. Adding a receiver
// delivers the waiting ones before it returns, which is why "live" comes after them.
TEST(EventQueue, HoldsEventsUntilAReceiverAndThenDeliversInOrder) {
  Recorder r;
  EventQueue q(r.deliver(), 3);
  for (int i = 1; i <= 5; ++i) q.Emit("e", i);
  EXPECT_TRUE(r.seen.empty());
  EXPECT_EQ(q.pending(), 3u);
  EXPECT_EQ(q.dropped(), 2u);  // the oldest went

  q.AddReceiver();
  q.Emit("live", nullptr);
  EXPECT_THAT(r.seen, ElementsAre("e=3", "e=4", "e=5", "live=null"));

  // A second receiver and losing one of them keep events flowing; losing both queues again.
  q.AddReceiver();
  q.RemoveReceiver();
  q.Emit("still", 1);
  q.RemoveReceiver();
  // If the count went below zero here, the next AddReceiver would only bring it back to zero and
  // "held" would stay in the queue.
  q.RemoveReceiver();  // one too many is ignored
  q.Emit("held", 2);
  EXPECT_EQ(r.seen.size(), 5u);
  q.AddReceiver();
  EXPECT_EQ(r.seen.back(), "held=2");

  q.RemoveReceiver();
  q.Emit("gone", 3);
  // Closing discards what is waiting: "gone" is not delivered when a receiver joins afterwards,
  // and later events are ignored. The total stays at the six delivered before.
  q.Close();
  q.AddReceiver();
  q.Emit("after", 4);
  EXPECT_EQ(r.seen.size(), 6u);
}

TEST(EventQueue, DeliversBurstsAsOneBatchEach) {
  std::vector<std::vector<std::string>> batches;
  // Naming DeliverBatch explicitly selects the constructor that takes whole batches rather than
  // the one that takes single events.
  EventQueue q(EventQueue::DeliverBatch([&](std::span<const EventQueue::Event> batch) {
                 std::vector<std::string> names;
                 for (const auto& e : batch) names.push_back(e.name + "=" + e.payload.dump());
                 batches.push_back(std::move(names));
               }),
               3);
  // Queued beyond the bound (oldest dropped), then released to the first receiver in one batch.
  q.Emit("a", 1);
  // One waiting event plus three new ones exceeds the bound of 3, so "a" is dropped although the
  // batch itself would fit.
  q.EmitBatch({{"b", 2}, {"c", 3}, {"d", 4}});
  EXPECT_EQ(q.dropped(), 1u);
  EXPECT_TRUE(batches.empty());
  q.AddReceiver();
  q.EmitBatch({});  // nothing to deliver: no empty batch
  q.EmitBatch({{"e", 5}, {"f", 6}});
  q.Emit("g", 7);
  EXPECT_THAT(batches, ElementsAre(ElementsAre("b=2", "c=3", "d=4"), ElementsAre("e=5", "f=6"),
                                   ElementsAre("g=7")));
  q.Close();
  q.EmitBatch({{"h", 8}});
  EXPECT_EQ(batches.size(), 3u);
}

TEST(EventQueue, KeepsEachEmittersOrderAcrossThreadsAndTheReceiverSwitch) {
  Recorder r;
  EventQueue q(r.deliver());
  constexpr int kPerThread = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&q, t] {
      for (int i = 0; i < kPerThread; ++i) q.Emit("t" + std::to_string(t), i);
    });
  }
  std::this_thread::sleep_for(1ms);
  q.AddReceiver();  // lands somewhere in the middle of the emitting
  for (auto& t : threads) t.join();

  // All 800 events must arrive, so the default bound has to hold whatever was emitted before the
  // receiver joined. Only the order within each thread is checked; the threads may interleave
  // freely.
  ASSERT_EQ(r.seen.size(), 4u * kPerThread);
  std::vector<int> next(4, 0);
  for (const auto& s : r.seen) {
    // Entries look like "t2=17", so the second character is the thread number. This works only
    // while thread numbers have one digit.
    int t = s[1] - '0';
    EXPECT_EQ(s, "t" + std::to_string(t) + "=" + std::to_string(next[t])) << "out of order";
    ++next[t];
  }
}

TEST(WorkerPool, RunsABurstOnAFewThreadsWhileOneTaskIsBlocked) {
  WorkerPool pool(4);
  std::mutex mu;
  std::condition_variable cv;
  bool released = false;
  std::set<std::thread::id> ids;
  std::atomic<int> done{0};
  std::atomic<bool> blocker_done{false};

  // Like a call waiting on a dialog: it holds its worker until something else releases it.
  ASSERT_TRUE(pool.Submit([&] {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return released; });
    blocker_done = true;
  }));
  std::latch all(200);
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(pool.Submit([&] {
      {
        std::lock_guard lock(mu);
        ids.insert(std::this_thread::get_id());
      }
      // The counter goes up before the latch counts down, so once the wait ends the total is sure
      // to be 200.
      ++done;
      all.count_down();
    }));
  }
  all.wait();  // would hang if the blocked task held up the others
  EXPECT_EQ(done, 200);
  EXPECT_FALSE(blocker_done);
  EXPECT_LE(pool.thread_count(), 4u);
  {
    std::lock_guard lock(mu);
    EXPECT_LE(ids.size(), 3u);  // the fourth thread is the blocked one
    // The flag changes under the mutex that the blocked task waits with, so the wake-up cannot
    // fall between its check and its sleep.
    released = true;
  }
  cv.notify_all();
  pool.Shutdown();
  EXPECT_TRUE(blocker_done);
}

TEST(WorkerPool, WithEveryWorkerBlockedLaterTasksWaitAndShutdownDrainsThem) {
  WorkerPool pool(2);
  std::mutex mu;
  std::condition_variable cv;
  bool released = false;
  std::latch both_blocked(2);
  for (int i = 0; i < 2; ++i) {
    pool.Submit([&] {
      both_blocked.count_down();
      std::unique_lock lock(mu);
      cv.wait(lock, [&] { return released; });
    });
  }
  // Waiting until both workers are occupied makes the later check meaningful; otherwise a free
  // worker could pick up the counting tasks.
  both_blocked.wait();
  std::atomic<int> later{0};
  for (int i = 0; i < 5; ++i) pool.Submit([&] { ++later; });
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(later, 0);  // bounded: no third thread was started for them
  EXPECT_EQ(pool.thread_count(), 2u);

  // Shutdown waits for accepted tasks, and the two blocked ones are released only further down, so
  // it needs a thread of its own. The short sleep lets it start before the refused Submit.
  std::thread closer([&] { pool.Shutdown(); });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(pool.Submit([&] { ++later; }));  // refused once shutting down
  {
    std::lock_guard lock(mu);
    released = true;
  }
  cv.notify_all();
  closer.join();
  EXPECT_EQ(later, 5);  // everything accepted ran
}

// With a single worker, the second task can run only if that worker survived the exception. Its
// nested Submit must return without waiting for a free worker, since the only one is busy making
// the call.
TEST(WorkerPool, TasksMaySubmitAndAThrowingTaskDoesNotKillItsWorker) {
  WorkerPool pool(1);
  std::latch done(2);
  pool.Submit([] { throw std::runtime_error("broken"); });
  pool.Submit([&] {
    EXPECT_TRUE(pool.Submit([&] { done.count_down(); }));
    done.count_down();
  });
  done.wait();
  EXPECT_EQ(pool.thread_count(), 1u);
}

}  // namespace
}  // namespace lh::api
