/*
 * Builds rich-text elements as JSON and wraps a finished list of them in the two nodes that hold a
 * record's content. Every element, from a text run to a list, gets its type from the one prefix
 * below. Nothing is stored here; callers save what Tree returns.
 */
#include "service/seed_content.h"

#include <utility>

namespace lh::service::seed {

namespace {
constexpr char kRtt[] = "urn:lh:node:rtt:";
}  // namespace

Json Text(const std::string& text, std::initializer_list<const char*> marks) {
  Json t = {{"type", std::string(kRtt) + "text"}, {"text", text}};
  if (marks.size() > 0) {
    // The marks key exists only when marks were given, so a plain run is just type and text.
    Json list = Json::array();
    for (const char* m : marks) list.push_back({{"type", m}});
    t["marks"] = std::move(list);
  }
  return t;
}

Json Element(const std::string& type, Json children, Json attrs) {
  Json e = {{"type", std::string(kRtt) + type}};
  if (!attrs.is_null()) e["attrs"] = std::move(attrs);
  // An empty list counts as no children, so elements such as mentions carry only type and attrs.
  if (!children.empty()) e["children"] = std::move(children);
  return e;
}

Json Para(Json children) { return Element("paragraph", std::move(children)); }

Json Line(const std::string& text) { return Para(Json::array({Text(text)})); }

std::vector<domain::Node> Tree(const std::string& record_id, const std::string& context_type,
                               Json rich_text, const Time& now) {
  domain::Node block;
  block.id = record_id + "-blk";
  block.type = "urn:lh:node:" + context_type + "-block";
  block.context_id = record_id;
  block.context_type = context_type;
  block.content = Json::object();
  block.position = 0;
  block.created_at = now;
  block.updated_at = now;

  domain::Node group;
  group.id = record_id + "-cg";
  group.type = "urn:lh:node:" + context_type + "-content-group";
  group.parent_id = block.id;
  group.context_id = record_id;
  group.context_type = context_type;
  group.content = Json{{"nodes", std::move(rich_text)}};
  group.position = 0;
  group.created_at = now;
  group.updated_at = now;
  // Parent first: the group's parent_id names the block.
  return {std::move(block), std::move(group)};
}

}  // namespace lh::service::seed
