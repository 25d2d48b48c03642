// The events the back end sends to the page, each with one payload. Emitters use these names, and
// the page's generated client types its subscriptions from the same table.
#pragma once

#include <array>
#include <string_view>

namespace lh::api::events {

inline constexpr std::string_view kReminderDue = "reminder:due";
// The user clicked a reminder's desktop notification: the page shows the reminder's source.
inline constexpr std::string_view kReminderOpen = "reminder:open";
inline constexpr std::string_view kMigrationStart = "migration:start";
inline constexpr std::string_view kMigrationProgress = "migration:progress";
inline constexpr std::string_view kMigrationBackedUp = "migration:backed-up";
inline constexpr std::string_view kMigrationDone = "migration:done";
inline constexpr std::string_view kMigrationError = "migration:error";
inline constexpr std::string_view kMigrationRolledBack = "migration:rolled-back";

struct EventInfo {
  std::string_view name;
  std::string_view payload_ts;  // TypeScript type of the payload
};

inline constexpr std::array<EventInfo, 8> kAll = {{
    {kReminderDue, "Reminder"},
    {kReminderOpen, "Reminder"},
    {kMigrationStart, "null"},
    {kMigrationProgress,
     "{ stepIndex: number; stepCount: number; version: number; description: string }"},
    {kMigrationBackedUp, "string"},
    {kMigrationDone, "number"},
    {kMigrationError, "string"},
    {kMigrationRolledBack, "string"},
}};

}  // namespace lh::api::events
