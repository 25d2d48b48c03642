// NodeAPI's request record: the wire form of service::CreateNodeRequest.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"
#include "common/json.h"
#include "common/json_fields.h"
#include "service/node_service.h"

namespace lh::api {

// {"type", "parentId", "contextId", "contextType", "content", "position"}: an empty "parentId"
// means a root; "content" null or missing means the type's default content; a negative
// "position" appends. A value of the wrong JSON type rejects the call naming the key.
struct CreateNodeRequestWire {
  static constexpr std::string_view kTsName = "CreateNodeRequest";
  static constexpr std::string_view kTsFields =
      "{ type: string; parentId: string; contextId: string; contextType: string; "
      "content: JsonObject | null; position: number }";

  service::CreateNodeRequest request;

  operator const service::CreateNodeRequest&() const { return request; }

  static Result<CreateNodeRequestWire> FromWire(const Json& v) {
    LH_RETURN_IF_ERROR(json::FieldReader<Json>::Check(v, "request"));
    json::FieldReader<Json> r(v);
    CreateNodeRequestWire out;
    std::string parent;
    LH_RETURN_IF_ERROR(r.Text("type", &out.request.type));
    LH_RETURN_IF_ERROR(r.Text("parentId", &parent));
    LH_RETURN_IF_ERROR(r.Text("contextId", &out.request.context_id));
    LH_RETURN_IF_ERROR(r.Text("contextType", &out.request.context_type));
    LH_RETURN_IF_ERROR(r.Object("content", &out.request.content));
    LH_RETURN_IF_ERROR(r.Int("position", &out.request.position));
    if (!parent.empty()) out.request.parent_id = std::move(parent);
    return out;
  }
};

}  // namespace lh::api
