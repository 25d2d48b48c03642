// The storage back ends the contract suite runs over. Each entry opens a fresh, empty store.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/time.h"
#include "storage/repositories.h"

namespace lh::testing {

struct Backend {
  std::string name;  // "json" or "sqlite"
  // Opens a fresh, empty store in the folder dir (which exists and is empty), using clock for
  // "now".
  std::function<lh::Result<lh::storage::Stores>(const std::string& dir, const lh::Clock& clock)>
      open;
};

std::vector<Backend> AllBackends();

// Test names and messages show the back end's name.
inline void PrintTo(const Backend& backend, std::ostream* os) { *os << backend.name; }

}  // namespace lh::testing
