// The walk over rich-text documents and the add/remove sets of a document replacement.
#include "service/richtext.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lh::service {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// This is a complete, valid embed. Tests for bad input start from it and damage one part, so the
// damaged part is what makes the difference.
Json Embed(const std::string& id) {
  return Json{{"type", "urn:lh:node:rtt:attachment-embed"},
              {"attrs",
               {{"attachmentId", id},
                {"projectId", "p"},
                {"filename", "f.png"},
                {"mimeType", "image/png"}}}};
}

Json Para(Json children) {
  return Json{{"type", "urn:lh:node:rtt:paragraph"}, {"children", std::move(children)}};
}

Json Text(const std::string& text) {
  return Json{{"type", "urn:lh:node:rtt:text"}, {"text", text}};
}

std::vector<std::string> Walk(const Json& elements) {
  std::vector<std::string> ids;
  // The walk appends to the vector it is given, so each call here starts with an empty one.
  WalkRttNodes(elements, ids);
  return ids;
}

TEST(RichTextWalkTest, FindsEmbedsDepthFirstWithDuplicates) {
  const Json doc = Json::array({
      Para(Json::array({Text("a"), Embed("one"), Embed("one")})),
      // blockquote > bullet list > list item > paragraph > embed
      Json{{"type", "urn:lh:node:rtt:blockquote"},
           {"children",
            Json::array(
                {Json{{"type", "urn:lh:node:rtt:bullet-list"},
                      {"children", Json::array({Json{{"type", "urn:lh:node:rtt:list-item"},
                                                     {"children", Json::array({Para(Json::array(
                                                                      {Embed("deep")}))})}}})}}})}},
      Para(Json::array({Embed("two")})),
  });
  // The walk finishes one element before it goes to the next: "deep" lies inside the blockquote
  // and comes before "two" in the following paragraph. The repeated "one" is kept, as duplicates
  // are dropped later, when sets are built.
  EXPECT_THAT(Walk(doc), ElementsAre("one", "one", "deep", "two"));
}

TEST(RichTextWalkTest, SkipsWhatIsNotAnEmbedWithAnId) {
  Json no_id = Embed("x");
  no_id["attrs"].erase("attachmentId");
  Json empty_id = Embed("");
  Json number_id = Embed("x");
  // An id of the wrong type is skipped without an error and without being turned into the text
  // "7".
  number_id["attrs"]["attachmentId"] = 7;
  Json mention = Embed("old");
  // A mention carries the same attributes as an embed, so the type alone decides whether it
  // counts.
  mention["type"] = "urn:lh:node:rtt:attachment-mention";
  Json attrs_list = Embed("x");
  attrs_list["attrs"] = Json::array({"attachmentId"});
  Json type_number = Embed("x");
  type_number["type"] = 3;
  Json children_object = Para(Json::object());
  // The children are an object instead of a list. The valid embed inside must stay unseen, which
  // shows that object values are not walked as children.
  children_object["children"] = Json{{"0", Embed("hidden")}};
  // Besides the damaged nodes the list holds bare values and an inner array with a valid embed.
  // That embed is not found either, since an array placed directly in a list is not entered.
  const Json doc = Json::array({no_id, empty_id, number_id, mention, attrs_list, type_number,
                                children_object, "text", 5, nullptr, Json::array({Embed("x")})});
  EXPECT_THAT(Walk(doc), IsEmpty());
  EXPECT_THAT(Walk(Json::object()), IsEmpty());
  EXPECT_THAT(Walk(Embed("x")), IsEmpty());  // not a list
}

TEST(RichTextWalkTest, DiffOfDocuments) {
  const Json none = Json::object();
  // The attachment appears twice here and once in with_a_edited. Both give the set {"a"}, so
  // removing one of two copies counts neither as an addition nor as a removal.
  const Json with_a = Json{{"nodes", Json::array({Para(Json::array({Embed("a"), Embed("a")}))})}};
  const Json with_a_edited =
      Json{{"nodes", Json::array({Para(Json::array({Text("new text"), Embed("a")}))})}};
  const Json with_b = Json{{"nodes", Json::array({Para(Json::array({Embed("b")}))})}};
  const Json emptied = Json{{"nodes", Json::array()}};
  const Json broken = Json{{"nodes", "not a list"}};

  struct Case {
    const char* name;
    Json before, after;
    std::set<std::string> added, removed;
  };
  // Content that is null, has no "nodes" or has a "nodes" value that is not a list counts as
  // having no attachments. Going from such content to with_b therefore adds "b" and removes
  // nothing.
  const std::vector<Case> cases = {
      {"first embed", none, with_a, {"a"}, {}},     {"text only", with_a, with_a_edited, {}, {}},
      {"swap", with_a, with_b, {"b"}, {"a"}},       {"emptied", with_a, emptied, {}, {"a"}},
      {"null content", nullptr, with_b, {"b"}, {}}, {"nodes not a list", broken, with_b, {"b"}, {}},
  };
  for (const auto& c : cases) {
    const AttachmentDiff diff = DiffAttachments(c.before, c.after);
    EXPECT_EQ(diff.added, c.added) << c.name;
    EXPECT_EQ(diff.removed, c.removed) << c.name;
  }
}

TEST(RichTextWalkTest, ContentGroupTypes) {
  for (const char* t : {"urn:lh:node:wiki-content-group", "urn:lh:node:meeting-content-group",
                        "urn:lh:node:task-content-group", "urn:lh:node:project-content-group"}) {
    EXPECT_TRUE(IsContentGroupType(t)) << t;
  }
  // The topic type ends in "-content-group" like the accepted ones and is still refused, so a test
  // on the suffix alone would be wrong.
  for (const char* t :
       {"urn:lh:node:text", "urn:lh:node:topic-content-group", "urn:lh:node:wiki-block", ""}) {
    EXPECT_FALSE(IsContentGroupType(t)) << t;
  }
}

}  // namespace
}  // namespace lh::service
