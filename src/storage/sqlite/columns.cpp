#include <algorithm>
#include <string>
#include <utility>

#include "common/uuid.h"
#include "storage/sqlite/internal.h"

namespace lh::storage::sqlite::internal {

std::string NodesText(const std::vector<domain::Node>& nodes) {
  if (nodes.empty()) return "[]";
  return json::write(domain::ToJsonList(nodes), json::Style::kCompact);
}

std::string IdsText(const std::vector<std::string>& ids) {
  if (ids.empty()) return "[]";
  Json array = Json::array();
  for (const auto& id : ids) array.push_back(id);
  return json::write(array, json::Style::kCompact);
}

std::string AttributesText(const Json& attributes) {
  return json::write(attributes, json::Style::kCompact);  // null for an absent map
}

std::string DescriptionText(const std::string& raw) { return raw.empty() ? "[]" : raw; }

void BindZoned(Stmt& st, const std::optional<Time>& t) {
  if (t) {
    BindZoned(st, *t);
  } else {
    st.BindNull();
  }
}

// A time the readers could not take back is refused rather than stored: one such row would
// make every list that reads it fail.
void BindZoned(Stmt& st, const Time& t) {
  if (auto ok = CheckStorableTime(t); !ok) {
    st.BindRefused(ok.error());
    return;
  }
  st.BindText(ZonedText(t));
}

void BindUTC(Stmt& st, const Time& t) {
  if (auto ok = CheckStorableTime(t); !ok) {
    st.BindRefused(ok.error());
    return;
  }
  st.BindText(UTCText(t));
}

std::string ReadText(const Stmt& st, int col) { return std::string(st.Text(col)); }

std::optional<std::string> ReadOptText(const Stmt& st, int col) {
  if (st.IsNull(col)) return std::nullopt;
  return std::string(st.Text(col));
}

bool ReadBool(const Stmt& st, int col) { return st.Int(col) != 0; }

Result<Time> ReadTime(const Stmt& st, int col, std::string_view name) {
  auto t = ParseStoredTime(st.Text(col));
  if (!t) return Fail(t.error().Wrap("read " + std::string(name)));
  return std::move(*t);
}

Result<std::optional<Time>> ReadOptTime(const Stmt& st, int col, std::string_view name) {
  if (st.IsNull(col)) return std::optional<Time>();
  LH_ASSIGN_OR_RETURN(Time t, ReadTime(st, col, name));
  return std::optional<Time>(std::move(t));
}

namespace {

// Parses a JSON array column; empty text and JSON null give an empty array.
Result<Json> ReadArray(const Stmt& st, int col, std::string_view name) {
  std::string_view text = st.Text(col);
  if (text.empty()) return Json::array();
  auto parsed = json::parse(text);
  if (!parsed) return Fail(parsed.error().Wrap("read " + std::string(name)));
  if (parsed->is_null()) return Json::array();
  if (!parsed->is_array()) {
    return Fail(ErrorCode::kParse, "read " + std::string(name) + ": not a JSON array");
  }
  return std::move(*parsed);
}

}  // namespace

Result<std::vector<domain::Node>> ReadNodes(const Stmt& st, int col) {
  LH_ASSIGN_OR_RETURN(Json array, ReadArray(st, col, "nodes"));
  std::vector<domain::Node> nodes;
  nodes.reserve(array.size());
  for (Json& element : array) {
    if (!element.is_object()) {
      return Fail(ErrorCode::kParse, "read nodes: a node is not a JSON object");
    }
    // The content document is the bulk of a node: move it over instead of letting the record
    // reader copy it. Content of a wrong type stays for the reader to report.
    Json content;
    if (auto it = element.find("content"); it != element.end() && it->is_object()) {
      content = std::move(*it);
      element.erase(it);
    }
    domain::Node& node = nodes.emplace_back();
    if (auto st_read = domain::FromJson(element, &node); !st_read) {
      return Fail(st_read.error().Wrap("read nodes"));
    }
    if (content.is_object()) node.content = std::move(content);
  }
  return nodes;
}

namespace {

bool IsJsonBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads the common shape of an id list, ["a","b"] with plain ASCII ids, without building a JSON
// value: task lists read one per row. Anything else (escapes, non-ASCII, damage) gives nullopt and
// is left to the full parser.
std::optional<std::vector<std::string>> ReadPlainIds(std::string_view text) {
  std::vector<std::string> ids;
  if (text.find('"') != std::string_view::npos) {
    ids.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), ',')) + 1);
  }
  size_t i = 0;
  auto skip_blanks = [&] {
    while (i < text.size() && IsJsonBlank(text[i])) ++i;
  };
  skip_blanks();
  if (i == text.size() || text[i] != '[') return std::nullopt;
  ++i;
  skip_blanks();
  if (i < text.size() && text[i] == ']') {
    ++i;
  } else {
    for (;;) {
      if (i == text.size() || text[i] != '"') return std::nullopt;
      size_t start = ++i;
      while (i < text.size() && text[i] != '"') {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\' || c < 0x20 || c >= 0x80) return std::nullopt;
        ++i;
      }
      if (i == text.size()) return std::nullopt;
      ids.emplace_back(text.substr(start, i - start));
      ++i;
      skip_blanks();
      if (i < text.size() && text[i] == ',') {
        ++i;
        skip_blanks();
        continue;
      }
      if (i < text.size() && text[i] == ']') {
        ++i;
        break;
      }
      return std::nullopt;
    }
  }
  skip_blanks();
  if (i != text.size()) return std::nullopt;
  return ids;
}

}  // namespace

Result<std::vector<std::string>> ReadIds(const Stmt& st, int col) {
  if (auto plain = ReadPlainIds(st.Text(col))) return std::move(*plain);
  LH_ASSIGN_OR_RETURN(Json array, ReadArray(st, col, "project_ids"));
  std::vector<std::string> ids;
  ids.reserve(array.size());
  for (Json& element : array) {
    if (!element.is_string()) {
      return Fail(ErrorCode::kParse, "read project_ids: an id is not a JSON string");
    }
    ids.push_back(std::move(element.get_ref<std::string&>()));
  }
  return ids;
}

Json ReadAttributes(const Stmt& st, int col) {
  auto parsed = json::parse(st.Text(col));
  if (!parsed) return Json::object();
  if (parsed->is_null()) return Json();
  if (!parsed->is_object()) return Json::object();
  return std::move(*parsed);
}

std::string ReadDescription(const Stmt& st, int col) {
  std::string_view text = st.Text(col);
  if (text.empty() || text == "[]") return {};
  return std::string(text);
}

Status RunExpectingRow(Stmt& st) {
  LH_ASSIGN_OR_RETURN(int64_t changed, st.Run());
  if (changed == 0) return FailNotFound();
  return Ok();
}

Status RunIgnoringCount(Stmt& st) {
  LH_RETURN_IF_ERROR(st.Run());
  return Ok();
}

void AssignID(std::string& id) {
  if (id.empty()) id = NewUUID();
}

}  // namespace lh::storage::sqlite::internal
