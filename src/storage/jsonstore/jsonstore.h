// The JSON back end: every record is one small JSON file in a folder tree under one data root.
//
//   <root>/<project id>/project.json            the project (a folder is a project folder only
//                                                when it holds project.json)
//   <root>/<project id>/{wiki,meetings,actors,deadlines,topics,threads,messages}/<id>.json
//   <root>/{tasks,reminders,activity,statuses,task_groups}/<id>.json
//
// Files are written to "<path>.tmp" (mode 0600) and renamed over the path; folders are made with
// mode 0700. Nothing is cached: every call reads the files as they are on disk. Each repository
// holds one reader-writer lock (lists and GetByID shared, every change exclusive); the activity
// repository has none. An id is used in a path only when it is a single safe component: any other
// id touches no file (look-ups, changes and deletes report not-found, lists by it are empty,
// creates fail with kInvalid).
#pragma once

#include <string>

#include "common/error.h"
#include "common/fs.h"
#include "common/time.h"
#include "storage/repositories.h"

namespace lh::storage::jsonstore {

// Creates the data root (empty root: the default data folder, settings::DefaultJSONDataDir()) and the global folders "tasks", "reminders",
// "activity", "statuses" and "task_groups" (mode 0700, with parents), and returns the bundle of
// the thirteen repositories. The first folder that cannot be created ends the call with that
// error, unchanged, and no bundle. clock gives "now" for time stamps and reminder due checks; fs
// is every file access. Both must outlive the repositories.
lh::Result<Stores> NewStores(const std::string& root, const lh::Clock& clock = lh::SystemClock(),
                             lh::Fs& fs = lh::RealFs());

}  // namespace lh::storage::jsonstore
