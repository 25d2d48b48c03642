// The deadline reference finder over both back ends, on a small fixture of wiki pages, meeting
// notes and topics with mentions nested in lists and child blocks.
#include "service/reference_finder.h"

#include <set>

#include "common/uuid.h"
#include "service/thread_service.h"
#include "service/topic_service.h"
#include "service_fixture.h"

namespace lh::testing {
namespace {

using ::testing::IsEmpty;

constexpr char kMention[] = "urn:lh:node:rtt:deadline-mention";

// The attributes are passed in whole, so a test can leave out the id or give it a wrong type.
Json Mention(const Json& attrs) { return {{"type", kMention}, {"attrs", attrs}}; }
// With no children the paragraph still carries an empty array, so the key is present in either
// case.
Json Para(std::vector<Json> children) {
  Json p = Json::object();
  p["type"] = "urn:lh:node:rtt:paragraph";
  p["children"] = std::move(children);
  return p;
}
// A block whose content group holds the rich-text list, with optional child blocks.
domain::Node Block(std::vector<Json> rich, std::vector<domain::Node> children = {}) {
  // Nesting is expressed through children alone; parent_id stays unset here. Each block gets a
  // fresh id, so the same content can be used in several blocks.
  domain::Node n;
  n.id = NewUUID();
  n.type = "urn:lh:node:block";
  n.content = Json{{"nodes", std::move(rich)}};
  n.children = std::move(children);
  return n;
}

// Wiki repository that delegates but fails the reads of one page, or every list.
class FaultyWiki final : public storage::WikiRepository {
 public:
  // The wrapper passes everything through until a test sets one of the two fault fields.
  explicit FaultyWiki(std::shared_ptr<storage::WikiRepository> inner) : inner_(std::move(inner)) {}
  lh::Status Create(const Context& c, domain::WikiPage& p) override { return inner_->Create(c, p); }
  lh::Status Delete(const Context& c, const std::string& id) override {
    return inner_->Delete(c, id);
  }
  Result<domain::WikiPage> GetByID(const Context& c, const std::string& id) override {
    // Just the read by id fails. ListByProject still returns the page, so the finder meets a page
    // that it can list but not open.
    if (id == unreadable) return Fail(ErrorCode::kParse, "damaged page");
    return inner_->GetByID(c, id);
  }
  Result<std::vector<domain::WikiPage>> ListByProject(const Context& c,
                                                      const std::string& project) override {
    // This is checked before the project is looked at, so the list of each project fails once the
    // flag is set.
    if (fail_lists) return Fail(ErrorCode::kIo, "wiki folder unreadable");
    return inner_->ListByProject(c, project);
  }
  lh::Status Purge(const Context& c) override { return inner_->Purge(c); }
  lh::Status SaveNodes(const Context& c, const std::string& id,
                       const std::vector<domain::Node>& nodes) override {
    return inner_->SaveNodes(c, id, nodes);
  }
  lh::Status Update(const Context& c, domain::WikiPage& p) override { return inner_->Update(c, p); }

  // The fault fields are public so that a test can switch them on after set-up, on the very object
  // the finder holds.
  std::string unreadable;
  bool fail_lists = false;

 private:
  std::shared_ptr<storage::WikiRepository> inner_;
};

class ReferenceFinderTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // Only the finder reads through the wrapper. The helpers below write through wiki_ and
    // s_.Wiki, so a fault does not get in the way of preparing data.
    wiki_repo_ = std::make_shared<FaultyWiki>(s_.Wiki);
    finder_ =
        std::make_unique<service::ReferenceFinder>(s_.Projects, wiki_repo_, s_.Meetings, s_.Topics);
    topics_ = std::make_unique<service::TopicService>(s_.Topics, clock_);
  }

  std::string Page(const std::string& project, const std::string& title,
                   std::vector<domain::Node> nodes) {
    auto page = wiki_->Create(ctx_, project, std::nullopt, title);
    EXPECT_TRUE(page.has_value());
    // Create takes no content, so the blocks are saved in a second step, straight into the
    // repository.
    EXPECT_TRUE(s_.Wiki->SaveNodes(ctx_, page->id, nodes).has_value());
    return page->id;
  }
  std::string Note(const std::string& project, const std::string& title,
                   std::vector<domain::Node> nodes) {
    auto note = meetings_->Create(ctx_, project, title, T(1));
    EXPECT_TRUE(note.has_value());
    EXPECT_TRUE(s_.Meetings->SaveNodes(ctx_, note->id, nodes).has_value());
    return note->id;
  }
  std::string TopicWith(const std::string& project, const std::string& name,
                        std::vector<domain::Node> nodes, const std::string& description = "") {
    auto topic = topics_->Create(ctx_, project, name, "");
    EXPECT_TRUE(topic.has_value());
    EXPECT_TRUE(topics_->SaveNodes(ctx_, topic->id, nodes).has_value());
    // The description document is JSON text and is saved by its own call. It is skipped when
    // empty, so a topic without one keeps what Create gave it.
    if (!description.empty()) {
      EXPECT_TRUE(topics_->SaveDescriptionNodes(ctx_, topic->id, description).has_value());
    }
    return topic->id;
  }

  // "type:title" of each reference, in result order.
  std::vector<std::string> Find(const std::string& deadline) {
    auto found = finder_->FindReferences(ctx_, deadline);
    EXPECT_TRUE(found.has_value()) << found.error().message();
    std::vector<std::string> out;
    // If the search failed, the line above has recorded it and the loop runs over an empty list
    // instead of reading a result that is not there.
    for (const auto& r : found.value_or(std::vector<service::Reference>{})) {
      out.push_back(r.resource_type + ":" + r.resource_title);
    }
    return out;
  }

  // The pointer keeps the concrete type, because the storage interface does not have the fault
  // fields.
  std::shared_ptr<FaultyWiki> wiki_repo_;
  std::unique_ptr<service::ReferenceFinder> finder_;
  std::unique_ptr<service::TopicService> topics_;
};

INSTANTIATE_TEST_SUITE_P(Backends, ReferenceFinderTest, ::testing::ValuesIn(AllBackends()),
                         ServiceBackendName);

TEST_P(ReferenceFinderTest, FindsEachMentioningResourceOnceInProjectThenKindOrder) {
  // The same mention goes into each resource that should be found, so those differ just in where
  // the mention sits.
  const Json hit = Mention({{"id", "D"}, {"name", "Launch"}, {"date", "2025-03-01"}});
  const std::string p1 = MakeProject("One");
  const std::string p2 = MakeProject("Two");
  // Project one: a page mentioning twice, a note with the mention inside list items, a topic
  // with the mention in a child block, a topic mentioning only in its description.
  Page(p1, "Twice", {Block({Para({hit})}), Block({hit})});
  Page(p1, "Other deadline", {Block({Mention({{"id", "E"}})})});
  // A mention without an id and one whose id is the number 7 must neither match nor stop the
  // search for the other resources.
  Page(p1, "No id", {Block({Mention({{"name", "Launch"}})}), Block({Mention({{"id", 7}})})});
  const Json list = {{"type", "urn:lh:node:rtt:bullet-list"},
                     {"children", Json::array({{{"type", "urn:lh:node:rtt:list-item"},
                                                {"children", Json::array({Para({hit})})}}})}};
  Note(p1, "Nested list", {Block({list})});
  // The text "D" equals the wanted id but is ordinary text, so a plain string search would wrongly
  // report this note.
  Note(p1, "Plain", {Block({Para({{{"type", "text"}, {"text", "D"}}})})});
  // The mention is two levels below the top block, so looking at direct children alone would miss
  // it.
  TopicWith(p1, "Child block", {Block({Para({})}, {Block({}, {Block({hit})})})});
  // This topic has no blocks at all; the mention can be found just through the description
  // document.
  TopicWith(p1, "Description only", {},
            json::write(Json::array({Para({hit})}), json::Style::kCompact));
  // Project two: a page and a topic.
  Page(p2, "Second page", {Block({hit})});
  TopicWith(p2, "Second topic", {Block({hit})});

  // Projects in the list's order, and inside each the wiki pages, notes and topics in theirs.
  std::vector<std::string> want;
  const std::set<std::string> hits = {
      "Twice", "Nested list", "Child block", "Description only", "Second page", "Second topic"};
  // The expected order is taken from the lists of the store, since the back ends need not sort
  // alike. For each project the pages come first, then the notes, then the topics, each filtered
  // by the titles in hits.
  const auto projects = s_.Projects->List(ctx_).value();
  for (const auto& project : projects) {
    const auto pages = s_.Wiki->ListByProject(ctx_, project.id).value();
    for (const auto& w : pages) {
      if (hits.contains(w.title)) want.push_back("wiki:" + w.title);
    }
    const auto notes = s_.Meetings->ListByProject(ctx_, project.id).value();
    for (const auto& m : notes) {
      if (hits.contains(m.title)) want.push_back("meeting:" + m.title);
    }
    const auto topics = s_.Topics->ListByProject(ctx_, project.id).value();
    for (const auto& t : topics) {
      if (hits.contains(t.name)) want.push_back("topic:" + t.name);
    }
  }
  // This guards the expectation itself: all six titles must have turned up in the lists, or a
  // short list could match a search that misses the same resource.
  ASSERT_EQ(want.size(), hits.size());
  EXPECT_EQ(Find("D"), want);
  EXPECT_THAT(Find("E"), ::testing::ElementsAre("wiki:Other deadline"));
  EXPECT_THAT(Find("d"), IsEmpty());  // ids compare exactly
}

TEST_P(ReferenceFinderTest, TasksAndMessagesAreNotSearched) {
  const Json hit = Mention({{"id", "D"}});
  const std::string p = MakeProject();
  auto task = MakeTask("T", {p});
  // The task holds the same kind of block that would count in a wiki page, so an empty result
  // comes from where the finder looks and not from the content.
  LH_ASSERT_OK(tasks_->SaveNodes(ctx_, task.id, {Block({hit})}));
  const std::string topic = TopicWith(p, "Quiet", {});
  service::ThreadService threads(s_.Threads, s_.Messages);
  const std::string thread = threads.Create(ctx_, topic, "Main")->id;
  // The message body is the mention written as JSON text, the form in which a search of messages
  // would have to find it.
  LH_ASSERT_OK(threads.AddMessage(ctx_, thread, json::write(hit), std::nullopt));
  auto found = finder_->FindReferences(ctx_, "D");
  LH_ASSERT_OK(found);
  EXPECT_THAT(*found, IsEmpty());
}

TEST_P(ReferenceFinderTest, UnreadablePageIsLeftOutButAnUnlistableProjectIsAnError) {
  const Json hit = Mention({{"id", "D"}});
  const std::string p = MakeProject();
  // The page is written normally and its id is then marked, so the later read is what fails. The
  // other page still has to be reported.
  wiki_repo_->unreadable = Page(p, "Damaged", {Block({hit})});
  Page(p, "Fine", {Block({hit})});
  EXPECT_THAT(Find("D"), ::testing::ElementsAre("wiki:Fine"));

  wiki_repo_->fail_lists = true;
  // FindReferences is called directly because Find would record the expected error as a test
  // failure.
  LH_EXPECT_ERROR(finder_->FindReferences(ctx_, "D"), "wiki folder unreadable");
}

TEST(ScanRichTextTest, DeepNestingIsScannedWithoutRecursion) {
  Json deep = Mention({{"id", "D"}});
  // Each round puts the document so far inside a new blockquote, so the mention ends up 200000
  // levels down. A function that called itself for each level would need as many stack frames and
  // could overflow the stack.
  for (int i = 0; i < 200000; ++i) {
    Json wrap = Json::object();
    wrap["type"] = "urn:lh:node:rtt:blockquote";
    wrap["children"] = Json::array({std::move(deep)});
    deep = std::move(wrap);
  }
  EXPECT_TRUE(service::ScanRichTextForDeadline(deep, "D"));
  // The search for an absent id has to go through the whole depth, as there is no match to stop
  // at.
  EXPECT_FALSE(service::ScanRichTextForDeadline(deep, "E"));
}

}  // namespace
}  // namespace lh::testing
