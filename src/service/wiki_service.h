// Wiki pages: a tree of pages per project, ordered among siblings by position.
//
// Messages: "title cannot be empty"; an unknown id gives the repository's not-found error where
// the page is read first (Rename, Delete, GetByID).
//
// Locks (one striped lock, never two stripes at once):
// - Create and Delete hold the lock of the page's project while they list the project's pages
//   and write, so two creates never draw the same position and a page is never created under a
//   page tree that is being deleted.
// - Rename holds the lock of the page id around its load-change-save.
// The node tree service writes a page's block content through the repository's SaveNodes, which
// neither Rename nor the repository's Update touches, so content and title changes both survive.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/context.h"
#include "common/error.h"
#include "common/striped_lock.h"
#include "common/time.h"
#include "domain/records.h"
#include "storage/repositories.h"

namespace lh::service {

class WikiService {
 public:
  explicit WikiService(std::shared_ptr<storage::WikiRepository> pages,
                       const Clock& clock = SystemClock());

  // The project's pages without block content (repository list and order).
  Result<std::vector<domain::WikiPage>> ListByProject(const Context& ctx,
                                                      const std::string& project_id);
  // The project's pages, each read by id so that it carries its block content, in list order.
  // A page deleted between the list and its read is left out; any other failed read fails the
  // call.
  Result<std::vector<domain::WikiPage>> ListByProjectWithNodes(const Context& ctx,
                                                               const std::string& project_id);
  Result<domain::WikiPage> GetByID(const Context& ctx, const std::string& id);
  // A new page with the trimmed title under parent_page_id (absent or empty: top level; not
  // validated), positioned one after the highest sibling position (0 when it has none).
  Result<domain::WikiPage> Create(const Context& ctx, const std::string& project_id,
                                  const std::optional<std::string>& parent_page_id,
                                  const std::string& title);
  // Sets the trimmed title; "title cannot be empty" before anything is read.
  lh::Status Rename(const Context& ctx, const std::string& id, const std::string& title);
  // Deletes the page and all its descendants, deepest pages first and the page itself last, so a
  // failure part way leaves a tree that still hangs from the page. Not-found for one page is
  // ignored; any other error stops and is returned (pages deleted so far stay deleted). Siblings
  // are not renumbered.
  lh::Status Delete(const Context& ctx, const std::string& id);

 private:
  std::shared_ptr<storage::WikiRepository> pages_;
  const Clock& clock_;
  StripedLock locks_;
};

}  // namespace lh::service
