// The block tree service over both back ends: placement rules, positions, content, subtree
// deletes, trees built from damaged lists, owners of every context type, and the order in which
// attachment references follow a content update.
#include "service/node_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "registry/registry.h"
#include "service/richtext.h"
#include "service/topic_service.h"
#include "service_fixture.h"

namespace lh::testing {
namespace {

using domain::Node;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr char kWikiBlock[] = "urn:lh:node:wiki-block";
constexpr char kProjectBlock[] = "urn:lh:node:project-block";
constexpr char kProjectGroup[] = "urn:lh:node:project-content-group";
constexpr char kText[] = "urn:lh:node:text";
constexpr char kHeading[] = "urn:lh:node:heading";
constexpr char kChecklist[] = "urn:lh:node:checklist";

// The project repository with a SaveNodes that can be made to fail.
class FailingProjects final : public storage::ProjectRepository {
 public:
  // The wrapped repository is shared, not copied. Tests can read the same data through s_.Projects
  // while the node service writes through this wrapper.
  explicit FailingProjects(std::shared_ptr<storage::ProjectRepository> inner)
      : inner_(std::move(inner)) {}
  // Stays in force until a test switches it off again. It affects SaveNodes alone; reads and the
  // other writes still reach the inner repository.
  bool fail_save = false;

  Status Create(const Context& c, storage::Project& p) override { return inner_->Create(c, p); }
  Status Delete(const Context& c, const std::string& id) override { return inner_->Delete(c, id); }
  Result<storage::Project> GetByID(const Context& c, const std::string& id) override {
    return inner_->GetByID(c, id);
  }
  Result<std::vector<storage::Project>> List(const Context& c) override { return inner_->List(c); }
  Status Purge(const Context& c) override { return inner_->Purge(c); }
  Status SaveNodes(const Context& c, const std::string& id,
                   const std::vector<Node>& nodes) override {
    // Returning before the inner call leaves the stored node list exactly as it was, which is what
    // a failed save has to look like to the service.
    if (fail_save) return Fail(ErrorCode::kIo, "disk full");
    return inner_->SaveNodes(c, id, nodes);
  }
  Status Update(const Context& c, storage::Project& p) override { return inner_->Update(c, p); }

 private:
  std::shared_ptr<storage::ProjectRepository> inner_;
};

// Records each reference call with the attachments the stored project tree embedded at the time
// of the call, which shows whether the call came before or after the save.
class RecordingReconciler final : public attachments::Reconciler {
 public:
  // The callable is run again on each reference call, so every recorded line shows the storage at
  // that moment and not at construction.
  explicit RecordingReconciler(std::function<std::set<std::string>()> stored)
      : stored_(std::move(stored)) {}
  std::vector<std::string> calls;
  // A call for this id is recorded first and then fails, so it still appears in calls.
  std::string fail_id;

  Status AddReference(const Context&, const std::string& id, const std::string& type,
                      const std::string& ctx_id) override {
    // An entry reads like "add y project/<id> stored: x": the call and its owner, then the ids
    // embedded in the stored tree.
    calls.push_back("add " + id + " " + type + "/" + ctx_id + Stored());
    if (id == fail_id) return Fail(ErrorCode::kIo, "boom");
    return Ok();
  }
  Result<int64_t> RemoveReference(const Context&, const std::string& id, const std::string& type,
                                  const std::string& ctx_id) override {
    calls.push_back("remove " + id + " " + type + "/" + ctx_id + Stored());
    if (id == fail_id) return Fail(ErrorCode::kIo, "boom");
    return 0;
  }
  Result<std::vector<domain::AttachmentReference>> ListReferences(const Context&,
                                                                  const std::string&) override {
    return std::vector<domain::AttachmentReference>{};
  }

 private:
  std::string Stored() {
    std::string out = " stored:";
    // A std::set iterates in sorted order, so entries with several stored ids can be compared as
    // plain strings.
    for (const auto& id : stored_()) out += " " + id;
    return out;
  }
  std::function<std::set<std::string>()> stored_;
};

// Builds one paragraph holding a text run followed by one embed per id. Repeated ids are kept, so
// {"x", "x"} gives three children, two of them embeds of x. An empty list gives a document with
// text but no embeds.
Json Doc(std::vector<std::string> ids, const std::string& text = "hello") {
  Json children = Json::array({Json{{"type", "urn:lh:node:rtt:text"}, {"text", text}}});
  for (const auto& id : ids) {
    children.push_back(Json{{"type", "urn:lh:node:rtt:attachment-embed"},
                            {"attrs", {{"attachmentId", id}, {"projectId", "p"}}}});
  }
  return Json{{"nodes",
               Json::array({Json{{"type", "urn:lh:node:rtt:paragraph"}, {"children", children}}})}};
}

// Connects a node service to the fixture's repositories, with project saves going through
// FailingProjects. MustCreate, TryCreate and Tree go through the service, while Flat and
// StoredEmbeds read the repository directly, so a test can compare what the service shows with
// what is stored.
class NodeServiceTest : public ServiceTest {
 protected:
  void SetUp() override {
    // The base setup has to run first, because the lines below use the repositories, clock and
    // task service it provides.
    ServiceTest::SetUp();
    registry_ = std::make_shared<registry::Registry>();
    registry::RegisterDefaults(*registry_);
    projects_ = std::make_shared<FailingProjects>(s_.Projects);
    nodes_ =
        std::make_unique<service::NodeService>(s_.Wiki, s_.Meetings, projects_, registry_, clock_);
    topic_nodes_ = std::make_unique<service::TopicService>(s_.Topics, clock_);
    // The peers are handed over as raw pointers, so the fixture keeps ownership and must hold both
    // for as long as the node service is used.
    nodes_->SetTaskService(tasks_.get());
    nodes_->SetTopicNodes(topic_nodes_.get());
    project_ = MakeProject();
  }

  // For creations that must succeed. A failure is reported without stopping the test, and an empty
  // Node comes back. Content left out is passed as null, which makes the service fill in the
  // type's defaults; an empty object is stored as it is.
  Node MustCreate(const std::string& type, const std::string& parent, int64_t position,
                  const std::string& context_id, const std::string& context_type = "project",
                  Json content = nullptr) {
    service::CreateNodeRequest r;
    r.type = type;
    // An empty parent string leaves parent_id unset, which asks for a root node.
    if (!parent.empty()) r.parent_id = parent;
    r.context_id = context_id;
    r.context_type = context_type;
    r.content = std::move(content);
    r.position = position;
    auto node = nodes_->Create(ctx_, r);
    EXPECT_TRUE(node.has_value()) << type << ": " << node.error().message();
    return node.value_or(Node{});
  }

  // For creations whose outcome is the point of the test, so the Result is handed back unchecked.
  // The context type comes before the context id here, the reverse of MustCreate; both are
  // strings, so the compiler will not notice a swap.
  Result<Node> TryCreate(const std::string& type, const std::string& parent,
                         const std::string& context_type, const std::string& context_id) {
    service::CreateNodeRequest r;
    r.type = type;
    if (!parent.empty()) r.parent_id = parent;
    r.context_id = context_id;
    r.context_type = context_type;
    // Position -1 asks the service to append after the existing siblings.
    r.position = -1;
    return nodes_->Create(ctx_, r);
  }

  std::vector<Node> Tree(const std::string& context_id, const std::string& type = "project") {
    auto tree = nodes_->GetTree(ctx_, context_id, type);
    EXPECT_TRUE(tree.has_value()) << tree.error().message();
    return tree.value_or(std::vector<Node>{});
  }

  // Returns the stored list in its stored order, past the service. It also holds nodes that
  // GetTree leaves out, such as those whose parent is missing.
  std::vector<Node> Flat(const std::string& project_id) {
    auto p = s_.Projects->GetByID(ctx_, project_id);
    EXPECT_TRUE(p.has_value());
    return p ? p->nodes : std::vector<Node>{};
  }

  // "id@position" of each root, in tree order.
  static std::vector<std::string> Positions(const std::vector<Node>& nodes) {
    std::vector<std::string> out;
    for (const auto& n : nodes) out.push_back(n.id + "@" + std::to_string(n.position));
    return out;
  }

  // Collects the embeds of content groups alone, as a set, so an attachment embedded in two groups
  // appears once.
  std::set<std::string> StoredEmbeds() {
    std::set<std::string> out;
    for (const auto& n : Flat(project_)) {
      if (service::IsContentGroupType(n.type)) out.merge(service::EmbeddedAttachments(n.content));
    }
    return out;
  }

  std::shared_ptr<registry::Registry> registry_;
  std::shared_ptr<FailingProjects> projects_;
  std::unique_ptr<service::NodeService> nodes_;
  std::unique_ptr<service::TopicService> topic_nodes_;
  std::string project_;
};

// Each TEST_P case of this fixture runs once for every back end that AllBackends returns.
INSTANTIATE_TEST_SUITE_P(Backends, NodeServiceTest, ::testing::ValuesIn(AllBackends()),
                         ServiceBackendName);

TEST_P(NodeServiceTest, EmptyTreesAndUnknownContexts) {
  EXPECT_THAT(Tree(project_), IsEmpty());
  // Reading the tree of an unknown owner gives an empty tree, not an error. An unknown context
  // type is an error for reads and writes alike.
  EXPECT_THAT(Tree("no-such-project"), IsEmpty());
  EXPECT_THAT(Tree("no-such-task", "task"), IsEmpty());
  LH_EXPECT_ERROR(nodes_->GetTree(ctx_, project_, "board"), "unknown context type: board");
  LH_EXPECT_ERROR(TryCreate(kText, "", "board", project_), "unknown context type: board");
  LH_EXPECT_ERROR(nodes_->Delete(ctx_, project_, "", "x"), "unknown context type: ");
  // Blocks cannot be written into an owner that does not exist.
  LH_EXPECT_NOT_FOUND(TryCreate(kText, "", "project", "no-such-project"));
  LH_EXPECT_NOT_FOUND(TryCreate(kText, "", "wiki", "no-such-page"));
}

TEST_P(NodeServiceTest, TaskAndTopicTreesWithAndWithoutTheirPeers) {
  const domain::Task task = MakeTask();
  domain::Topic topic;
  topic.project_id = project_;
  topic.name = "Launch";
  LH_ASSERT_OK(s_.Topics->Create(ctx_, topic));
  const Node in_task = MustCreate(kText, "", -1, task.id, "task");
  const Node in_topic = MustCreate(kText, "", -1, topic.id, "topic");
  EXPECT_THAT(Positions(Tree(task.id, "task")), ElementsAre(in_task.id + "@0"));
  EXPECT_THAT(Positions(Tree(topic.id, "topic")), ElementsAre(in_topic.id + "@0"));
  // The node is found on the reloaded task itself, so task blocks are stored with the task.
  EXPECT_EQ(Reload(task.id).nodes.size(), 1u);

  // This instance gets neither a task service nor topic nodes. Reads of those contexts then give
  // an empty tree, although both owners hold a node, while writes fail with a message naming the
  // absent service.
  service::NodeService bare(s_.Wiki, s_.Meetings, s_.Projects, registry_, clock_);
  // The fallback is a vector with one blank node. An error from GetTree would therefore fail the
  // IsEmpty check instead of passing as an empty tree.
  EXPECT_THAT(bare.GetTree(ctx_, task.id, "task").value_or(std::vector<Node>{{}}), IsEmpty());
  EXPECT_THAT(bare.GetTree(ctx_, topic.id, "topic").value_or(std::vector<Node>{{}}), IsEmpty());
  service::CreateNodeRequest r;
  r.type = kText;
  r.context_id = task.id;
  r.context_type = "task";
  LH_EXPECT_ERROR(bare.Create(ctx_, r), "task service not available");
  r.context_id = topic.id;
  r.context_type = "topic";
  LH_EXPECT_ERROR(bare.Create(ctx_, r), "topic service not available");
}

TEST_P(NodeServiceTest, RootAndChildRules) {
  auto meeting = meetings_->Create(ctx_, project_, "Kickoff", T(4));
  ASSERT_TRUE(meeting.has_value()) << meeting.error().message();
  LH_EXPECT_ERROR(TryCreate(kWikiBlock, "", "meeting", meeting->id),
                  "node type urn:lh:node:wiki-block is not allowed as root in context meeting");
  // Embeds live inside rich-text content and are not registered as block types, so the type lookup
  // refuses them before any placement rule applies.
  LH_EXPECT_ERROR(TryCreate("urn:lh:node:rtt:attachment-embed", "", "project", project_),
                  "unknown node type: urn:lh:node:rtt:attachment-embed");

  // Text may stand as a root in every context.
  auto page = wiki_->Create(ctx_, project_, std::nullopt, "Page");
  ASSERT_TRUE(page.has_value());
  const domain::Task task = MakeTask();
  domain::Topic topic;
  topic.project_id = project_;
  topic.name = "T";
  LH_ASSERT_OK(s_.Topics->Create(ctx_, topic));
  for (const auto& [type, id] :
       std::vector<std::pair<std::string, std::string>>{{"project", project_},
                                                        {"wiki", page->id},
                                                        {"meeting", meeting->id},
                                                        {"task", task.id},
                                                        {"topic", topic.id}}) {
    LH_ASSERT_OK(TryCreate(kText, "", type, id));
  }

  const Node heading = MustCreate(kHeading, "", -1, project_);
  const Node check = MustCreate(kChecklist, heading.id, -1, project_);
  // The rule has a direction: a heading took the checklist as a child just above, but a checklist
  // does not take a heading.
  LH_EXPECT_ERROR(TryCreate(kHeading, check.id, "project", project_),
                  "node type urn:lh:node:heading is not allowed as child of urn:lh:node:checklist");
  LH_EXPECT_ERROR(TryCreate(kText, "nope", "project", project_), "parent node not found: nope");
  // A definition whose root contexts are an empty list is not restricted.
  LH_ASSERT_OK(TryCreate(kProjectGroup, "", "project", project_));
}

TEST_P(NodeServiceTest, PositionsOfCreateAndCreateAfter) {
  const Node a = MustCreate(kText, "", -1, project_);
  const Node b = MustCreate(kText, "", -1, project_);
  const Node c = MustCreate(kText, "", -1, project_);
  EXPECT_EQ(a.position, 0);
  EXPECT_EQ(b.position, 1);
  EXPECT_EQ(c.position, 2);
  // An explicit position is stored as given and moves nobody: d now shares position 1 with b. It
  // is deleted again so that the next step starts from a at 0, b at 1 and c at 2.
  const Node d = MustCreate(kText, "", 1, project_);
  EXPECT_EQ(d.position, 1);
  EXPECT_EQ(Flat(project_).size(), 4u);
  LH_ASSERT_OK(nodes_->Delete(ctx_, project_, "project", d.id));

  // Without this step a fresh timestamp on the moved siblings would equal their creation time, and
  // the updated_at check below could not tell the difference.
  clock_.Advance(60);
  auto after = nodes_->CreateAfter(ctx_, project_, "project", a.id, kText);
  ASSERT_TRUE(after.has_value()) << after.error().message();
  EXPECT_EQ(after->position, 1);
  // The new node takes a's position plus one, and siblings from there on move up by one: b goes
  // from 1 to 2 and c from 2 to 3.
  EXPECT_THAT(Positions(Tree(project_)),
              ElementsAre(a.id + "@0", after->id + "@1", b.id + "@2", c.id + "@3"));
  for (const auto& n : Flat(project_)) {
    if (n.id == b.id || n.id == c.id) {
      // All nodes were created before the clock moved, so b's creation time serves for c as well.
      // Shifting a sibling does not count as editing it.
      EXPECT_EQ(n.updated_at, b.created_at) << "moved sibling";
    }
  }
  // Children of a parent move only among themselves; the allowed-children rule is not applied.
  const Node child = MustCreate(kText, a.id, -1, project_);
  auto behind_child = nodes_->CreateAfter(ctx_, project_, "project", child.id, kWikiBlock);
  ASSERT_TRUE(behind_child.has_value()) << behind_child.error().message();
  // The new node takes over the parent of the node it is placed behind.
  EXPECT_EQ(behind_child->parent_id, a.id);
  LH_EXPECT_ERROR(nodes_->CreateAfter(ctx_, project_, "project", "ghost", kText),
                  "node not found: ghost");
  LH_EXPECT_ERROR(nodes_->CreateAfter(ctx_, project_, "project", a.id, "urn:lh:node:nope"),
                  "unknown node type: urn:lh:node:nope");
  // Behind a root node the new node becomes a root too, and there the root rule does apply, unlike
  // the child rule above.
  LH_EXPECT_ERROR(nodes_->CreateAfter(ctx_, project_, "project", a.id, kWikiBlock),
                  "node type urn:lh:node:wiki-block is not allowed as root in context project");
}

TEST_P(NodeServiceTest, ContentIsKeptKeyForKey) {
  const Node defaulted = MustCreate(kHeading, "", -1, project_);
  EXPECT_EQ(defaulted.content, (Json{{"level", 2}, {"text", ""}}));
  // An empty object differs from content left out: it is kept as it is and gets no default level
  // or text.
  const Node empty = MustCreate(kHeading, "", -1, project_, "project", Json::object());
  EXPECT_EQ(empty.content, Json::object());
  // Mixes cases a round trip could alter: an integer of magnitude 2^53 + 1, which a double cannot
  // hold exactly, a fraction, null, an escaped letter, markup characters and an empty key.
  const Json odd = Json::parse(
      R"({"z": [1, 2.5, -9007199254740993, true, null], "a": {"b": "\u00e9<&>"}, "": {}})");
  LH_ASSERT_OK(nodes_->UpdateContent(ctx_, project_, "project", defaulted.id, odd));
  const auto tree = Tree(project_);
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree[0].content, odd);
  EXPECT_EQ(tree[1].content, Json::object());
  LH_EXPECT_NOT_FOUND(nodes_->UpdateContent(ctx_, project_, "project", "ghost", odd));
}

TEST_P(NodeServiceTest, DeleteRemovesTheWholeSubtreeOnly) {
  const Node b1 = MustCreate(kProjectBlock, "", -1, project_);
  const Node g1 = MustCreate(kProjectGroup, b1.id, 0, project_);
  const Node b2 = MustCreate(kProjectBlock, "", -1, project_);
  const Node g2 = MustCreate(kProjectGroup, b2.id, 0, project_);
  const Node t = MustCreate(kText, "", -1, project_);
  const Node deep = MustCreate(kHeading, t.id, -1, project_);
  const Node deeper = MustCreate(kChecklist, deep.id, -1, project_);
  const Node b3 = MustCreate(kProjectBlock, "", -1, project_);

  LH_ASSERT_OK(nodes_->Delete(ctx_, project_, "project", t.id));
  std::vector<std::string> left;
  // The check uses the stored list because a descendant left behind without its parent would not
  // show up in the tree at all.
  for (const auto& n : Flat(project_)) left.push_back(n.id + "@" + std::to_string(n.position));
  EXPECT_THAT(left,
              ElementsAre(b1.id + "@0", g1.id + "@0", b2.id + "@1", g2.id + "@0", b3.id + "@3"));
  // Deleting an unknown node succeeds and changes nothing, whereas UpdateContent and Move report
  // an unknown node as not found.
  LH_ASSERT_OK(nodes_->Delete(ctx_, project_, "project", "not-there"));
  EXPECT_EQ(Flat(project_).size(), 5u);
  LH_ASSERT_OK(nodes_->Delete(ctx_, project_, "project", b1.id));
  EXPECT_THAT(Positions(Tree(project_)), ElementsAre(b2.id + "@1", b3.id + "@3"));
  (void)deeper;
}

TEST_P(NodeServiceTest, MoveSetsParentAndPositionAsGiven) {
  const Node a = MustCreate(kText, "", -1, project_);
  const Node b = MustCreate(kText, "", -1, project_);
  // Position 7 is kept although the node is the only child; Move neither clamps nor renumbers.
  LH_ASSERT_OK(nodes_->Move(ctx_, project_, "project", b.id, a.id, 7));
  auto tree = Tree(project_);
  ASSERT_EQ(tree.size(), 1u);
  ASSERT_EQ(tree[0].children.size(), 1u);
  EXPECT_EQ(tree[0].children[0].position, 7);
  // Under a parent that does not exist: stored, but no longer part of the tree.
  LH_ASSERT_OK(nodes_->Move(ctx_, project_, "project", b.id, std::string("ghost"), 0));
  EXPECT_THAT(Positions(Tree(project_)), ElementsAre(a.id + "@0"));
  EXPECT_EQ(Flat(project_).size(), 2u);
  // Back to the roots with an empty parent.
  LH_ASSERT_OK(nodes_->Move(ctx_, project_, "project", b.id, std::string(""), -3));
  EXPECT_THAT(Positions(Tree(project_)), ElementsAre(b.id + "@-3", a.id + "@0"));
  LH_EXPECT_NOT_FOUND(nodes_->Move(ctx_, project_, "project", "ghost", std::nullopt, 0));
}

// Lists written by other means (older versions, hand edits) may hold cycles, orphans and
// repeated ids; the tree stays finite and shows each stored node at most once.
TEST_P(NodeServiceTest, TreeOfADamagedList) {
  auto node = [&](const std::string& id, std::optional<std::string> parent, int64_t pos) {
    Node n;
    n.id = id;
    n.type = kText;
    n.parent_id = std::move(parent);
    n.context_id = project_;
    n.context_type = "project";
    n.position = pos;
    return n;
  };
  // The list is out of order on purpose: r2 at 5 comes before r1 at 1, and c1 comes before its
  // parent, so the tree has to be built without relying on parents being listed first.
  const std::vector<Node> flat = {
      node("r2", std::nullopt, 5), node("c1", "r1", 2),
      node("r1", std::nullopt, 1), node("c0", "r1", 0),
      node("c1b", "r1", 2),        node("cyc1", "cyc2", 0),
      node("cyc2", "cyc1", 0),     node("self", "self", 0),
      node("orphan", "gone", 0),   node("under-orphan", "orphan", 0),
      node("dup", "r2", 1),        node("dup", "r2", 0),
      node("g", "dup", 0),         node("r1", "c0", 9),  // a second r1 below its own child
  };
  // Saving through the repository skips the placement checks of the service, which would not
  // accept such a list.
  LH_ASSERT_OK(s_.Projects->SaveNodes(ctx_, project_, flat));
  const auto tree = Tree(project_);
  // A named std::function is needed because the lambda calls itself for the children. Each level
  // is written in brackets with a space after each node, and a leaf gets no brackets of its own.
  std::function<void(const std::vector<Node>&, std::string&)> dump =
      [&](const std::vector<Node>& level, std::string& out) {
        out += "[";
        for (const auto& n : level) {
          out += n.id + "@" + std::to_string(n.position);
          if (!n.children.empty()) dump(n.children, out);
          out += " ";
        }
        out += "]";
      };
  std::string shown;
  dump(tree, shown);
  // Ties keep list order (c1 before c1b); both copies of "dup" appear once each, and "g" hangs
  // under the copy reached first (the first in the list); the second "r1" shows once, under c0.
  // The cycle, the self-parent and the orphan with its child are left out.
  EXPECT_EQ(shown, "[r1@1[c0@0[r1@9 ] c1@2 c1b@2 ] r2@5[dup@0 dup@1[g@0 ] ] ]");
}

TEST_P(NodeServiceTest, EnsureContextCreatesMissingPagesAndNotesOnce) {
  LH_ASSERT_OK(nodes_->EnsureContext(ctx_, "page-from-link", "wiki", project_));
  auto page = s_.Wiki->GetByID(ctx_, "page-from-link");
  ASSERT_TRUE(page.has_value()) << page.error().message();
  // A page created this way has no title to go by, so its id is used.
  EXPECT_EQ(page->title, "page-from-link");
  EXPECT_EQ(page->project_id, project_);
  // Time moves on so that a second write of the page would be visible in updated_at.
  clock_.Advance(3600);
  LH_ASSERT_OK(nodes_->EnsureContext(ctx_, "page-from-link", "wiki", project_));
  auto again = s_.Wiki->GetByID(ctx_, "page-from-link");
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->updated_at, page->updated_at);

  LH_ASSERT_OK(nodes_->EnsureContext(ctx_, "note-1", "meeting", project_));
  auto note = s_.Meetings->GetByID(ctx_, "note-1");
  ASSERT_TRUE(note.has_value()) << note.error().message();
  EXPECT_EQ(note->title, "note-1");

  // Projects are not created on demand, so this type is refused even though GetTree accepts it.
  LH_EXPECT_ERROR(nodes_->EnsureContext(ctx_, project_, "project", project_),
                  "unknown context type: project");
  LH_EXPECT_ERROR(nodes_->EnsureContext(ctx_, "", "wiki", project_), "context id cannot be empty");
  auto pages = s_.Wiki->ListByProject(ctx_, project_);
  ASSERT_TRUE(pages.has_value());
  EXPECT_EQ(pages->size(), 1u);
}

// Adds a recording reconciler and one empty content group inside a project block. Tests change the
// group through Update and then compare the recorded calls, whose order and stored ids show when
// each reference changed relative to the save.
class NodeReconcileTest : public NodeServiceTest {
 protected:
  void SetUp() override {
    NodeServiceTest::SetUp();
    reconciler_ = std::make_unique<RecordingReconciler>([this] { return StoredEmbeds(); });
    nodes_->SetAttachmentReconciler(reconciler_.get());
    block_ = MustCreate(kProjectBlock, "", -1, project_);
    // Explicit empty content makes sure the group starts without embeds, so each recorded call
    // stems from a later update.
    group_ = MustCreate(kProjectGroup, block_.id, 0, project_, "project", Json::object());
  }
  Status Update(const Node& n, const Json& content) {
    return nodes_->UpdateContent(ctx_, project_, "project", n.id, content);
  }
  // The leading space lets this fit between the attachment id and the stored part of a recorded
  // entry.
  std::string Ctx() const { return " project/" + project_; }

  std::unique_ptr<RecordingReconciler> reconciler_;
  Node block_, group_;
};

// A derived fixture does not inherit the instantiation of its base, so without this the
// NodeReconcileTest cases would not run.
INSTANTIATE_TEST_SUITE_P(Backends, NodeReconcileTest, ::testing::ValuesIn(AllBackends()),
                         ServiceBackendName);

TEST_P(NodeReconcileTest, AddsBeforeTheSaveAndReleasesAfterIt) {
  // The two embeds of x lead to one add, because references are compared as sets of ids and not
  // counted per embed.
  LH_ASSERT_OK(Update(group_, Doc({"x", "x"})));
  LH_ASSERT_OK(Update(group_, Doc({"x"}, "edited text")));  // same embeds: no call
  LH_ASSERT_OK(Update(group_, Doc({"y"})));
  LH_ASSERT_OK(Update(group_, Json{{"nodes", Json::array()}}));
  // Replacing x by y adds y while x is still stored and releases x once y is. At no point does the
  // stored tree embed an attachment whose reference is already gone.
  EXPECT_THAT(reconciler_->calls,
              ElementsAre("add x" + Ctx() + " stored:",  // not stored yet when added
                          "add y" + Ctx() + " stored: x",
                          "remove x" + Ctx() + " stored: y",  // released once y is stored
                          "remove y" + Ctx() + " stored:"));
}

TEST_P(NodeReconcileTest, AFailedSaveReleasesNothing) {
  LH_ASSERT_OK(Update(group_, Doc({"x"})));
  reconciler_->calls.clear();
  projects_->fail_save = true;
  LH_EXPECT_ERROR(Update(group_, Doc({"y"})), "disk full");
  projects_->fail_save = false;
  // The add for y had already been made before the save failed, and it is not undone. No remove
  // for x follows, because the stored tree still embeds x.
  EXPECT_THAT(reconciler_->calls, ElementsAre("add y" + Ctx() + " stored: x"));
  EXPECT_EQ(StoredEmbeds(), std::set<std::string>{"x"});
}

TEST_P(NodeReconcileTest, AnotherGroupOfTheOwnerKeepsTheReference) {
  const Node block2 = MustCreate(kProjectBlock, "", -1, project_);
  const Node group2 = MustCreate(kProjectGroup, block2.id, 0, project_, "project", Json::object());
  LH_ASSERT_OK(Update(group_, Doc({"shared"})));
  LH_ASSERT_OK(Update(group2, Doc({"shared"})));
  reconciler_->calls.clear();
  // The second group still embeds the attachment for the same project, so dropping it here must
  // not release the reference. It goes with the last group that embeds it.
  LH_ASSERT_OK(Update(group_, Doc({})));
  EXPECT_THAT(reconciler_->calls, IsEmpty());
  LH_ASSERT_OK(Update(group2, Doc({})));
  EXPECT_THAT(reconciler_->calls, ElementsAre("remove shared" + Ctx() + " stored:"));
}

TEST_P(NodeReconcileTest, OnlyContentGroupsAreReconciledAndFailuresAreLogged) {
  const Node text = MustCreate(kText, "", -1, project_);
  // Both updates carry a valid embed, so it is the node type, not the content, that keeps the
  // reconciler from being called.
  LH_ASSERT_OK(Update(text, Doc({"x"})));
  LH_ASSERT_OK(Update(block_, Doc({"x"})));
  EXPECT_THAT(reconciler_->calls, IsEmpty());
  // Create and Delete never walk content.
  MustCreate(kProjectGroup, block_.id, 1, project_, "project", Doc({"z"}));
  LH_ASSERT_OK(nodes_->Delete(ctx_, project_, "project", block_.id));
  EXPECT_THAT(reconciler_->calls, IsEmpty());

  // The block and group from the setup were removed by the Delete above, so this part needs a new
  // pair.
  const Node b = MustCreate(kProjectBlock, "", -1, project_);
  const Node g = MustCreate(kProjectGroup, b.id, 0, project_, "project", Json::object());
  reconciler_->fail_id = "bad";
  ::testing::internal::CaptureStdout();
  // The results are kept and checked after the capture ends. A failing assertion in between would
  // return early with stdout still captured, and its report would be hidden.
  const Status added = Update(g, Doc({"bad", "good"}));
  const Status removed = Update(g, Doc({}));
  const std::string out = ::testing::internal::GetCapturedStdout();
  // Both updates succeed although the reconciler failed for "bad": a reference failure is logged
  // and does not fail the content update.
  LH_ASSERT_OK(added);
  LH_ASSERT_OK(removed);
  EXPECT_THAT(out, HasSubstr("attachments: AddReference bad: boom\n"));
  EXPECT_THAT(out, HasSubstr("attachments: RemoveReference bad: boom\n"));
  EXPECT_TRUE(StoredEmbeds().empty());
}

}  // namespace
}  // namespace lh::testing
