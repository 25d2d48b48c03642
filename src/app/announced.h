// Which due reminders the desktop has already announced, so that a notification appears once per
// reminder and trigger time, not on every poller tick and not again after a restart. Kept in a
// small JSON file ({"<reminder id>": "<trigger time, RFC 3339>", ...}) in the program's state
// folder.
//
// Threads: one caller at a time (the poller thread).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "domain/records.h"

namespace lh::app {

class AnnouncedReminders {
 public:
  // Reads `path`; a missing or unreadable file starts empty (the worst case is one repeated
  // notification, never a failed start).
  explicit AnnouncedReminders(std::string path);

  // Given one check's pending reminders: returns those whose (id, trigger time) was not announced
  // yet, in the order given, and remembers them. Entries of reminders no longer pending are
  // forgotten, so the file stays as small as the pending list. Writes the file (through a
  // temporary file and a rename, 0600) when it changed; a failed write is logged once per run and
  // otherwise ignored.
  std::vector<domain::Reminder> TakeNew(const std::vector<domain::Reminder>& pending);

 private:
  std::string path_;
  std::map<std::string, std::string> seen_;  // id -> trigger time
  bool write_failed_ = false;
};

// $XDG_STATE_HOME/larkhaven, else <home>/.local/state/larkhaven.
std::string DefaultStateDir();

}  // namespace lh::app
