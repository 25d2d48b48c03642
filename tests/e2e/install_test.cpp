// `make install-files` / `make uninstall` into a temporary DESTDIR: what lands where, and the
// desktop entry and AppStream metainfo pass their validators.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "e2e/process_util.h"
#include "support/temp_dir.h"

namespace lh {
namespace {

namespace stdfs = std::filesystem;
using lh::testing::ReadFile;
using ::testing::HasSubstr;

// Exit status and output (standard error folded in) of a shell command.
std::pair<int, std::string> Shell(const std::string& command) {
  // popen hands over standard output only, so the redirection is what brings error text into the
  // result. It binds to the last command in the string, which suits the single commands passed
  // here.
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return {-1, ""};
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
  // Reading to end of file first keeps the child from blocking on a full pipe while pclose waits
  // for it.
  int status = pclose(p);
  // A command killed by a signal has no exit code and gives -1, which cannot be mistaken for
  // success.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Width and height from a PNG's header, or nullopt when it is not a PNG.
std::optional<std::pair<int, int>> PngSize(const std::string& path) {
  std::string bytes = ReadFile(path);
  // 24 bytes cover the 8-byte signature, the chunk length and type (4 each), then width and height
  // (4 each). A missing file reads as "" and so ends here too.
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return std::nullopt;
  // PNG integers are big-endian: bytes 00 00 02 00 give 2 << 8 = 512. The casts stop a byte of
  // 0x80 or more from being sign-extended and spoiling the other bits.
  auto be32 = [&](size_t at) {
    return (static_cast<unsigned char>(bytes[at]) << 24) |
           (static_cast<unsigned char>(bytes[at + 1]) << 16) |
           (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
  };
  return std::make_pair(be32(16), be32(20));
}

class InstallTest : public ::testing::Test {
 protected:
  // Only builds the command; Shell runs it. Install and uninstall must get the same PREFIX and
  // DESTDIR, or uninstall would look for the files elsewhere.
  std::string Make(const std::string& target) {
    return "make -s -C '" LH_SOURCE_DIR "' " + target + " BUILD_DIR='" LH_BUILD_DIR
           "' PREFIX=/usr DESTDIR='" + dest_.path() + "'";
  }
  // The "usr/" here mirrors PREFIX=/usr in Make; change both together.
  std::string Installed(const std::string& rest) const { return dest_.Join("usr/" + rest); }

  lh::testing::TempDir dest_;
};

TEST_F(InstallTest, InstallsTheProgramEntryIconsAndMetainfoAndUninstallRemovesThem) {
  auto [status, out] = Shell(Make("install-files"));
  ASSERT_EQ(status, 0) << out;

  struct stat st;
  ASSERT_EQ(stat(Installed("bin/larkhaven").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
    const std::string s = std::to_string(size);
    auto got = PngSize(Installed("share/icons/hicolor/" + s + "x" + s + "/apps/larkhaven.png"));
    // Fatal, because the next line dereferences the optional. A missing icon and a file that is
    // not a PNG both stop here.
    ASSERT_TRUE(got.has_value()) << s;
    EXPECT_EQ(*got, std::make_pair(size, size));
  }

  const std::string entry = Installed("share/applications/larkhaven.desktop");
  const std::string text = ReadFile(entry);
  // The closing newline pins the end of each value, so "Exec=larkhaven --flag" would not match.
  for (const char* line : {"Name=Larkhaven\n", "GenericName=Organiser\n", "Exec=larkhaven\n",
                           "Icon=larkhaven\n", "Categories=Office;ProjectManagement;\n",
                           // The window's WM_CLASS instance is the program name.
                           "StartupWMClass=larkhaven\n"}) {
    EXPECT_THAT(text, HasSubstr(line));
  }
  const std::string metainfo = Installed("share/metainfo/org.larkhaven.Larkhaven.metainfo.xml");
  EXPECT_THAT(ReadFile(metainfo), HasSubstr("<launchable type=\"desktop-id\">larkhaven.desktop"));
  EXPECT_THAT(ReadFile(metainfo), HasSubstr("<screenshot type=\"default\">"));

  // Absent validators are only noted here, so the uninstall half still runs before the test
  // reports itself skipped.
  std::string missing;
  if (Shell("command -v desktop-file-validate").first == 0) {
    auto [valid, why] = Shell("desktop-file-validate '" + entry + "'");
    EXPECT_EQ(valid, 0) << why;
    EXPECT_EQ(why, "");  // warnings too
  } else {
    missing += " desktop-file-validate (package desktop-file-utils)";
  }
  if (Shell("command -v appstreamcli").first == 0) {
    auto [valid, why] = Shell("appstreamcli validate --no-net '" + metainfo + "'");
    EXPECT_EQ(valid, 0) << why;
  } else {
    missing += " appstreamcli (package appstream)";
  }

  auto [removed, out2] = Shell(Make("uninstall"));
  ASSERT_EQ(removed, 0) << out2;
  // Only regular files count as left behind; empty directories may stay.
  for (const auto& e : stdfs::recursive_directory_iterator(dest_.path())) {
    EXPECT_FALSE(e.is_regular_file()) << "left behind: " << e.path();
  }
  // A skip does not hide earlier failures: the test still counts as failed if an expectation above
  // did not hold.
  if (!missing.empty()) GTEST_SKIP() << "validators not installed:" << missing;
}

}  // namespace
}  // namespace lh
