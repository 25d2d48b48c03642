// Which file:// addresses the shell may hand to the desktop's default application.
#include "app/open_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace lh::app {
namespace {

namespace stdfs = std::filesystem;

// The layout sets traps for a check that only compares text: data-other begins with the same
// characters as the root data, and one link crosses the root's border in each direction. What
// counts is where the path really ends up.
TEST(OpenFileTest, OnlyRegularFilesInsideARootAreOpenable) {
  lh::testing::TempDir dir;
  const std::string root = dir.Join("data");
  stdfs::create_directories(root + "/p1/attachments");
  stdfs::create_directories(dir.Join("data-other"));
  std::ofstream(root + "/p1/attachments/report.pdf") << "x";
  std::ofstream(root + "/p1/attachments/a b#%.txt") << "x";
  std::ofstream(dir.Join("secret.txt")) << "x";
  std::ofstream(dir.Join("data-other/f.txt")) << "x";
  // This link lies inside the root by name but leads to secret.txt outside it, so it has to be
  // refused after links are resolved.
  stdfs::create_symlink(dir.Join("secret.txt"), root + "/p1/attachments/link-out.txt");
  stdfs::create_symlink(root + "/p1/attachments/report.pdf", dir.Join("link-in.pdf"));
  const std::string inside = root + "/p1/attachments/report.pdf";

  struct Case {
    std::string uri;
    // The result is compared as text, so cases expecting inside rely on the temporary folder's own
    // path containing no links.
    std::string want;  // canonical path, or "" when refused
  };
  const Case cases[] = {
      {"file://" + inside, inside},
      {"file://localhost" + inside, inside},
      {"FILE://" + inside, inside},
      // Escapes are decoded once: "%20" is a blank, "%23" and "%25" are '#' and '%'.
      {"file://" + root + "/p1/attachments/a%20b%23%25.txt", root + "/p1/attachments/a b#%.txt"},
      {"file://" + root + "/p1/attachments/report%2Epdf", inside},
      // A link from outside into the root opens the real file inside.
      {"file://" + dir.Join("link-in.pdf"), inside},
      {"file://" + dir.Join("secret.txt"), ""},
      {"file://" + root + "/../secret.txt", ""},
      {"file://" + root + "/p1/%2E%2E/%2E%2E/secret.txt", ""},
      {"file://" + root + "/p1/attachments/link-out.txt", ""},  // link out of the root
      {"file://" + dir.Join("data-other/f.txt"), ""},             // a sibling sharing the prefix
      {"file://" + root + "/p1/attachments", ""},                 // a folder
      {"file://" + root + "/p1/attachments/missing.pdf", ""},
      {"file://" + inside + "%00.txt", ""},
      {"file://" + root + "/p1/attachments/report.pd%g", ""},
      {"file://" + inside + "?x=1", ""},
      {"file://" + inside + "#top", ""},
      {"file://otherhost" + inside, ""},
      {"file:" + inside, ""},
      {"http://localhost" + inside, ""},
      {"app://localhost/index.html", ""},
      {"javascript:alert(1)", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    // The empty root and the missing one come before the real one. Neither may end the search
    // early, and the empty one must not match as a prefix of any path, or secret.txt would be
    // accepted.
    auto got = OpenableFile(c.uri, {"", dir.Join("missing-root"), root});
    if (c.want.empty()) {
      ASSERT_FALSE(got.has_value()) << *got;
      // Refusals share one code, so a missing file and a folder look the same to the caller as a
      // foreign scheme.
      EXPECT_EQ(got.error().code(), ErrorCode::kInvalid);
    } else {
      ASSERT_TRUE(got.has_value()) << got.error().message();
      EXPECT_EQ(*got, c.want);
    }
  }
}

TEST(OpenFileTest, ARootGivenThroughALinkStillMatches) {
  lh::testing::TempDir dir;
  stdfs::create_directories(dir.Join("real"));
  std::ofstream(dir.Join("real/f.txt")) << "x";
  stdfs::create_directory_symlink(dir.Join("real"), dir.Join("alias"));
  // Address and root both go through alias, yet the answer is the path under real, because both
  // sides are resolved before they are compared.
  auto got = OpenableFile("file://" + dir.Join("alias/f.txt"), {dir.Join("alias")});
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(*got, stdfs::canonical(dir.Join("real/f.txt")).string());
  // An empty root list allows nothing, even for a regular file that exists.
  EXPECT_FALSE(OpenableFile("file://" + dir.Join("real/f.txt"), {}).has_value());
}

}  // namespace
}  // namespace lh::app
