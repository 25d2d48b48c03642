// The activity log: snippet shortening (never inside a UTF-8 character) and recording.
#include "service/activity_service.h"

#include "common/strings.h"
#include "service_fixture.h"

namespace lh::testing {
namespace {

using service::TruncateSnippet;

// Checks first the shortening function alone, with a table of edge cases and with invalid input,
// and then a service that stores shortened snippets. The text is trimmed, cut to at most 80 bytes,
// trimmed again at the cut and given this ellipsis. The ellipsis comes on top of the 80, so a
// result can reach 83 bytes.
const std::string kEllipsis = "\u2026";

TEST(TruncateSnippetTest, CutsAtEightyBytesOnACharacterBoundary) {
  const std::string a79(79, 'a'), a78(78, 'a'), a80(80, 'a');
  struct Case {
    const char* name;
    std::string in, want;
  } cases[] = {
      {"80 ASCII bytes stay whole", a80, a80},
      {"81 ASCII bytes", a80 + "b", a80 + kEllipsis},
      {"surrounding blanks trimmed first", "  \t" + a80 + " \n", a80},
      {"white space only", " \t\n ", ""},
      // "€" is three bytes; at 79..81 byte 80 would split it, so it is dropped whole.
      {"3-byte character across the cut", a79 + "\u20ac" + "tail", a79 + kEllipsis},
      // A 4-byte emoji at 78..81.
      {"4-byte emoji across the cut", a78 + "\U0001F600" + "tail", a78 + kEllipsis},
      {"3-byte character ending at the cut", std::string(77, 'a') + "\u20ac" + "tail",
       std::string(77, 'a') + "\u20ac" + kEllipsis},
      {"space as the 80th byte is trimmed", a79 + " more text", a79 + kEllipsis},
      {"space as the 81st byte", a80 + " more", a80 + kEllipsis},
      {"blanks before the cut are trimmed", std::string(70, 'a') + std::string(15, ' ') + "x",
       std::string(70, 'a') + kEllipsis},
  };
  // In the case with blanks before the cut, 70 letters, 15 blanks and an "x" make 86 bytes; the
  // cut leaves ten blanks, which go before the ellipsis is added.
  for (const Case& c : cases) {
    const std::string got = TruncateSnippet(c.in);
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_TRUE(IsValidUTF8(got)) << c.name;
  }
}

TEST(TruncateSnippetTest, StrayContinuationBytesNeverWalkBackFar) {
  // Invalid UTF-8 (continuation bytes only) backs off at most three bytes.
  const std::string junk(100, '\x80');
  const std::string got = TruncateSnippet(junk);
  // The cut at 80 steps back three bytes to 77 and stops; an unlimited search for a character
  // start would leave nothing.
  EXPECT_EQ(got, std::string(77, '\x80') + kEllipsis);
}

LH_SERVICE_SUITE(ActivityServiceTest);

TEST_P(ActivityServiceTest, RecordStoresAnEntryWithANewIdAndShortSnippet) {
  LH_ASSERT_OK(activity_->Record(ctx_, "topic-thread-message", "th1", "p1",
                                 "  " + std::string(100, 'm') + "  "));
  LH_ASSERT_OK(activity_->Record(ctx_, "topic-state-changed", "t1", "", "closed"));
  auto entries = activity_->ListAll(ctx_);
  LH_ASSERT_OK(entries);
  ASSERT_EQ(entries->size(), 2u);
  // Keyed by kind so that the checks do not depend on the order of ListAll.
  std::map<std::string, domain::ActivityEntry> by_kind;
  for (const auto& e : *entries) by_kind[e.kind] = e;
  const auto& message = by_kind["topic-thread-message"];
  EXPECT_EQ(message.resource_id, "th1");
  EXPECT_EQ(message.project_id, "p1");
  EXPECT_EQ(message.snippet, std::string(80, 'm') + kEllipsis);
  // The test clock has not moved since Record, so the times must be equal.
  EXPECT_EQ(message.created_at, clock_.Now());
  EXPECT_EQ(message.id.size(), 36u);
  EXPECT_NE(message.id, by_kind["topic-state-changed"].id);
  EXPECT_EQ(by_kind["topic-state-changed"].snippet, "closed");
}

}  // namespace
}  // namespace lh::testing
