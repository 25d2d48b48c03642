// Concurrent changes of one record through the services, on both back ends: 64 threads change
// different fields of one task (and of one wiki page) in rounds; every field must end with the
// last value one of its writers wrote, so a stale load-change-save that wrote back an older value
// of another field shows up.
#include <latch>
#include <set>
#include <thread>

#include "service_fixture.h"

namespace lh::testing {
namespace {

LH_SERVICE_SUITE(ConcurrencyTest);

constexpr int kThreads = 64;
constexpr int kRounds = 8;

std::string Value(int thread, int round) {
  return "t" + std::to_string(thread) + "-r" + std::to_string(round);
}

// The values a field may end with: the final round of each of its writers.
std::set<std::string> FinalValues(int kind, int kinds) {
  std::set<std::string> out;
  for (int t = kind; t < kThreads; t += kinds) out.insert(Value(t, kRounds - 1));
  return out;
}

void RunThreads(const std::function<void(int thread, int round)>& step) {
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int r = 0; r < kRounds; ++r) step(t, r);
    });
  }
  for (auto& th : threads) th.join();
}

TEST_P(ConcurrencyTest, DifferentFieldsOfOneTaskAllSurvive) {
  const domain::Task task = MakeTask("initial");
  constexpr int kKinds = 8;
  std::atomic<int> failures{0};
  const Time base = T(1);
  RunThreads([&](int t, int r) {
    const std::string v = Value(t, r);
    lh::Status st;
    switch (t % kKinds) {
      case 0:
        st = tasks_->UpdateTitle(ctx_, task.id, v);
        break;
      case 1:
        st = tasks_->SetStatus(ctx_, task.id, v);
        break;
      case 2:
        st = tasks_->SetDeadline(ctx_, task.id, v);
        break;
      case 3:
        st = tasks_->SetGroup(ctx_, task.id, v);
        break;
      case 4:
        st = tasks_->SetAttributes(ctx_, task.id, Json{{"v", v}});
        break;
      case 5:
        st = tasks_->SetProjects(ctx_, task.id, {v});
        break;
      case 6: {
        domain::Node node;
        node.id = "n";
        node.type = "urn:lh:node:block";
        node.context_id = task.id;
        node.context_type = "task";
        node.content = Json{{"v", v}};
        st = tasks_->SaveNodes(ctx_, task.id, {node});
        break;
      }
      case 7:
        // The start time encodes thread and round as seconds after the base.
        st = tasks_->SetStartedAt(ctx_, task.id, base.AddSeconds(t * 100 + r));
        break;
    }
    if (!st) ++failures;
  });
  ASSERT_EQ(failures.load(), 0);

  const domain::Task got = Reload(task.id);
  EXPECT_THAT(FinalValues(0, kKinds), ::testing::Contains(got.title));
  EXPECT_THAT(FinalValues(1, kKinds), ::testing::Contains(got.status_id.value_or("-")));
  EXPECT_THAT(FinalValues(2, kKinds), ::testing::Contains(got.deadline_id.value_or("-")));
  EXPECT_THAT(FinalValues(3, kKinds), ::testing::Contains(got.group_id.value_or("-")));
  ASSERT_TRUE(got.attributes.is_object());
  EXPECT_THAT(FinalValues(4, kKinds),
              ::testing::Contains(got.attributes->value("v", std::string("-"))));
  ASSERT_EQ(got.project_ids.size(), 1u);
  EXPECT_THAT(FinalValues(5, kKinds), ::testing::Contains(got.project_ids[0]));
  ASSERT_EQ(got.nodes.size(), 1u);
  EXPECT_THAT(FinalValues(6, kKinds),
              ::testing::Contains(got.nodes[0].content->value("v", std::string("-"))));
  ASSERT_TRUE(got.started_at.has_value());
  const int64_t offset = got.started_at->unix_seconds() - base.unix_seconds();
  EXPECT_EQ(offset % 100, kRounds - 1) << "start time from an earlier round survived";
  EXPECT_EQ((offset / 100) % kKinds, 7);
}

TEST_P(ConcurrencyTest, RenamesAndChildCreatesOfOneWikiPageAllSurvive) {
  const std::string project = MakeProject();
  auto page = wiki_->Create(ctx_, project, std::nullopt, "initial");
  LH_ASSERT_OK(page);
  std::atomic<int> failures{0};
  std::mutex mu;
  std::vector<int64_t> positions;
  RunThreads([&](int t, int r) {
    const std::string v = Value(t, r);
    if (t % 2 == 0) {
      if (!wiki_->Rename(ctx_, page->id, v)) ++failures;
    } else if (r == 0) {
      // One child per odd thread: positions must come out distinct.
      auto child = wiki_->Create(ctx_, project, page->id, v);
      if (!child) {
        ++failures;
        return;
      }
      std::lock_guard lock(mu);
      positions.push_back(child->position);
    } else {
      std::vector<domain::Node> nodes(1);
      nodes[0].id = "n";
      nodes[0].type = "urn:lh:node:block";
      nodes[0].context_id = page->id;
      nodes[0].context_type = "wiki";
      nodes[0].content = Json{{"v", v}};
      if (!s_.Wiki->SaveNodes(ctx_, page->id, nodes)) ++failures;
    }
  });
  ASSERT_EQ(failures.load(), 0);

  auto got = wiki_->GetByID(ctx_, page->id);
  LH_ASSERT_OK(got);
  EXPECT_THAT(FinalValues(0, 2), ::testing::Contains(got->title));
  ASSERT_EQ(got->nodes.size(), 1u);
  EXPECT_THAT(FinalValues(1, 2),
              ::testing::Contains(got->nodes[0].content->value("v", std::string("-"))));
  std::sort(positions.begin(), positions.end());
  ASSERT_EQ(positions.size(), static_cast<size_t>(kThreads / 2));
  for (size_t i = 0; i < positions.size(); ++i) EXPECT_EQ(positions[i], static_cast<int64_t>(i));
}

}  // namespace
}  // namespace lh::testing
