// Reading a file through ReadRegularFile: links to regular files are followed, anything else and
// files past the limit are refused without being read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "common/fs.h"
#include "support/temp_dir.h"

namespace lh {
namespace {

using ::lh::testing::TempDir;
using ::testing::HasSubstr;

TEST(FsReadRegularFileTest, RefusesWhatIsNotARegularFileAndFollowsLinksToOne) {
  TempDir dir;
  const std::string file = dir.Join("real.json");
  ASSERT_TRUE(RealFs().WriteFile(file, "{}", 0600).has_value());
  const std::string link = dir.Join("link.json");
  ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
  std::optional<FileStamp> stamp;
  // The limit of 16 leaves room for the two bytes. The stamp is optional and gets filled on this
  // successful read.
  auto through_link = RealFs().ReadRegularFile(link, 16, &stamp);
  ASSERT_TRUE(through_link.has_value()) << through_link.error().message();
  EXPECT_EQ(*through_link, "{}");
  ASSERT_TRUE(stamp.has_value());
  EXPECT_TRUE(stamp->regular);
  // Two is the length of "{}", so the stamp describes the target; a symlink's own size would be
  // the length of the path it stores.
  EXPECT_EQ(stamp->size, 2);

  // One byte below the file's size, to show that an oversized file gives an error instead of
  // truncated content.
  auto too_big = RealFs().ReadRegularFile(file, 1);
  ASSERT_FALSE(too_big.has_value());
  EXPECT_EQ(too_big.error().message(), "read " + file + ": larger than 1 bytes");
  // Callers can tell a refused file from an absent one.
  EXPECT_FALSE(IsNotExist(too_big.error()));

  EXPECT_THAT(RealFs().ReadRegularFile(dir.path(), 16).error().message(),
              HasSubstr("Is a directory"));
  EXPECT_TRUE(IsNotExist(RealFs().ReadRegularFile(dir.Join("absent"), 16).error()));
}

}  // namespace
}  // namespace lh
