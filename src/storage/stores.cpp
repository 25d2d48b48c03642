/*
 * Purges tasks, then projects, stopping if the task purge fails.
 */
#include "storage/repositories.h"

namespace lh::storage {

lh::Status Stores::PurgeAll(const Context& ctx) const {
  LH_RETURN_IF_ERROR(Tasks->Purge(ctx));
  return Projects->Purge(ctx);
}

}  // namespace lh::storage
