/*
 * Remembers which reminders were announced by comparing each pending list with the map kept from
 * the previous one. The constructor loads that map from disk; TakeNew then works from memory and
 * rewrites the file only when the map changed.
 */
#include "app/announced.h"

#include <cstdlib>
#include <utility>

#include "common/fs.h"
#include "common/json.h"
#include "common/log.h"
#include "common/time.h"

namespace lh::app {

namespace {
constexpr size_t kMaxStateBytes = size_t{4} << 20;
}  // namespace

AnnouncedReminders::AnnouncedReminders(std::string path) : path_(std::move(path)) {
  auto bytes = RealFs().ReadRegularFile(path_, kMaxStateBytes);
  if (!bytes) return;
  auto parsed = json::parse(*bytes);
  if (!parsed || !parsed->is_object()) return;
  for (const auto& [id, trigger] : parsed->items()) {
    if (trigger.is_string()) seen_[id] = trigger.get<std::string>();
  }
}

std::vector<domain::Reminder> AnnouncedReminders::TakeNew(
    const std::vector<domain::Reminder>& pending) {
  std::vector<domain::Reminder> fresh;
  std::map<std::string, std::string> now;
  for (const auto& reminder : pending) {
    const std::string trigger = FormatRFC3339(reminder.trigger_at);
    auto it = seen_.find(reminder.id);
    // A reminder moved to another trigger time counts as new. The check on now returns an id that
    // occurs twice in the list at most once.
    if ((it == seen_.end() || it->second != trigger) && !now.contains(reminder.id)) {
      fresh.push_back(reminder);
    }
    now[reminder.id] = trigger;
  }
  if (now == seen_) return fresh;
  // Replaced before the file is written, so a failed write does not bring repeats during this run.
  // Ids missing from pending drop out here.
  seen_ = std::move(now);
  Json out = Json::object();
  for (const auto& [id, trigger] : seen_) out[id] = trigger;
  Status written = RealFs().MkdirAll(fs::Dir(path_), 0700);
  if (written) written = RealFs().WriteFileAtomic(path_, json::write(out, json::Style::kIndented), 0600);
  if (!written && !write_failed_) {
    write_failed_ = true;
    Log("notifications: cannot save " + path_ + ": " + written.error().message());
  }
  return fresh;
}

std::string DefaultStateDir() {
  const char* xdg = std::getenv("XDG_STATE_HOME");
  if (xdg != nullptr && *xdg != '\0') return fs::Join({xdg, "larkhaven"});
  const char* home = std::getenv("HOME");
  return fs::Join({home != nullptr ? home : "", ".local/state/larkhaven"});
}

}  // namespace lh::app
