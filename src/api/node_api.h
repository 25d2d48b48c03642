// NodeAPI: the page's access to the block trees and the node type definitions.
#pragma once

#include <memory>
#include <vector>

#include "api/dispatcher.h"
#include "domain/records.h"
#include "registry/registry.h"

namespace lh::api {

class NodeAPI {
 public:
  explicit NodeAPI(std::shared_ptr<const registry::Registry> registry);

  // Every registered node definition, in no fixed order. Never fails.
  std::vector<domain::NodeDefinition> GetDefinitions() const;

 private:
  std::shared_ptr<const registry::Registry> registry_;
};

// Binds the methods above as "NodeAPI.<Method>".
void Register(Dispatcher& dispatcher, std::shared_ptr<NodeAPI> api);

}  // namespace lh::api
