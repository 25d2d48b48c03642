// The registered surface against the page's full API table: every bound name must be one of the
// table's 129 methods (127, and SettingsAPI's two desktop-notification methods) and SearchAPI's two, objects must come in the table's order, and no name twice. Methods that
// arrive later are checked by the same test as soon as RegisterAll binds them.
#include "api/register_all.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace lh::api {
namespace {

// Objects 2 to 20 in their order, then SearchAPI, each with its methods.
const std::vector<std::pair<std::string, std::vector<std::string>>> kTable = {
    {"ProjectAPI",
     {"List", "Create", "Rename", "Delete", "PickAndSetImage", "ClearImage", "SetDeadline"}},
    {"WikiAPI",
     {"ListByProject", "ListByProjectWithNodes", "GetByID", "Create", "Rename", "Delete"}},
    {"MeetingAPI", {"ListByProject", "GetByID", "Create", "Update", "Delete"}},
    {"ActorAPI", {"ListByProject", "GetByID", "Create", "Update", "Delete"}},
    {"TaskAPI",
     {"ListByProject", "ListAll", "Create", "UpdateTitle", "Start", "SetStartedAt", "SetDoneAt",
      "SetProjects", "SetDeadline", "SetGroup", "SetStatus", "MarkDone", "Reopen",
      "SetAttributes", "Delete"}},
    {"TopicAPI",
     {"ListByProject", "GetByID", "Create", "Update", "Delete", "Close", "Reopen", "SetResolution",
      "AddLink", "RemoveLink", "SaveDescriptionNodes"}},
    {"NodeAPI",
     {"GetTree", "GetDefinitions", "EnsureContext", "Create", "CreateAfter", "UpdateContent",
      "Move", "Delete"}},
    {"ReminderAPI",
     {"Create", "Update", "GetByID", "ListByProject", "ListAllByProject", "ListPending",
      "ListAllUndismissed", "ListAll", "Dismiss", "Undismiss", "Delete"}},
    {"DeadlineAPI",
     {"ListByProject", "ListAll", "Create", "Update", "SetDone", "Delete", "FindReferences"}},
    {"ThreadAPI",
     {"ListByTopic", "Create", "Rename", "Delete", "ListMessages", "AddMessage", "DeleteMessage"}},
    {"SettingsAPI",
     {"GetInfo", "SaveConfig", "SaveAtlassianConfig", "SaveSlackConfig", "PickFolder",
      "PickSQLiteFile", "SeedDemo", "PurgeAll", "GetOverviewFilters", "SaveOverviewFilters",
      "GetDueWindows", "SaveDueWindows", "GetReminderPanelProject", "SaveReminderPanelProject",
      "RevealFolder", "GetDesktopNotifications", "SetDesktopNotifications"}},
    {"AtlassianAPI", {"FetchPreview"}},
    {"SlackAPI", {"FetchPreview"}},
    {"MigrationAPI", {"NeedsMigration", "Run"}},
    {"BackupAPI",
     {"Create", "List", "Restore", "Delete", "Rename", "PickBackupsFolder", "SaveBackupsDir"}},
    {"AttachmentAPI",
     {"Upload", "PickAndUpload", "GetDataURL", "GetPath", "Delete", "ListByProject",
      "AddReference", "RemoveReference", "ReferenceCount", "ListReferences"}},
    {"ActivityAPI", {"ListAll"}},
    {"StatusAPI", {"List", "Create", "Rename", "Delete"}},
    {"TaskGroupAPI", {"List", "Create", "Rename", "Delete"}},
    // Full-text search, after the table's objects.
    {"SearchAPI", {"Query", "Status"}},
};

// A registration as the client generator makes it: no services behind the objects.
Dispatcher RegisteredWithoutServices() {
  Dispatcher d;
  ApiBundle bundle;
  bundle.shell = [] { return std::shared_ptr<ShellContext>(); };
  auto st = RegisterAll(d, bundle);
  EXPECT_TRUE(st.has_value()) << st.error().message();
  return d;
}

TEST(RegisterAllTest, TheTableHas131MethodsOnTwentyObjects) {
  std::set<std::string> names;
  for (const auto& [object, methods] : kTable) {
    for (const auto& m : methods) names.insert(object + "." + m);
  }
  EXPECT_EQ(kTable.size(), 20u);
  EXPECT_EQ(names.size(), 131u);
}

TEST(RegisterAllTest, BindsOnlyTableMethodsInTableOrderEachOnce) {
  Dispatcher d = RegisteredWithoutServices();
  std::map<std::string, size_t> object_rank;
  std::set<std::string> allowed;
  for (size_t i = 0; i < kTable.size(); ++i) {
    object_rank[kTable[i].first] = i;
    for (const auto& m : kTable[i].second) allowed.insert(kTable[i].first + "." + m);
  }

  std::set<std::string> seen;
  size_t last_rank = 0;
  ASSERT_FALSE(d.Registered().empty());
  for (const auto& m : d.Registered()) {
    const std::string name = m.object + "." + m.method;
    EXPECT_TRUE(allowed.contains(name)) << name << " is not a method of the API table";
    EXPECT_TRUE(seen.insert(name).second) << name << " is registered twice";
    auto rank = object_rank.find(m.object);
    ASSERT_NE(rank, object_rank.end()) << m.object;
    EXPECT_GE(rank->second, last_rank) << m.object << " is registered out of the table's order";
    last_rank = rank->second;
    EXPECT_FALSE(m.signature.result.empty()) << name;
  }
  // An object's methods are registered together, not interleaved with another object's.
  std::vector<std::string> object_runs;
  for (const auto& m : d.Registered()) {
    if (object_runs.empty() || object_runs.back() != m.object) object_runs.push_back(m.object);
  }
  std::set<std::string> distinct(object_runs.begin(), object_runs.end());
  EXPECT_EQ(distinct.size(), object_runs.size());
}

TEST(RegisterAllTest, RegisteringTwiceIsRefused) {
  Dispatcher d = RegisteredWithoutServices();
  auto again = RegisterAll(d, ApiBundle{});
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().message(), "ProjectAPI.List is registered twice");
}

}  // namespace
}  // namespace lh::api
