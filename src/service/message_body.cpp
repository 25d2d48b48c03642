/*
 * Pulls attachment ids and plain text out of a message body held as JSON text. Both functions pass
 * a visitor to WalkContent, which parses the body and calls it for each object node; the visitor
 * skips nodes whose fields are absent or of the wrong kind.
 */
#include "service/message_body.h"

#include <utility>

#include "common/json.h"

namespace lh::service {

namespace {

// Visits every object reachable through "content" arrays, depth first, parent before children,
// with an explicit stack of (array, next index).
template <typename Visit>
void WalkContent(std::string_view body, Visit&& visit) {
  // The stack below holds pointers into this document, which stays alive and unchanged for the
  // whole walk.
  auto doc = json::parse(body);
  if (!doc || !doc->is_object()) return;
  auto content = doc->find("content");
  if (content == doc->end() || !content->is_array()) return;
  std::vector<std::pair<const Json*, size_t>> stack{{&*content, 0}};
  while (!stack.empty()) {
    // These references point into the stack itself, and the emplace_back below may reallocate it.
    // So next is advanced before that, and neither name is used afterwards. For [A with child B,
    // C] the visits run A, B, C.
    auto& [array, next] = stack.back();
    if (next >= array->size()) {
      stack.pop_back();
      continue;
    }
    const Json& node = (*array)[next++];
    if (!node.is_object()) continue;
    visit(node);
    auto children = node.find("content");
    if (children != node.end() && children->is_array()) stack.emplace_back(&*children, 0);
  }
}

}  // namespace

std::vector<std::string> CollectMessageAttachmentIDs(std::string_view body) {
  std::vector<std::string> ids;
  WalkContent(body, [&](const Json& node) {
    auto type = node.find("type");
    if (type == node.end() || *type != "attachmentEmbed") return;
    auto attrs = node.find("attrs");
    if (attrs == node.end() || !attrs->is_object()) return;
    auto id = attrs->find("attachmentId");
    if (id == attrs->end() || !id->is_string()) return;
    const auto& text = id->get_ref<const std::string&>();
    if (!text.empty()) ids.push_back(text);
  });
  return ids;
}

std::string ExtractPlainText(std::string_view body) {
  std::string out;
  WalkContent(body, [&](const Json& node) {
    auto type = node.find("type");
    if (type == node.end() || *type != "text") return;
    auto text = node.find("text");
    if (text == node.end() || !text->is_string()) return;
    const auto& piece = text->get_ref<const std::string&>();
    // Skipped before the separator is added, so the pieces "a", "" and "b" give "a b" with one
    // space.
    if (piece.empty()) return;
    if (!out.empty()) out += ' ';
    out += piece;
  });
  return out;
}

}  // namespace lh::service
