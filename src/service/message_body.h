// Reading a thread message's body: the JSON text of one editor document,
// {"type": "doc", "content": [...]}, whose nodes carry "type", "attrs", "content" and "text".
// Bodies are not validated; a body that is not a JSON object (older messages hold plain text)
// has no attachments and no plain text. Both walks are iterative, so a deeply nested body cannot
// exhaust the stack.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lh::service {

// The "attachmentId" of every "attachmentEmbed" node (attrs an object, id a non-empty text), in
// document order (parent before children), duplicates kept.
std::vector<std::string> CollectMessageAttachmentIDs(std::string_view body);

// The "text" of every text node in document order, joined by single spaces (also where two text
// nodes sit side by side inside one word). Mentions, attachments and breaks give nothing.
std::string ExtractPlainText(std::string_view body);

}  // namespace lh::service
