/*
 * Checks the node types a registry gets from RegisterDefaults and how lookup, listing and
 * registration behave on them. Tests that only read share one registry, filled on first use, while
 * those that register build and fill their own, so that their changes cannot reach the others.
 * Definitions are compared as compact JSON text, which pins key order and the difference between
 * null and an empty list. Child lists are compared element by element, in order.
 */
#include "registry/registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace lh::registry {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The registry is built once, on the first call, and is deliberately not deleted, so it remains
// valid however late in the run it is used. The reference is not const: a test that registered a
// type here would change what every later test in the process sees, and the count of 33 would no
// longer hold.
Registry& Defaults() {
  static Registry* registry = [] {
    auto* r = new Registry();
    RegisterDefaults(*r);
    return r;
  }();
  return *registry;
}

std::string DefJson(const std::string& type) {
  auto def = Defaults().Get(type);
  // An unknown type gives a word that cannot equal any expected JSON, so the comparison fails with
  // a readable message instead of dereferencing an empty optional.
  if (!def) return "missing";
  return lh::json::write(domain::ToJson(*def), lh::json::Style::kCompact);
}

TEST(RegistryTest, DefaultsHoldAllThirtyThreeTypes) {
  std::vector<std::string> types;
  for (const auto& def : Defaults().All()) types.push_back(def.type);
  // Both lists are sorted, so the order in which All returns definitions does not matter.
  // Comparing whole vectors still catches a missing type, an extra one or a duplicate.
  std::sort(types.begin(), types.end());
  // The prefix matters to identity: "heading" and "text" exist both with and without "rtt:", as
  // separate types with their own definitions.
  const std::string r = "urn:lh:node:rtt:";
  std::vector<std::string> expected = {
      "urn:lh:node:wiki-block",
      "urn:lh:node:wiki-content-group",
      "urn:lh:node:meeting-block",
      "urn:lh:node:meeting-content-group",
      "urn:lh:node:task-block",
      "urn:lh:node:task-content-group",
      "urn:lh:node:project-block",
      "urn:lh:node:project-content-group",
      "urn:lh:node:text",
      "urn:lh:node:heading",
      "urn:lh:node:checklist",
      "urn:lh:node:radiobutton",
      r + "paragraph",
      r + "heading",
      r + "text",
      r + "bullet-list",
      r + "ordered-list",
      r + "list-item",
      r + "blockquote",
      r + "code-block",
      r + "hard-break",
      r + "horizontal-rule",
      r + "meeting-mention",
      r + "actor-mention",
      r + "deadline-mention",
      r + "reminder-mention",
      r + "link-preview",
      r + "link-chip",
      r + "slack-message",
      r + "wiki-mention",
      r + "task-mention",
      r + "topic-mention",
      "urn:lh:node:question",
  };
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(types, expected);
}

// The front end's view of a definition: labels, icons, null vs [] and content, as written.
TEST(RegistryTest, DefinitionsAsTheFrontEndReadsThem) {
  struct Case {
    std::string type;
    std::string json;
  };
  // The texts must match byte for byte. The outer keys keep a fixed order from type to
  // defaultContent, while the keys inside defaultContent are alphabetical, as in "checked" before
  // "label". For contextTypes, null and [] are distinct: the project content group writes [], but
  // the text node writes null. A new default field must be added to the text here at its sorted
  // place.
  const std::vector<Case> cases = {
      {"urn:lh:node:wiki-block",
       R"({"type":"urn:lh:node:wiki-block","label":"Wiki Block","icon":"layout",)"
       R"("contextTypes":["wiki"],"allowedChildren":["urn:lh:node:wiki-content-group"],)"
       R"("defaultContent":{}})"},
      {"urn:lh:node:project-content-group",
       R"({"type":"urn:lh:node:project-content-group","label":"Content Group",)"
       R"("icon":"align-left","contextTypes":[],"allowedChildren":[],)"
       R"("defaultContent":{"nodes":[]}})"},
      {"urn:lh:node:meeting-block",
       R"({"type":"urn:lh:node:meeting-block","label":"Meeting Block","icon":"layout",)"
       R"("contextTypes":["meeting"],"allowedChildren":["urn:lh:node:meeting-content-group"],)"
       R"("defaultContent":{}})"},
      {"urn:lh:node:text",
       R"({"type":"urn:lh:node:text","label":"Text","icon":"type","contextTypes":null,)"
       R"("allowedChildren":["urn:lh:node:text","urn:lh:node:heading","urn:lh:node:checklist",)"
       R"("urn:lh:node:radiobutton"],"defaultContent":{"body":""}})"},
      {"urn:lh:node:heading",
       R"({"type":"urn:lh:node:heading","label":"Heading","icon":"heading","contextTypes":null,)"
       R"("allowedChildren":["urn:lh:node:text","urn:lh:node:checklist"],)"
       R"("defaultContent":{"level":2,"text":""}})"},
      {"urn:lh:node:checklist",
       R"({"type":"urn:lh:node:checklist","label":"Checklist Item","icon":"check",)"
       R"("contextTypes":null,"allowedChildren":[],)"
       R"("defaultContent":{"checked":false,"label":""}})"},
      {"urn:lh:node:radiobutton",
       R"({"type":"urn:lh:node:radiobutton","label":"Y/N","icon":"toggle-left",)"
       R"("contextTypes":null,"allowedChildren":[],)"
       R"("defaultContent":{"label":"","options":["Yes","No"],"selected":null}})"},
      {"urn:lh:node:rtt:ordered-list",
       R"({"type":"urn:lh:node:rtt:ordered-list","label":"Ordered List","icon":"list-ordered",)"
       R"("contextTypes":null,"allowedChildren":["urn:lh:node:rtt:list-item"],)"
       R"("defaultContent":{"start":1}})"},
      {"urn:lh:node:rtt:code-block",
       R"({"type":"urn:lh:node:rtt:code-block","label":"Code Block","icon":"code",)"
       R"("contextTypes":null,"allowedChildren":["urn:lh:node:rtt:text"],)"
       R"("defaultContent":{"language":""}})"},
      {"urn:lh:node:rtt:text",
       R"({"type":"urn:lh:node:rtt:text","label":"Text","icon":"type","contextTypes":null,)"
       R"("allowedChildren":[],"defaultContent":{"marks":[],"text":""}})"},
      {"urn:lh:node:rtt:hard-break",
       R"({"type":"urn:lh:node:rtt:hard-break","label":"Hard Break","icon":"corner-down-left",)"
       R"("contextTypes":null,"allowedChildren":[],"defaultContent":{}})"},
      {"urn:lh:node:rtt:reminder-mention",
       R"({"type":"urn:lh:node:rtt:reminder-mention","label":"Reminder Mention","icon":"bell",)"
       R"("contextTypes":null,"allowedChildren":[],)"
       R"("defaultContent":{"dismissed":false,"id":"","message":"","triggerAt":""}})"},
      {"urn:lh:node:rtt:slack-message",
       R"({"type":"urn:lh:node:rtt:slack-message","label":"Slack Message",)"
       R"("icon":"message-square","contextTypes":null,"allowedChildren":[],)"
       R"("defaultContent":{"author":"","authorAvatar":"","channel":"","isReply":false,)"
       R"("text":"","timestamp":"","url":""}})"},
      {"urn:lh:node:rtt:link-preview",
       R"({"type":"urn:lh:node:rtt:link-preview","label":"Link Preview","icon":"link",)"
       R"("contextTypes":null,"allowedChildren":[],"defaultContent":{"previewType":"",)"
       R"("status":"","subtitle":"","title":"","url":""}})"},
      {"urn:lh:node:rtt:actor-mention",
       R"({"type":"urn:lh:node:rtt:actor-mention","label":"Actor Mention","icon":"user",)"
       R"("contextTypes":null,"allowedChildren":[],)"
       R"("defaultContent":{"id":"","lastName":"","name":""}})"},
      {"urn:lh:node:rtt:topic-mention",
       R"({"type":"urn:lh:node:rtt:topic-mention","label":"Topic Mention",)"
       R"("icon":"message-circle","contextTypes":null,"allowedChildren":[],)"
       R"("defaultContent":{"id":"","name":""}})"},
      {"urn:lh:node:question",
       R"({"type":"urn:lh:node:question","label":"Question","icon":"help-circle",)"
       R"("contextTypes":["topic"],"allowedChildren":[],)"
       R"("defaultContent":{"conclusion":"","question":"","thread":[]}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(DefJson(c.type), c.json);
  }
}

TEST(RegistryTest, SharedElementListsInTheirPlaces) {
  const std::string r = "urn:lh:node:rtt:";
  // The order is part of the check, because ElementsAreArray compares position by position. A new
  // inline type therefore has to be added at the same place here as in the defaults.
  const std::vector<std::string> inline_elements = {r + "text",
                                                    r + "hard-break",
                                                    r + "meeting-mention",
                                                    r + "actor-mention",
                                                    r + "deadline-mention",
                                                    r + "reminder-mention",
                                                    r + "link-preview",
                                                    r + "link-chip",
                                                    r + "slack-message",
                                                    r + "wiki-mention",
                                                    r + "task-mention",
                                                    r + "topic-mention",
                                                    r + "attachment-embed"};
  // Blockquote and both list types are in this list, and it is what a blockquote or list item may
  // hold, so quotes and lists can nest. List items are left out: a blockquote cannot hold one
  // directly, it needs a list around it.
  const std::vector<std::string> block_elements = {
      r + "paragraph",  r + "heading",    r + "bullet-list",    r + "ordered-list",
      r + "blockquote", r + "code-block", r + "horizontal-rule"};
  for (const char* type : {"paragraph", "heading"}) {
    auto children = Defaults().AllowedChildren(r + type);
    // This stops the test before the optional is dereferenced below. An unknown type would have no
    // value here.
    ASSERT_TRUE(children.has_value()) << type;
    EXPECT_THAT(*children, ElementsAreArray(inline_elements)) << type;
  }
  for (const char* type : {"list-item", "blockquote"}) {
    auto children = Defaults().AllowedChildren(r + type);
    ASSERT_TRUE(children.has_value()) << type;
    EXPECT_THAT(*children, ElementsAreArray(block_elements)) << type;
  }
  auto bullet = Defaults().AllowedChildren(r + "bullet-list");
  ASSERT_TRUE(bullet.has_value());
  EXPECT_THAT(*bullet, ElementsAre(r + "list-item"));
}

// A child list may name a type that has no definition, so code that walks allowed children must be
// ready for Get to return nothing. A definition added for this type would also change the full
// list of defaults checked above.
TEST(RegistryTest, AttachmentEmbedIsAllowedButNotDefined) {
  EXPECT_FALSE(Defaults().Get("urn:lh:node:rtt:attachment-embed").has_value());
  auto paragraph = Defaults().AllowedChildren("urn:lh:node:rtt:paragraph");
  ASSERT_TRUE(paragraph.has_value());
  EXPECT_EQ(paragraph->back(), "urn:lh:node:rtt:attachment-embed");
}

// The two answers must stay apart: no value means that no child list is known, while an empty list
// means that the type is known and takes no children. The checklist is such a leaf.
TEST(RegistryTest, AllowedChildrenUnknownIsAbsentEmptyIsEmpty) {
  EXPECT_FALSE(Defaults().AllowedChildren("urn:lh:node:nope").has_value());
  auto checklist = Defaults().AllowedChildren("urn:lh:node:checklist");
  ASSERT_TRUE(checklist.has_value());
  EXPECT_TRUE(checklist->empty());
}

TEST(RegistryTest, RegisterReplacesAndRefusesEmptyType) {
  Registry registry;
  RegisterDefaults(registry);
  // Only type and label are set. Registering an existing type replaces the old definition as a
  // whole and merges nothing, so the icon, children and default content of the earlier text node
  // are gone afterwards.
  domain::NodeDefinition replacement;
  replacement.type = "urn:lh:node:text";
  replacement.label = "Plain";
  ASSERT_TRUE(registry.Register(replacement).has_value());
  // The count stays at 33 because the replacement takes the place of the old entry instead of
  // joining it.
  EXPECT_EQ(registry.All().size(), 33u);
  auto text = registry.Get("urn:lh:node:text");
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->label, "Plain");
  // The replacement set no child list, so a registered type also answers with no value here.
  // Absence alone therefore does not prove that a type is unknown; Get tells the two apart.
  EXPECT_FALSE(registry.AllowedChildren("urn:lh:node:text").has_value());

  domain::NodeDefinition unnamed;
  unnamed.label = "No type";
  // An empty type is refused with an error, and the registry stays as it was: the count is
  // unchanged and nothing can be found under the empty name.
  auto st = registry.Register(unnamed);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "node type cannot be empty");
  EXPECT_EQ(registry.All().size(), 33u);
  EXPECT_FALSE(registry.Get("").has_value());
}

TEST(RegistryTest, DefaultsCarryNoValidator) {
  // The validate member is tested as a truth value, which is false while no function is set. Code
  // that calls it has to make this test first, since none of the defaults supplies one.
  for (const auto& def : Defaults().All()) EXPECT_FALSE(def.validate) << def.type;
}

// Readers on many threads while one writer registers: no torn reads (run under TSan to see).
TEST(RegistryTest, ConcurrentReadsWhileRegistering) {
  // The threads hold a reference to this local registry, so they have to be joined before it goes
  // out of scope.
  Registry registry;
  RegisterDefaults(registry);
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&registry] {
      for (int n = 0; n < 500; ++n) {
        // This type is registered before the threads start and the writer does not touch it, so
        // each read must find it, whatever the writer is doing at that moment.
        auto def = registry.Get("urn:lh:node:heading");
        // ASSERT returns from the enclosing function, which is the lambda here: a failure ends
        // this reader alone, and the other threads go on.
        ASSERT_TRUE(def.has_value());
        ASSERT_FALSE(registry.All().empty());
      }
    });
  }
  for (int n = 0; n < 500; ++n) {
    domain::NodeDefinition def;
    // The remainder gives seven names, extra-0 to extra-6. The first seven rounds insert and the
    // other 493 replace, so the readers can meet both a growing registry and entries being
    // overwritten.
    def.type = "urn:lh:node:extra-" + std::to_string(n % 7);
    ASSERT_TRUE(registry.Register(def).has_value());
  }
  for (auto& t : readers) t.join();
  // The 33 defaults plus the seven extra names make 40. A higher count would mean that repeated
  // registration added entries instead of replacing them, and a lower one that a write was lost.
  EXPECT_EQ(registry.All().size(), 40u);
}

}  // namespace
}  // namespace lh::registry
