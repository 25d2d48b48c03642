// The call wire form and argument conversion: the text goes through the same AnswerCall as the
// page's calls, into a dispatcher whose methods take every parameter type the binding supports.
// Property: every text gets exactly one answer, {"result": ...} or {"error": "..."}.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "api/bind.h"
#include "api/dispatcher.h"
#include "api/transport.h"
#include "common/json.h"
#include "domain/records.h"
#include "fuzz_check.h"

namespace {

// Built on the first input and reused for later ones, so bindings are not repeated per run. The
// object is never deleted, so no destructor runs at exit.
const lh::api::Dispatcher& FuzzDispatcher() {
  static const lh::api::Dispatcher* dispatcher = [] {
    auto* d = new lh::api::Dispatcher();
    using namespace lh::api;
    bool ok = true;
    // Folds each status into ok, so a later success cannot hide an earlier failure.
    auto bind = [&ok](lh::Status st) { ok = ok && st.has_value(); };
    bind(Bind(*d, "F", "Plain",
                   [](const std::string& s, bool b, int64_t i, int32_t small, uint64_t u,
                      double f, const std::vector<std::string>& list, const lh::Json& object) {
                     return lh::Json{{"s", s},   {"b", b},       {"i", i},      {"small", small},
                                     {"u", u},   {"f", f},       {"list", list}, {"object", object}};
                   }));
    // Reads every converted value, and dereferences the two optional ones only when they are set.
    bind(Bind(*d, "F", "Wrapped",
                    [](const OptionalId& id, const DateOnly& date, const DateOrTime& when,
                       const RfcTime& at, const OptionalTime& maybe, const Base64Bytes& bytes,
                       const IdList& ids) -> lh::Result<std::string> {
                      return lh::FormatRFC3339(date.value) + lh::FormatRFC3339(when.value) +
                             lh::FormatRFC3339(at.value) + std::to_string(bytes.bytes.size()) +
                             std::to_string(ids.size()) + (id.value ? *id.value : "") +
                             (maybe.value ? lh::FormatRFC3339(*maybe.value) : "");
                    }));
    bind(Bind(*d, "F", "Record", [](const lh::domain::Task& task) { return task; }));
    // Answers with the number of outer rows only: [[1,2],[3]] gives 2.
    bind(Bind(*d, "F", "Nested",
              [](const std::vector<std::vector<int64_t>>& rows) { return rows.size(); }));
    // Stops at the first input if a binding failed. The checks on answers accept any error text,
    // so a missing method could otherwise go unnoticed.
    LH_FUZZ_CHECK(ok, "fuzz dispatcher could not be set up");
    return d;
  }();
  return *dispatcher;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string answer = lh::api::AnswerCall(FuzzDispatcher(), FuzzText(data, size));
  auto parsed = lh::json::parse(answer);
  // The size test is what rules out both keys at once: {"result":1,"error":"x"} has size 2 and
  // aborts here.
  LH_FUZZ_CHECK(parsed.has_value() && parsed->is_object() && parsed->size() == 1,
                "answer is not a one-key object");
  // A result may be any JSON value, null included, but an error must be a string: {"error":null}
  // aborts.
  LH_FUZZ_CHECK(parsed->contains("result") ||
                    (parsed->contains("error") && (*parsed)["error"].is_string()),
                "answer has neither result nor error text");
  return 0;
}
