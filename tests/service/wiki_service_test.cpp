// WikiService over both back ends: positions among siblings, renames, deleting a page tree
// deepest first, and listing with block content.
#include "service/wiki_service.h"

#include <algorithm>

#include "service_fixture.h"

namespace lh::testing {
namespace {

using domain::WikiPage;

LH_SERVICE_SUITE(WikiServiceTest);

class WikiTreeTest : public ServiceTest {
 protected:
  WikiPage Page(const std::string& title, const std::string& parent = "") {
    auto page = wiki_->Create(ctx_, project_, parent, title);
    EXPECT_TRUE(page.has_value()) << page.error().message();
    return page.value_or(WikiPage{});
  }
  std::vector<std::string> Titles() {
    auto pages = wiki_->ListByProject(ctx_, project_);
    EXPECT_TRUE(pages.has_value());
    std::vector<std::string> titles;
    for (const auto& p : pages.value_or(std::vector<WikiPage>{})) titles.push_back(p.title);
    std::sort(titles.begin(), titles.end());
    return titles;
  }
  void SetUp() override {
    ServiceTest::SetUp();
    project_ = MakeProject();
  }
  std::string project_;
};
INSTANTIATE_TEST_SUITE_P(Backends, WikiTreeTest, ::testing::ValuesIn(AllBackends()),
                         ServiceBackendName);

TEST_P(WikiTreeTest, PositionsFollowTheHighestSibling) {
  const WikiPage first = Page("First");
  const WikiPage second = Page("Second");
  const WikiPage child = Page("Child", first.id);
  EXPECT_EQ(first.position, 0);
  EXPECT_EQ(second.position, 1);
  EXPECT_EQ(child.position, 0);
  EXPECT_FALSE(first.parent_page_id.has_value());
  EXPECT_EQ(child.parent_page_id, first.id);

  const WikiPage third = Page("Third");
  EXPECT_EQ(third.position, 2);
  LH_ASSERT_OK(wiki_->Delete(ctx_, second.id));
  EXPECT_EQ(Page("Fourth").position, 3);  // no renumbering, gaps stay
  // A parent that names nothing is not validated.
  const WikiPage orphan = Page("Orphan", "no-such-page");
  EXPECT_EQ(orphan.parent_page_id, "no-such-page");
  EXPECT_EQ(orphan.position, 0);
}

TEST_P(WikiTreeTest, BlankTitlesAreRefused) {
  const WikiPage page = Page("Keep");
  for (const char* title : {"", "  ", "\n\t"}) {
    LH_EXPECT_ERROR(wiki_->Create(ctx_, project_, std::nullopt, title), "title cannot be empty");
    LH_EXPECT_ERROR(wiki_->Rename(ctx_, page.id, title), "title cannot be empty");
  }
  EXPECT_EQ(Titles(), std::vector<std::string>{"Keep"});
  LH_ASSERT_OK(wiki_->Rename(ctx_, page.id, "  Kept "));
  EXPECT_EQ(Titles(), std::vector<std::string>{"Kept"});
}

TEST_P(WikiTreeTest, RenameKeepsBlockContent) {
  const WikiPage page = Page("Page");
  auto nodes = std::vector<domain::Node>(1);
  nodes[0].id = "n1";
  nodes[0].type = "urn:lh:node:block";
  nodes[0].context_id = page.id;
  nodes[0].context_type = "wiki";
  nodes[0].content = Json{{"text", "body"}};
  LH_ASSERT_OK(s_.Wiki->SaveNodes(ctx_, page.id, nodes));
  LH_ASSERT_OK(wiki_->Rename(ctx_, page.id, "Renamed"));
  auto got = wiki_->GetByID(ctx_, page.id);
  LH_ASSERT_OK(got);
  EXPECT_EQ(got->title, "Renamed");
  ASSERT_EQ(got->nodes.size(), 1u);
  EXPECT_EQ(got->nodes[0].content, nodes[0].content);
}

TEST_P(WikiTreeTest, DeleteRemovesTheSubtreeOnly) {
  const WikiPage root = Page("Root");
  const WikiPage child = Page("Child", root.id);
  Page("Grandchild", child.id);
  const WikiPage sibling = Page("Sibling");
  Page("Nephew", sibling.id);
  Page("Second child", root.id);
  LH_ASSERT_OK(wiki_->Delete(ctx_, root.id));
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Nephew", "Sibling"}));
  LH_EXPECT_NOT_FOUND(wiki_->Delete(ctx_, root.id));
}

// Deletes pass through to a repository that records their order and can fail one id.
class RecordingWikiRepo final : public storage::WikiRepository {
 public:
  explicit RecordingWikiRepo(std::shared_ptr<storage::WikiRepository> inner)
      : inner_(std::move(inner)) {}
  lh::Status Create(const Context& c, WikiPage& p) override { return inner_->Create(c, p); }
  lh::Status Delete(const Context& c, const std::string& id) override {
    deleted.push_back(id);
    if (id == fail_id) return Fail(ErrorCode::kIo, "disk gone");
    if (id == vanished_id) return FailNotFound();
    return inner_->Delete(c, id);
  }
  Result<WikiPage> GetByID(const Context& c, const std::string& id) override {
    if (id == vanished_id) return FailNotFound();
    return inner_->GetByID(c, id);
  }
  Result<std::vector<WikiPage>> ListByProject(const Context& c, const std::string& p) override {
    return inner_->ListByProject(c, p);
  }
  lh::Status Purge(const Context& c) override { return inner_->Purge(c); }
  lh::Status SaveNodes(const Context& c, const std::string& id,
                       const std::vector<domain::Node>& n) override {
    return inner_->SaveNodes(c, id, n);
  }
  lh::Status Update(const Context& c, WikiPage& p) override { return inner_->Update(c, p); }

  std::vector<std::string> deleted;
  std::string fail_id, vanished_id;

 private:
  std::shared_ptr<storage::WikiRepository> inner_;
};

TEST_P(WikiTreeTest, DeleteGoesDeepestFirstAndAFailureLeavesNoOrphans) {
  auto repo = std::make_shared<RecordingWikiRepo>(s_.Wiki);
  service::WikiService wiki(repo, clock_);
  const WikiPage root = Page("Root");
  const WikiPage a = Page("A", root.id);
  const WikiPage b = Page("B", root.id);
  const WikiPage a1 = Page("A1", a.id);
  const WikiPage a1x = Page("A1x", a1.id);

  repo->fail_id = a1.id;
  auto failed = wiki.Delete(ctx_, root.id);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "disk gone");
  // The deepest page went first; the failure one level up stops before the rest.
  EXPECT_EQ(repo->deleted, (std::vector<std::string>{a1x.id, a1.id}));
  // Whatever is left still hangs from a page that exists.
  auto left = wiki_->ListByProject(ctx_, project_);
  LH_ASSERT_OK(left);
  for (const auto& page : *left) {
    if (!page.parent_page_id) continue;
    EXPECT_TRUE(wiki_->GetByID(ctx_, *page.parent_page_id).has_value()) << page.title;
  }

  // A page that vanished meanwhile is skipped; the rest goes, the root last.
  repo->fail_id.clear();
  repo->vanished_id = b.id;
  repo->deleted.clear();
  LH_ASSERT_OK(wiki.Delete(ctx_, root.id));
  ASSERT_FALSE(repo->deleted.empty());
  EXPECT_EQ(repo->deleted.back(), root.id);
  EXPECT_EQ(Titles(), std::vector<std::string>{"B"});
}

TEST_P(WikiTreeTest, ListWithNodesReadsEachPageAndSkipsVanishedOnes) {
  const WikiPage one = Page("One");
  const WikiPage two = Page("Two");
  std::vector<domain::Node> nodes(1);
  nodes[0].id = "n";
  nodes[0].type = "urn:lh:node:block";
  nodes[0].context_id = one.id;
  nodes[0].context_type = "wiki";
  LH_ASSERT_OK(s_.Wiki->SaveNodes(ctx_, one.id, nodes));

  auto listed = wiki_->ListByProjectWithNodes(ctx_, project_);
  LH_ASSERT_OK(listed);
  ASSERT_EQ(listed->size(), 2u);
  for (const auto& page : *listed) EXPECT_EQ(page.nodes.size(), page.id == one.id ? 1u : 0u);

  auto repo = std::make_shared<RecordingWikiRepo>(s_.Wiki);
  repo->vanished_id = two.id;
  service::WikiService wiki(repo, clock_);
  auto partial = wiki.ListByProjectWithNodes(ctx_, project_);
  LH_ASSERT_OK(partial);
  ASSERT_EQ(partial->size(), 1u);
  EXPECT_EQ((*partial)[0].id, one.id);
}

TEST_P(WikiServiceTest, UnknownAndUnsafeIdsAreNotFound) {
  for (const std::string& id :
       {std::string("missing"), std::string("x/y"), std::string(".."), std::string("a\0b", 3)}) {
    LH_EXPECT_NOT_FOUND(wiki_->GetByID(ctx_, id));
    LH_EXPECT_NOT_FOUND(wiki_->Rename(ctx_, id, "T"));
    LH_EXPECT_NOT_FOUND(wiki_->Delete(ctx_, id));
  }
  auto listed = wiki_->ListByProjectWithNodes(ctx_, "../..");
  LH_ASSERT_OK(listed);
  EXPECT_TRUE(listed->empty());
}

}  // namespace
}  // namespace lh::testing
