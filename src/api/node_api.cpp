/*
 * Exposes the registry's node definitions to the page; the bound lambda shares ownership of the
 * API object, keeping it alive.
 */
#include "api/node_api.h"

#include <utility>

#include "api/bind.h"

namespace lh::api {

NodeAPI::NodeAPI(std::shared_ptr<const registry::Registry> registry)
    : registry_(std::move(registry)) {}

std::vector<domain::NodeDefinition> NodeAPI::GetDefinitions() const { return registry_->All(); }

void Register(Dispatcher& d, std::shared_ptr<NodeAPI> api) {
  Bind(d, "NodeAPI", "GetDefinitions", [api]() { return api->GetDefinitions(); });
}

}  // namespace lh::api
