/*
 * Supplies the wording of field errors: TypeName gives the word for a value's JSON type, and
 * FieldError joins a key and a reason into one kParse error.
 */
#include "common/json_fields.h"

namespace lh::json {

std::string_view TypeName(nlohmann::json::value_t type) {
  using V = nlohmann::json::value_t;
  switch (type) {
    case V::null:
      return "null";
    case V::object:
      return "object";
    case V::array:
      return "array";
    case V::string:
      return "string";
    case V::boolean:
      return "boolean";
    // The library stores numbers in three ways, but JSON text knows only one number type.
    case V::number_integer:
    case V::number_unsigned:
    case V::number_float:
      return "number";
    case V::binary:
      return "binary";
    case V::discarded:
      break;
  }
  return "invalid value";
}

Error FieldError(std::string_view key, std::string_view what) {
  std::string message = "json: cannot read \"";
  message += key;
  message += "\": ";
  message += what;
  return Error(ErrorCode::kParse, std::move(message));
}

}  // namespace lh::json
