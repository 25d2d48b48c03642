// Both attachment stores on a fresh back end of their kind: the file store beside a JSON tree (on
// a file system tests can make fail), the blob store in a SQLite database. Header only.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "attachments/blob_store.h"
#include "attachments/file_store.h"
#include "common/embedded.h"
#include "common/fs.h"
#include "common/time.h"
#include "storage/jsonstore/jsonstore.h"
#include "storage/repositories.h"
#include "storage/sqlite/sqlite.h"

namespace lh::testing {

struct AttachmentBackend {
  std::string name;  // "file" or "blob"
  struct Opened {
    lh::storage::Stores stores;
    std::shared_ptr<lh::attachments::Store> store;
    std::shared_ptr<lh::storage::sqlite::Database> db;  // blob only
  };
  // dir exists and is empty; fs is used by the file store only.
  std::function<lh::Result<Opened>(const std::string& dir, const lh::Clock& clock, lh::Fs& fs)>
      open;
};

inline std::vector<AttachmentBackend> AllAttachmentBackends() {
  std::vector<AttachmentBackend> out;
  out.push_back({"file",
                 [](const std::string& dir, const lh::Clock& clock,
                    lh::Fs& fs) -> lh::Result<AttachmentBackend::Opened> {
                   AttachmentBackend::Opened o;
                   LH_ASSIGN_OR_RETURN(o.stores, lh::storage::jsonstore::NewStores(dir, clock));
                   LH_ASSIGN_OR_RETURN(o.store, lh::attachments::NewFileStore(dir, fs, clock));
                   return o;
                 }});
  out.push_back({"blob",
                 [](const std::string& dir, const lh::Clock& clock,
                    lh::Fs&) -> lh::Result<AttachmentBackend::Opened> {
                   AttachmentBackend::Opened o;
                   LH_ASSIGN_OR_RETURN(
                       o.db, lh::storage::sqlite::Open(dir + "/data.db", lh::embedded::files()));
                   o.stores = lh::storage::sqlite::NewStores(o.db, clock);
                   (void)lh::RealFs().MkdirAll(dir + "/tmp", 0700);
                   o.store = lh::attachments::NewBlobStore(o.db, clock, dir + "/tmp");
                   return o;
                 }});
  return out;
}

inline void PrintTo(const AttachmentBackend& backend, std::ostream* os) { *os << backend.name; }

}  // namespace lh::testing
