// The version that stored data reaches once every data migration step has run.
#pragma once

#include <cstdint>

namespace lh::migration {

inline constexpr int64_t kCurrentDataVersion = 8;

}  // namespace lh::migration
