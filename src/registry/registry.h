// The node type registry: one NodeDefinition per type URN (label, icon, root contexts, allowed
// children, default content).
//
// Threads: one reader-writer lock guards the map. Register takes it exclusively; Get,
// AllowedChildren and All take it shared and return copies, so callers may use the results
// freely. Registration happens at start-up; reads may come from any thread at any time.
#pragma once

#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "domain/records.h"

namespace lh::registry {

using domain::NodeDefinition;

class Registry {
 public:
  Registry() = default;
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Stores the definition under its type, replacing any definition of the same type. An empty
  // type fails with kInvalid "node type cannot be empty" and changes nothing.
  lh::Status Register(NodeDefinition definition);

  // The definition of a type, or nullopt when none is registered.
  std::optional<NodeDefinition> Get(std::string_view type) const;

  // The allowed children of a type (possibly an empty list), or nullopt for an unknown type or a
  // definition whose list is absent.
  std::optional<std::vector<std::string>> AllowedChildren(std::string_view type) const;

  // Every definition. Callers must not rely on the order.
  std::vector<NodeDefinition> All() const;

 private:
  mutable std::shared_mutex mu_;
  std::map<std::string, NodeDefinition, std::less<>> definitions_;
};

// Registers the 33 default definitions in their fixed order, ignoring the results.
void RegisterDefaults(Registry& registry);

// The rich-text element lists shared by several defaults.
const std::vector<std::string>& BlockElementTypes();   // 7 types
const std::vector<std::string>& InlineElementTypes();  // 13 types, attachment embed last

}  // namespace lh::registry
