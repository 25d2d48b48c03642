/*
 * Pairs each storage kind with a function that opens its store in a given folder.
 */
#include "support/backends.h"

#include "common/embedded.h"
#include "storage/jsonstore/jsonstore.h"
#include "storage/sqlite/sqlite.h"

namespace lh::testing {

std::vector<Backend> AllBackends() {
  std::vector<Backend> backends;
  backends.push_back({"json", [](const std::string& dir, const lh::Clock& clock) {
                        return lh::storage::jsonstore::NewStores(dir, clock);
                      }});
  backends.push_back(
      {"sqlite",
       [](const std::string& dir, const lh::Clock& clock) -> lh::Result<lh::storage::Stores> {
         auto db = lh::storage::sqlite::Open(dir + "/data.db", lh::embedded::files());
         // The database can fail to open before any stores exist, so its error is passed on as
         // this entry's own result.
         if (!db) return std::unexpected(db.error());
         return lh::storage::sqlite::NewStores(*db, clock);
       }});
  return backends;
}

}  // namespace lh::testing
