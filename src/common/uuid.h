// Random identifiers.
#pragma once

#include <string>

namespace lh {

// A random version-4 UUID in the 36-character lower-case form 8-4-4-4-12, drawn from the
// kernel's random source (getrandom). If that source fails the process aborts: there is no way
// to continue without unique ids. Thread-safe.
std::string NewUUID();

}  // namespace lh
