#include "common/mime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace lh {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::IsSupersetOf;
using ::testing::Not;

TEST(MimeTest, TypeByExtension) {
  struct Case {
    const char* ext;
    const char* want;
  } cases[] = {
      {".png", "image/png"},
      {".PNG", "image/png"},
      {".jpg", "image/jpeg"},
      {".JpEg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".svg", "image/svg+xml"},
      {".pdf", "application/pdf"},
      {".txt", "text/plain; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".html", "text/html; charset=utf-8"},
      {".json", "application/json"},
      {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {".ico", "image/x-icon"},  // the built-in entry wins over the system file's
      {"", ""},
      {"png", ""},
      {".no-such-extension", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(MimeTypeByExtension(c.ext), c.want) << c.ext;
}

TEST(MimeTest, TypeForPathLooksAtTheLastElementOnly) {
  EXPECT_EQ(MimeTypeForPath("frontend/dist/assets/index-3f2a.CSS"), "text/css; charset=utf-8");
  EXPECT_EQ(MimeTypeForPath("v1.2/README"), "application/octet-stream");  // dot in a folder
  EXPECT_EQ(MimeTypeForPath("archive.unknownext"), "application/octet-stream");
}

TEST(MimeTest, ExtensionsByType) {
  EXPECT_THAT(ExtensionsByMimeType("image/png"), Contains(".png"));
  EXPECT_THAT(ExtensionsByMimeType("IMAGE/JPEG"), IsSupersetOf({".jpeg", ".jpg"}));
  // Parameters are ignored; text types are found with or without their charset.
  EXPECT_THAT(ExtensionsByMimeType("text/plain; charset=utf-8"), Contains(".txt"));
  EXPECT_THAT(ExtensionsByMimeType("text/plain"), Contains(".txt"));
  EXPECT_THAT(ExtensionsByMimeType("application/x-no-such-type"), IsEmpty());
  EXPECT_THAT(ExtensionsByMimeType(""), IsEmpty());
  for (const char* type : {"image/jpeg", "text/plain", "application/pdf", "image/x-icon"}) {
    auto exts = ExtensionsByMimeType(type);
    ASSERT_FALSE(exts.empty()) << type;
    EXPECT_TRUE(std::is_sorted(exts.begin(), exts.end())) << type;
    // Each listed extension leads back to the type.
    for (const std::string& ext : exts) {
      EXPECT_EQ(MimeTypeByExtension(ext).substr(0, std::string_view(type).size()), type) << ext;
    }
  }
  // The system file's own type for .ico lost to the built-in one, so it lists no .ico.
  EXPECT_THAT(ExtensionsByMimeType("image/vnd.microsoft.icon"), Not(Contains(".ico")));
}

}  // namespace
}  // namespace lh
