/*
 * Turns search results into the JSON objects the page receives, copying field by field; the keys
 * must stay equal to those in the kTsFields texts of search_api.h.
 */
#include "api/search_api.h"

namespace lh::api {

OrderedJson ToJson(const SearchResult& result) {
  const service::SearchHit& h = result.hit;
  // Created as an array up front, so a hit without ranges sends [] for matches.
  OrderedJson matches = OrderedJson::array();
  for (const auto& m : h.matches) {
    OrderedJson r = OrderedJson::object();
    r["start"] = m.start;
    r["length"] = m.length;
    matches.push_back(std::move(r));
  }
  OrderedJson out = OrderedJson::object();
  out["kind"] = h.kind;
  out["id"] = h.id;
  out["projectId"] = h.project_id;
  out["topicId"] = h.topic_id;
  out["threadId"] = h.thread_id;
  out["nodeId"] = h.node_id;
  out["title"] = h.title;
  out["snippet"] = h.snippet;
  out["matches"] = std::move(matches);
  return out;
}

OrderedJson ToJson(const SearchStatusResult& status) {
  OrderedJson out = OrderedJson::object();
  out["ready"] = status.value.ready;
  out["indexed"] = status.value.indexed;
  return out;
}

}  // namespace lh::api
