// Builders for the content that seeded and generated records carry: rich-text elements of a
// content group's document ({"nodes": [elements]}) and the two-node block tree of an owner
// record. The demo seeder and the large-data generator (tools/datagen.cpp) both use them, so the
// data they write has the shape the node tree service reads and writes.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/time.h"
#include "domain/records.h"

namespace lh::service::seed {

// A text run, with optional mark names ("bold", "italic", "code", ...).
Json Text(const std::string& text, std::initializer_list<const char*> marks = {});
// An element of type urn:lh:node:rtt:<type>; attrs and children are left out when null/empty.
Json Element(const std::string& type, Json children, Json attrs = nullptr);
// A paragraph of the given runs.
Json Para(Json children);
// A paragraph of one plain run.
Json Line(const std::string& text);

// The content tree of a record: the context's block "<record id>-blk" and its content group
// "<record id>-cg" holding {"nodes": rich_text}, both stamped `now`.
std::vector<domain::Node> Tree(const std::string& record_id, const std::string& context_type,
                               Json rich_text, const Time& now);

}  // namespace lh::service::seed
