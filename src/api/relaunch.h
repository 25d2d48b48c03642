// Starting the program anew, used after a database restore: the new process opens the restored
// file while this one quits.
#pragma once

#include <string>

#include "api/shell_context.h"
#include "common/error.h"

namespace lh::api {

// Starts the running program's own executable (/proc/self/exe) as a new process without
// arguments; it inherits standard output and error, the environment and the working directory and
// is not waited for. Then asks shell to quit (shell may be null: nothing to quit). Errors:
// "relaunch: %w" when the executable cannot be found or started; shell is not asked to quit then.
lh::Status Relaunch(ShellContext* shell);

// The same with a given executable path; used by Relaunch and by tests.
lh::Status RelaunchExecutable(const std::string& executable, ShellContext* shell);

}  // namespace lh::api
