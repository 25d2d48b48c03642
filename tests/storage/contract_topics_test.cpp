// What every back end promises for topics (with links and description documents), threads,
// messages and deadlines.
#include "storage/contract_fixture.h"

namespace lh::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace lh::storage;

// Time stands still in these tests unless a test moves clock_, so exact timestamps can be
// expected. Create writes the new id and creation time back into the object it is given, and later
// steps look records up by that id, so Create has to succeed before anything else in a test means
// much.
LH_CONTRACT_SUITE(TopicContract);

// Documents are compared as parsed JSON, so a back end may store them with other whitespace. Text
// that does not parse becomes a default Json rather than a dereferenced empty result, so the
// comparison fails and the test goes on.
lh::Json ParsedOrNull(const std::string& raw) {
  auto parsed = lh::json::parse(raw);
  return parsed ? *parsed : lh::Json();
}

// Keeps the order of topic.links and does not sort, because the caller checks that order.
std::vector<std::string> LinkIds(const Topic& topic) {
  std::vector<std::string> ids;
  for (const auto& link : topic.links) ids.push_back(link.id);
  return ids;
}

// The clock moves before each write, so a timestamp tells which write set it: 1 is Create, 2 the
// description, 3 the link and 4 the Update.
TEST_P(TopicContract, CreateGetUpdateKeepsWhatUpdateDoesNotStore) {
  Project p = MakeProject();
  clock_.Set(T(1));
  Topic topic;
  topic.project_id = p.id;
  topic.name = "Budget";
  topic.description = "how much";
  topic.state = "open";
  topic.resolution = "";
  // The topic has no id before Create, so the first argument is empty here; the SaveNodes test
  // below can pass the real id.
  topic.nodes = TwoNodes("", "topic");
  LH_EXPECT_OK(s_.Topics->Create(ctx_, topic));
  EXPECT_TRUE(IsV4UUID(topic.id));
  EXPECT_EQ(topic.created_at, T(1));
  EXPECT_EQ(topic.updated_at, T(1));

  clock_.Set(T(2));
  const std::string doc = R"({"type":"doc","content":[{"type":"paragraph"}]})";
  LH_EXPECT_OK(s_.Topics->SaveDescriptionNodes(ctx_, topic.id, doc));
  clock_.Set(T(3));
  // The link id stays empty, so the store has to generate one, which is checked after the read. An
  // id given by the caller is kept, as the RemoveLink test shows.
  TopicLink link;
  link.topic_id = topic.id;
  link.resource_id = "w-1";
  link.resource_type = "wiki";
  link.resource_title = "Home";
  LH_EXPECT_OK(s_.Topics->AddLink(ctx_, link));

  auto got = s_.Topics->GetByID(ctx_, topic.id);
  LH_EXPECT_OK(got);
  EXPECT_EQ(got->name, "Budget");
  EXPECT_EQ(got->description, "how much");
  EXPECT_EQ(got->state, "open");
  ExpectSameNodes(got->nodes, topic.nodes);
  EXPECT_EQ(ParsedOrNull(got->description_nodes), ParsedOrNull(doc));
  EXPECT_GE(got->updated_at, T(2));  // the description stamped it; links may or may not
  ASSERT_EQ(got->links.size(), 1u);
  EXPECT_TRUE(IsV4UUID(got->links[0].id));
  EXPECT_EQ(got->links[0].topic_id, topic.id);
  EXPECT_EQ(got->links[0].resource_id, "w-1");
  EXPECT_EQ(got->links[0].resource_type, "wiki");
  EXPECT_EQ(got->links[0].resource_title, "Home");

  clock_.Set(T(4));
  Topic change = *got;
  change.name = "Budget 2025";
  change.description = "settled";
  change.state = "closed";
  change.resolution = "approved";
  // Nodes, links and the description document have their own calls, and Update must leave them
  // alone. They are emptied here so that a back end writing the whole object would lose them and
  // fail the checks after the next read.
  change.nodes.clear();
  change.links.clear();
  change.description_nodes.clear();
  // T(28) matches no clock reading used here, so created_at still being T(1) proves that Update
  // ignored the caller's value.
  change.created_at = T(28);
  LH_EXPECT_OK(s_.Topics->Update(ctx_, change));
  got = s_.Topics->GetByID(ctx_, topic.id);
  LH_EXPECT_OK(got);
  EXPECT_EQ(got->name, "Budget 2025");
  EXPECT_EQ(got->description, "settled");
  EXPECT_EQ(got->state, "closed");
  EXPECT_EQ(got->resolution, "approved");
  EXPECT_EQ(got->created_at, T(1));
  EXPECT_EQ(got->updated_at, T(4));
  ExpectSameNodes(got->nodes, topic.nodes);
  EXPECT_EQ(got->links.size(), 1u);
  EXPECT_EQ(ParsedOrNull(got->description_nodes), ParsedOrNull(doc));
}

TEST_P(TopicContract, RemoveLinkKeepsOtherLinksInOrderAndIgnoresUnknownLinkIds) {
  Project p = MakeProject();
  Topic topic;
  topic.project_id = p.id;
  topic.state = "open";
  LH_EXPECT_OK(s_.Topics->Create(ctx_, topic));
  for (const char* id : {"l-1", "l-2", "l-3"}) {
    // Gives each link its own minute. Ids and times rise together, so ordering by either one
    // yields l-1, l-3 once l-2 is gone.
    clock_.Advance(60);
    TopicLink link;
    link.id = id;
    link.topic_id = topic.id;
    link.resource_id = std::string("r-") + id;
    link.resource_type = "task";
    LH_EXPECT_OK(s_.Topics->AddLink(ctx_, link));
  }
  LH_EXPECT_OK(s_.Topics->RemoveLink(ctx_, topic.id, "l-2"));
  // Removing an unknown link counts as success, unlike updating an unknown topic, which reports
  // not found.
  LH_EXPECT_OK(s_.Topics->RemoveLink(ctx_, topic.id, "not-a-link"));
  auto got = s_.Topics->GetByID(ctx_, topic.id);
  LH_EXPECT_OK(got);
  EXPECT_THAT(LinkIds(*got), ElementsAre("l-1", "l-3"));
}

TEST_P(TopicContract, SaveNodesAndListByProject) {
  Project a = MakeProject("A");
  Project b = MakeProject("B");
  Topic t1, t2, other;
  t1.project_id = t2.project_id = a.id;
  other.project_id = b.id;
  t1.state = t2.state = other.state = "open";
  t1.nodes = TwoNodes("", "topic");
  // The loop goes through pointers so that Create fills in the three objects themselves; with
  // copies, t2.id would still be empty when SaveNodes needs it.
  for (Topic* t : {&t1, &t2, &other}) LH_EXPECT_OK(s_.Topics->Create(ctx_, *t));

  // Without this hour the updated_at check below would pass even if SaveNodes stamped the topic.
  // It must not, whereas SaveDescriptionNodes does.
  clock_.Advance(3600);
  auto nodes = TwoNodes(t2.id, "topic");
  LH_EXPECT_OK(s_.Topics->SaveNodes(ctx_, t2.id, nodes));
  auto got = s_.Topics->GetByID(ctx_, t2.id);
  LH_EXPECT_OK(got);
  ExpectSameNodes(got->nodes, nodes);
  EXPECT_EQ(got->updated_at, t2.updated_at);

  auto list = s_.Topics->ListByProject(ctx_, a.id);
  LH_EXPECT_OK(list);
  EXPECT_EQ(Ids(*list), Sorted(t1.id, t2.id));
  // Both topics have nodes by now, t1 from Create and t2 from SaveNodes, so empty lists here mean
  // that ListByProject leaves them out.
  for (const auto& t : *list) EXPECT_THAT(t.nodes, IsEmpty());
  // An unknown project gives an empty list, not a not-found error.
  auto none = s_.Topics->ListByProject(ctx_, "unknown");
  LH_EXPECT_OK(none);
  EXPECT_THAT(*none, IsEmpty());
}

TEST_P(TopicContract, MissingTopicIsNotFoundAndDeleteRemovesIt) {
  Project p = MakeProject();
  ExpectNotFound(s_.Topics->GetByID(ctx_, "nope"), "GetByID");
  ExpectNotFound(s_.Topics->SaveNodes(ctx_, "nope", {}), "SaveNodes");
  ExpectNotFound(s_.Topics->SaveDescriptionNodes(ctx_, "nope", "{}"), "SaveDescriptionNodes");
  Topic missing;
  missing.id = "nope";
  // The project is real, so only the unknown topic id can make Update fail.
  missing.project_id = p.id;
  ExpectNotFound(s_.Topics->Update(ctx_, missing), "Update");

  Topic topic;
  topic.project_id = p.id;
  topic.state = "open";
  LH_EXPECT_OK(s_.Topics->Create(ctx_, topic));
  LH_EXPECT_OK(s_.Topics->Delete(ctx_, topic.id));
  ExpectNotFound(s_.Topics->GetByID(ctx_, topic.id), "GetByID after Delete");
}

TEST_P(TopicContract, ThreadsAreListedByTopicRenamedAndDeleted) {
  Project p = MakeProject();
  Topic t1, t2;
  t1.project_id = t2.project_id = p.id;
  t1.state = t2.state = "open";
  LH_EXPECT_OK(s_.Topics->Create(ctx_, t1));
  LH_EXPECT_OK(s_.Topics->Create(ctx_, t2));

  clock_.Set(T(7));
  Thread a, b, c;
  a.topic_id = b.topic_id = t1.id;
  c.topic_id = t2.id;
  a.name = "a";
  b.name = "b";
  c.name = "c";
  for (Thread* t : {&a, &b, &c}) LH_EXPECT_OK(s_.Threads->Create(ctx_, *t));
  EXPECT_TRUE(IsV4UUID(a.id));
  EXPECT_EQ(a.created_at, T(7));

  auto list = s_.Threads->ListByTopic(ctx_, t1.id);
  LH_EXPECT_OK(list);
  EXPECT_EQ(Ids(*list), Sorted(a.id, b.id));
  auto none = s_.Threads->ListByTopic(ctx_, "unknown-topic");
  LH_EXPECT_OK(none);
  EXPECT_THAT(*none, IsEmpty());

  LH_EXPECT_OK(s_.Threads->Rename(ctx_, a.id, "renamed"));
  auto got = s_.Threads->GetByID(ctx_, a.id);
  LH_EXPECT_OK(got);
  EXPECT_EQ(got->name, "renamed");
  EXPECT_EQ(got->topic_id, t1.id);
  EXPECT_EQ(got->created_at, T(7));

  LH_EXPECT_OK(s_.Threads->Delete(ctx_, b.id));
  ExpectNotFound(s_.Threads->GetByID(ctx_, b.id), "thread after Delete");

  // Only thread a is left in t1, since b was deleted above; c belongs to t2 and shows that the
  // deletion is limited to one topic.
  LH_EXPECT_OK(s_.Threads->DeleteByTopic(ctx_, t1.id));
  ExpectNotFound(s_.Threads->GetByID(ctx_, a.id), "thread after DeleteByTopic");
  LH_EXPECT_OK(s_.Threads->GetByID(ctx_, c.id));  // another topic's thread stays
  LH_EXPECT_OK(s_.Threads->DeleteByTopic(ctx_, "unknown-topic"));
}

TEST_P(TopicContract, MessagesAreListedOldestFirst) {
  Project p = MakeProject();
  Topic topic;
  topic.project_id = p.id;
  topic.state = "open";
  LH_EXPECT_OK(s_.Topics->Create(ctx_, topic));
  Thread thread, other;
  thread.topic_id = other.topic_id = topic.id;
  LH_EXPECT_OK(s_.Threads->Create(ctx_, thread));
  LH_EXPECT_OK(s_.Threads->Create(ctx_, other));

  // Ids sort against creation time, so id order cannot pass for time order.
  for (const char* id : {"m-c", "m-b", "m-a"}) {
    // Without this step all three messages would share one creation time and oldest first would
    // decide nothing.
    clock_.Advance(60);
    Message m;
    m.id = id;
    m.thread_id = thread.id;
    m.body = R"({"type":"doc"})";
    if (std::string(id) == "m-b") m.author = "ada";
    LH_EXPECT_OK(s_.Messages->Create(ctx_, m));
  }
  // This message sits in another thread of the same topic, so a list filtered by topic instead of
  // thread would show a fourth entry.
  Message elsewhere;
  elsewhere.thread_id = other.id;
  LH_EXPECT_OK(s_.Messages->Create(ctx_, elsewhere));

  auto list = s_.Messages->ListByThread(ctx_, thread.id);
  LH_EXPECT_OK(list);
  std::vector<std::string> order;
  for (const auto& m : *list) order.push_back(m.id);
  EXPECT_THAT(order, ElementsAre("m-c", "m-b", "m-a"));

  auto got = s_.Messages->GetByID(ctx_, "m-b");
  LH_EXPECT_OK(got);
  EXPECT_EQ(got->author, "ada");
  EXPECT_EQ(got->body, R"({"type":"doc"})");
  EXPECT_EQ(got->thread_id, thread.id);

  LH_EXPECT_OK(s_.Messages->Delete(ctx_, "m-b"));
  ExpectNotFound(s_.Messages->GetByID(ctx_, "m-b"), "message after Delete");
  auto none = s_.Messages->ListByThread(ctx_, "unknown-thread");
  LH_EXPECT_OK(none);
  EXPECT_THAT(*none, IsEmpty());
}

// The flag is true after Create, false after SetDone, and still false after an Update that carries
// true. Each call is handed the opposite of the stored value, so a SetDone that did nothing or an
// Update that wrote the flag would show.
TEST_P(TopicContract, DeadlinesSetDoneAndUpdateNeverTouchesTheFlag) {
  Project a = MakeProject("A");
  Project b = MakeProject("B");
  clock_.Set(T(2));
  Deadline d;
  d.project_id = a.id;
  d.name = "Launch";
  d.date = T(20);
  d.description = "";
  d.done = true;  // stored as given
  LH_EXPECT_OK(s_.Deadlines->Create(ctx_, d));
  EXPECT_TRUE(IsV4UUID(d.id));
  EXPECT_EQ(d.created_at, T(2));
  Deadline other;
  other.project_id = b.id;
  other.name = "Review";
  other.date = T(21);
  LH_EXPECT_OK(s_.Deadlines->Create(ctx_, other));

  auto got = s_.Deadlines->GetByID(ctx_, d.id);
  LH_EXPECT_OK(got);
  EXPECT_TRUE(got->done);
  EXPECT_EQ(got->date, T(20));

  // SetDone returns the record as changed, and that copy is the starting point for the Update
  // below.
  auto set = s_.Deadlines->SetDone(ctx_, d.id, false);
  LH_EXPECT_OK(set);
  EXPECT_FALSE(set->done);
  EXPECT_EQ(set->name, "Launch");

  Deadline change = *set;
  change.name = "Launch v2";
  change.date = T(22);
  change.description = "later";
  change.done = true;  // ignored by Update
  // Differs from the T(2) set by Create, so the later check shows that Update keeps the stored
  // creation time.
  change.created_at = T(9);
  LH_EXPECT_OK(s_.Deadlines->Update(ctx_, change));
  got = s_.Deadlines->GetByID(ctx_, d.id);
  LH_EXPECT_OK(got);
  EXPECT_FALSE(got->done);
  EXPECT_EQ(got->name, "Launch v2");
  EXPECT_EQ(got->date, T(22));
  EXPECT_EQ(got->description, "later");
  EXPECT_EQ(got->created_at, T(2));

  auto missing = s_.Deadlines->SetDone(ctx_, "nope", true);
  ExpectNotFound(missing, "SetDone");
  Deadline unknown;
  unknown.id = "nope";
  unknown.project_id = a.id;
  ExpectNotFound(s_.Deadlines->Update(ctx_, unknown), "Update");
  ExpectNotFound(s_.Deadlines->GetByID(ctx_, "nope"), "GetByID");

  // ListAll spans both projects, while ListByProject must drop the deadline of project B.
  auto all = s_.Deadlines->ListAll(ctx_);
  LH_EXPECT_OK(all);
  EXPECT_EQ(Ids(*all), Sorted(d.id, other.id));
  auto by_a = s_.Deadlines->ListByProject(ctx_, a.id);
  LH_EXPECT_OK(by_a);
  EXPECT_THAT(Ids(*by_a), ElementsAre(d.id));

  LH_EXPECT_OK(s_.Deadlines->Delete(ctx_, d.id));
  ExpectNotFound(s_.Deadlines->GetByID(ctx_, d.id), "deadline after Delete");
}

}  // namespace
}  // namespace lh::testing
