// Time readers: RFC 3339 (wire and JSON files) and the stored-time forms (SQLite columns).
// Property: whatever a reader accepts, its writer writes back as text the reader takes back as
// the same instant.
#include <cstddef>
#include <cstdint>

#include "common/time.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = FuzzText(data, size);

  if (auto t = lh::ParseRFC3339(text)) {
    LH_FUZZ_CHECK(lh::InStorableRange(*t), "RFC 3339 reader accepted an instant out of range");
    auto back = lh::ParseRFC3339(lh::FormatRFC3339(*t));
    LH_FUZZ_CHECK(back && *back == *t, "RFC 3339 text did not read back");
  }
  if (auto d = lh::ParseDate(text)) {
    LH_FUZZ_CHECK(lh::InStorableRange(*d), "date reader accepted a day out of range");
    LH_FUZZ_CHECK(d->DateText() == text, "date did not print as read");
  }
  if (auto t = lh::ParseStoredTime(text); t && lh::InStorableRange(*t)) {
    auto zoned = lh::ParseStoredTime(lh::FormatZonedText(*t));
    LH_FUZZ_CHECK(zoned && *zoned == *t, "zoned text did not read back");
    auto utc = lh::ParseStoredTime(lh::FormatUTCText(*t));
    LH_FUZZ_CHECK(utc && utc->unix_seconds() == t->unix_seconds(), "UTC text did not read back");
    auto rfc = lh::ParseRFC3339(lh::FormatRFC3339(*t));
    LH_FUZZ_CHECK(rfc && *rfc == *t, "stored time did not travel as RFC 3339");
  }
  return 0;
}
