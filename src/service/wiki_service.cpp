/*
 * Reads and changes a project's wiki pages through the repository, keeping no page in memory
 * between calls. The tree exists only as parent ids on the pages, so Create and Delete list the
 * whole project and work out the sibling position or the subtree from that list. Both do this
 * under a lock keyed by project, while Rename locks the page id and the read methods take no lock.
 */
#include "service/wiki_service.h"

#include <algorithm>
#include <map>
#include <utility>

#include "common/strings.h"
#include "common/uuid.h"

namespace lh::service {

using domain::WikiPage;

namespace {

constexpr char kTitleEmpty[] = "title cannot be empty";

// Page ids and project ids share one striped lock; the prefix keeps the two key spaces apart.
std::string ProjectKey(const std::string& project_id) { return "project\x1f" + project_id; }

}  // namespace

WikiService::WikiService(std::shared_ptr<storage::WikiRepository> pages, const Clock& clock)
    : pages_(std::move(pages)), clock_(clock) {}

Result<std::vector<WikiPage>> WikiService::ListByProject(const Context& ctx,
                                                         const std::string& project_id) {
  return pages_->ListByProject(ctx, project_id);
}

Result<std::vector<WikiPage>> WikiService::ListByProjectWithNodes(const Context& ctx,
                                                                  const std::string& project_id) {
  LH_ASSIGN_OR_RETURN(const std::vector<WikiPage> listed, pages_->ListByProject(ctx, project_id));
  std::vector<WikiPage> pages;
  pages.reserve(listed.size());
  for (const WikiPage& page : listed) {
    // One read per listed page with no lock held, so the result can mix states from before and
    // after a concurrent change.
    auto full = pages_->GetByID(ctx, page.id);
    if (!full) {
      if (is_not_found(full.error())) continue;  // deleted since the list
      return std::unexpected(full.error());
    }
    pages.push_back(std::move(*full));
  }
  return pages;
}

Result<WikiPage> WikiService::GetByID(const Context& ctx, const std::string& id) {
  return pages_->GetByID(ctx, id);
}

Result<WikiPage> WikiService::Create(const Context& ctx, const std::string& project_id,
                                     const std::optional<std::string>& parent_page_id,
                                     const std::string& title) {
  const std::string_view trimmed = TrimSpace(title);
  if (trimmed.empty()) return Fail(ErrorCode::kInvalid, kTitleEmpty);
  std::optional<std::string> parent = parent_page_id;
  // An empty id must become an absent parent, or the comparison below would miss the top-level
  // siblings and the position would stay 0.
  if (parent && parent->empty()) parent.reset();

  auto guard = locks_.Lock(ProjectKey(project_id));
  LH_ASSIGN_OR_RETURN(const std::vector<WikiPage> pages, pages_->ListByProject(ctx, project_id));
  int64_t position = 0;
  for (const WikiPage& sibling : pages) {
    // Gaps are not reused: siblings at 0, 1 and 4 give the new page 5.
    if (sibling.parent_page_id == parent) position = std::max(position, sibling.position + 1);
  }
  WikiPage page;
  page.id = NewUUID();
  page.project_id = project_id;
  page.parent_page_id = std::move(parent);
  page.title = std::string(trimmed);
  page.position = position;
  LH_RETURN_IF_ERROR(pages_->Create(ctx, page));
  return page;
}

lh::Status WikiService::Rename(const Context& ctx, const std::string& id,
                               const std::string& title) {
  const std::string trimmed(TrimSpace(title));
  if (trimmed.empty()) return Fail(ErrorCode::kInvalid, kTitleEmpty);
  auto guard = locks_.Lock(id);
  LH_ASSIGN_OR_RETURN(WikiPage page, pages_->GetByID(ctx, id));
  page.title = trimmed;
  page.updated_at = clock_.Now();
  return pages_->Update(ctx, page);
}

lh::Status WikiService::Delete(const Context& ctx, const std::string& id) {
  // Read before locking because the lock key needs the page's project id; the list that decides
  // what is deleted is taken under the lock.
  LH_ASSIGN_OR_RETURN(const WikiPage root, pages_->GetByID(ctx, id));
  auto guard = locks_.Lock(ProjectKey(root.project_id));
  LH_ASSIGN_OR_RETURN(const std::vector<WikiPage> pages,
                      pages_->ListByProject(ctx, root.project_id));

  // Depth below the page of every page in its subtree; passes repeat until nothing is added.
  std::map<std::string, int> depth{{id, 0}};
  // A child may be listed before its parent. Deleting A with C (under B) listed before B (under
  // A): pass one adds B at 1, pass two adds C at 2, pass three adds nothing and ends the loop. A
  // page enters the map once, so even a cycle of parents terminates.
  for (bool added = true; added;) {
    added = false;
    for (const WikiPage& page : pages) {
      if (!page.parent_page_id || depth.contains(page.id)) continue;
      auto parent = depth.find(*page.parent_page_id);
      if (parent == depth.end()) continue;
      depth.emplace(page.id, parent->second + 1);
      added = true;
    }
  }
  // The map iterates by id and the sort is stable, so pages of equal depth go in id order.
  std::vector<std::pair<int, std::string>> order;
  order.reserve(depth.size());
  for (const auto& [page_id, d] : depth) order.emplace_back(d, page_id);
  // Deepest first; the page itself (depth 0) last.
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [d, page_id] : order) {
    auto deleted = pages_->Delete(ctx, page_id);
    if (!deleted && !is_not_found(deleted.error())) return deleted;
  }
  return Ok();
}

}  // namespace lh::service
