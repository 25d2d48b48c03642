// The settings file's text (reading only; opening the file is the loader's business). Property:
// no crash, and settings that were read write a file that reads back as the same text.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto config = lh::settings::FromJSON(FuzzText(data, size));
  if (!config) return 0;
  const std::string written = lh::settings::ToJSON(*config);
  auto again = lh::settings::FromJSON(written);
  LH_FUZZ_CHECK(again.has_value(), "written settings did not read back");
  LH_FUZZ_CHECK(lh::settings::ToJSON(*again) == written, "settings changed on a second trip");
  return 0;
}
