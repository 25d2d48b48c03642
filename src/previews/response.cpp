#include "previews/response.h"

#include <string>

namespace lh::previews {

Result<Json> ParseObjectBody(std::string_view body) {
  Json value;
  try {
    value = Json::parse(body.begin(), body.end());
  } catch (const nlohmann::json::parse_error& e) {
    // nlohmann's own message quotes the text it last read; only the position is kept.
    return Fail(ErrorCode::kParse, "invalid JSON at byte " + std::to_string(e.byte));
  } catch (const nlohmann::json::exception&) {
    return Fail(ErrorCode::kParse, "invalid JSON");
  }
  LH_RETURN_IF_ERROR(Reader::Check(value, ""));
  return value;
}

}  // namespace lh::previews
