// Reading the JSON bodies of the services' responses. Error messages describe what was wrong
// (position, key, expected type) but never quote the body: it may echo tokens or private text.
#pragma once

#include <string_view>

#include "common/error.h"
#include "common/json.h"
#include "common/json_fields.h"

namespace lh::previews {

// The body as JSON that must be an object or null (null reads as an empty record). kParse
// errors: "invalid JSON at byte N", "json: cannot read "record": expected object, got array".
Result<Json> ParseObjectBody(std::string_view body);

using Reader = json::FieldReader<Json>;

// Reads the nested object under `key` (missing or null: `read` is not called) with keys named
// "<key>.<field>" in errors; a value that is not an object fails naming the key.
template <typename ReadFn>
Status ReadObject(const Reader& reader, std::string_view key, ReadFn read) {
  const Json* v = reader.Find(key);
  if (v == nullptr) return Ok();
  LH_RETURN_IF_ERROR(Reader::Check(*v, reader.Key(key)));
  return read(Reader(*v, reader.Key(key) + "."));
}

}  // namespace lh::previews
