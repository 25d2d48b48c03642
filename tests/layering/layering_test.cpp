// Keeps the module layering true: every `#include "module/..."` under src/ must name the module
// itself or one the table below allows. Lower layers never reach up, so the core builds without
// GTK, tests link only what they need, and each module can be read without the ones above it.
//
//   common                         nothing
//   settings                       common
//   domain                         common
//   registry                       common, domain
//   storage                        common, settings, domain
//   attachments                    common, settings, domain, storage
//   service                        common, settings, domain, registry, storage, attachments
//   migration                      ... service
//   previews                       common, settings, domain
//   seeder                         common, settings, domain, registry, service
//   api (bound objects)            common, settings, domain, registry, attachments, service,
//                                  migration, previews, seeder -- not storage: bound objects
//                                  reach data through services
//   shell (window), app (start-up, which also wires the stores), devserver (the browser-mode
//   program, which starts the app): as listed in kAllowed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

namespace stdfs = std::filesystem;
using Table = std::map<std::string, std::set<std::string>>;

const Table kAllowed = {
    {"common", {}},
    {"settings", {"common"}},
    {"domain", {"common"}},
    {"registry", {"common", "domain"}},
    {"storage", {"common", "settings", "domain"}},
    {"attachments", {"common", "settings", "domain", "storage"}},
    {"service", {"common", "settings", "domain", "registry", "storage", "attachments"}},
    {"migration",
     {"common", "settings", "domain", "registry", "storage", "attachments", "service"}},
    {"previews", {"common", "settings", "domain"}},
    {"seeder", {"common", "settings", "domain", "registry", "service"}},
    {"api",
     {"common", "settings", "domain", "registry", "attachments", "service", "migration",
      "previews", "seeder"}},
    {"shell", {"common", "api"}},
    {"app",
     {"common", "settings", "domain", "registry", "storage", "attachments", "service",
      "migration", "previews", "seeder", "api", "shell"}},
    {"devserver", {"common", "api", "app"}},
};

// "src/<module>/...: includes \"<path>\"" for every include that crosses the table.
std::vector<std::string> Crossings(const stdfs::path& src, const Table& allowed) {
  static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<std::string> out;
  for (const auto& entry : stdfs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const auto ext = entry.path().extension();
    if (ext != ".h" && ext != ".cpp") continue;
    const stdfs::path rel = stdfs::relative(entry.path(), src);
    const std::string module = rel.begin()->string();
    auto rules = allowed.find(module);
    std::ifstream in(entry.path());
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      std::smatch m;
      if (!std::regex_search(line, m, kInclude)) continue;
      const std::string path = m[1];
      const std::string target = path.substr(0, path.find('/'));
      const std::string where = "src/" + rel.string() + ":" + std::to_string(n) + ": ";
      if (rules == allowed.end()) {
        out.push_back(where + "module " + module + " is not in the layering table");
        break;
      }
      if (path.find('/') == std::string::npos) {
        out.push_back(where + "includes \"" + path + "\" without its module folder");
      } else if (target != module && !rules->second.contains(target)) {
        out.push_back(where + module + " may not include \"" + path + "\"");
      }
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(LayeringTest, EveryIncludeUnderSrcFollowsTheTable) {
  const auto crossings = Crossings(stdfs::path(LH_SOURCE_DIR) / "src", kAllowed);
  std::string report;
  for (const auto& c : crossings) report += c + "\n";
  EXPECT_TRUE(crossings.empty()) << report;
}

TEST(LayeringTest, ReportsCrossingsUnknownModulesAndBareIncludes) {
  lh::testing::TempDir dir;
  auto write = [&](const std::string& rel, const std::string& text) {
    stdfs::create_directories(stdfs::path(dir.Join(rel)).parent_path());
    std::ofstream(dir.Join(rel)) << text;
  };
  write("src/storage/repo.cpp",
        "#include \"storage/repo.h\"\n#include \"common/error.h\"\n"
        "  #  include \"service/task_service.h\"\n#include <vector>\n");
  write("src/api/a.h", "#include \"storage/repositories.h\"\n#include \"service/s.h\"\n");
  write("src/api/b.cpp", "#include \"local.h\"\n");
  write("src/gadgets/g.cpp", "#include \"common/error.h\"\n");
  write("src/common/notes.txt", "#include \"api/bind.h\"\n");  // not a source file

  EXPECT_EQ(Crossings(dir.Join("src"), kAllowed),
            (std::vector<std::string>{
                "src/api/a.h:1: api may not include \"storage/repositories.h\"",
                "src/api/b.cpp:1: includes \"local.h\" without its module folder",
                "src/gadgets/g.cpp:1: module gadgets is not in the layering table",
                "src/storage/repo.cpp:3: storage may not include \"service/task_service.h\"",
            }));
}

}  // namespace
