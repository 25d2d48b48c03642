// Record files: the first byte picks the record kind, the rest is the file's text. Property: no
// crash on any text, and a record that was read writes JSON that reads back and writes the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/json.h"
#include "domain/records.h"
#include "fuzz_check.h"

namespace {

template <typename T>
void RoundTrip(std::string_view text) {
  auto record = lh::domain::ParseRecord<T>(text);
  if (!record) return;
  const std::string written = lh::json::write(ToJson(*record));
  auto again = lh::domain::ParseRecord<T>(written);
  LH_FUZZ_CHECK(again.has_value(), "written record did not read back");
  LH_FUZZ_CHECK(lh::json::write(ToJson(*again)) == written, "record changed on a second trip");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text = FuzzText(data + 1, size - 1);
  using namespace lh::domain;
  switch (data[0] % 10) {
    case 0: RoundTrip<Project>(text); break;
    case 1: RoundTrip<Task>(text); break;
    case 2: RoundTrip<Reminder>(text); break;
    case 3: RoundTrip<Topic>(text); break;
    case 4: RoundTrip<Message>(text); break;
    case 5: RoundTrip<WikiPage>(text); break;
    case 6: RoundTrip<MeetingNote>(text); break;
    case 7: RoundTrip<Node>(text); break;
    case 8: RoundTrip<Attachment>(text); break;
    default: RoundTrip<ActivityEntry>(text); break;
  }
  return 0;
}
