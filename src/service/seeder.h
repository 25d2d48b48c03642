// The demo data: two related sample projects (a mobile app's development and its marketing
// launch) so that a new user can try every screen.
//
// Written through the repositories directly: no validation, no activity entries, no attachment
// references. Every record has a fixed, readable id ("demo-proj-…", "demo-actor-…", "demo-dl-…",
// "demo-task-…", "demo-wiki-…", "demo-meet-…", "demo-rem-…", "demo-topic-…", "demo-thread-…";
// messages are "<thread id>-m1" … "-m3"), so seeding again on the JSON store rewrites the demo
// records instead of adding copies. Every mention in the seeded rich text names a seeded record.
#pragma once

#include <string_view>

#include "common/context.h"
#include "common/error.h"
#include "common/time.h"
#include "storage/repositories.h"

namespace lh::service {

// The id of the first record written; its presence means the demo is already there.
inline constexpr std::string_view kDemoDevProjectId = "demo-proj-mobile-app";
inline constexpr std::string_view kDemoMarketingProjectId = "demo-proj-marketing-launch";

// Seeds the development project, then the marketing project, writing records in a fixed order.
// All times derive from `now`, shifted by whole calendar days. Returns the first repository error
// at once; what was written before it stays (callers wanting all-or-nothing wrap the call in a
// transaction). Not locked: callers must not seed twice at the same time.
Status SeedDemo(const Context& ctx, const storage::Stores& stores, const Time& now);

}  // namespace lh::service
