// Entry names of backup archives. Property: a name passed as safe is a plain relative path,
// checked here independently of the code under test.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "migration/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view name = FuzzText(data, size);
  if (lh::migration::UnsafeEntryName(name).has_value()) return 0;
  LH_FUZZ_CHECK(!name.empty() && name.front() != '/', "empty or absolute name passed");
  LH_FUZZ_CHECK(name.find('\0') == std::string_view::npos, "name with NUL passed");
  LH_FUZZ_CHECK(name.find('\\') == std::string_view::npos, "name with backslash passed");
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    LH_FUZZ_CHECK(!part.empty() && part != "." && part != "..", "name escapes its folder");
    start = end + 1;
  }
  return 0;
}
