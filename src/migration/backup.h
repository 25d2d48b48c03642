// Backup archives: the current back end's data in one zip archive with a manifest, and the
// restore that swaps an archive's data in.
//
// A JSON backup holds every file under the data directory (depth-first, lexical order, "/"
// separated) except "_backup" folders at any depth, the configured backups folder and the
// database file with its "-wal"/"-shm" files; an SQLite backup holds "data.db", a copy made by
// "VACUUM INTO". Both end with "manifest.json" (sorted keys, two-space indent). Entries are
// Deflate-compressed, carry zero DOS times, and there are no directory entries.
//
// Backup and restore run on the calling thread and take no lock; see Restore for what a restore
// guarantees when it fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/error.h"
#include "common/fs.h"
#include "common/json.h"
#include "common/time.h"
#include "migration/migration.h"

namespace lh::migration {

// {"createdAt": local time to the second with its offset ("Z" in UTC), "dataVersion",
// "storageType"}.
Json MakeManifest(int64_t data_version, const std::string& storage_type, const Time& now);

// "backup-YYYYMMDD-HHMMSS.zip" for the local civil time of now.
std::string BackupFileName(const Time& now);

// Writes a new archive of the store named by mctx.storage_type into dest_dir (created with
// parents, 0700) and returns its full path. The archive is written under a hidden temporary
// folder of dest_dir and renamed into place, mode 0600, only when complete, so a failure leaves
// nothing behind and a listing never sees half an archive; an archive of the same name (same
// second) is replaced. The database copy is made in a private temporary folder and removed.
// Errors: the file system's error, "vacuum into: %w", "write archive: ...".
Result<std::string> Backup(const Context& mctx, const Json& manifest, const std::string& dest_dir,
                           Fs& fs = RealFs());

// The archive's "manifest.json" as a JSON object; nullopt when the archive has none. Errors: the
// archive reader's error, a manifest larger than 1 MiB, one that does not parse or is not an
// object.
Result<std::optional<Json>> ReadManifest(const std::string& archive);

// The manifest's data version: nullopt when "dataVersion" is absent or not a number; an error
// ("invalid manifest dataVersion") when it is a number that is not finite or not in 0..2^31-1.
// A fraction is dropped.
Result<std::optional<int64_t>> ManifestDataVersion(const Json& manifest);

// Replaces the current data with the archive's and returns its manifest.
//
// Refused before anything is touched: an archive that cannot be read, one without manifest
// ("restore: archive has no manifest.json entry"), a manifest naming the other back end, an
// invalid data version or one above kCurrentDataVersion ("created by a newer version"), entries
// that expand beyond ExtractLimit, an unsafe or symbolic-link entry ("restore %s: ...").
//
// JSON: entries are extracted (CRC checked, files 0600, folders 0700) into a hidden staging
// folder inside the data directory; the current entries are moved into a hidden stash and the
// staged ones moved in; the stash is deleted only after that succeeded and moved back on any
// failure, so a failed restore leaves the data as it was. "_backup", the backups folder and the
// database file with its side files are kept when they lie inside the data directory. The
// global record folders are recreated empty afterwards. fs serves every folder operation.
//
// SQLite: "data.db" is extracted to a hidden file beside the database file and checked (SQLite
// header, PRAGMA quick_check) before mctx.db is closed ("restore: close database: %w"); then the
// "-wal"/"-shm" files are removed and the copy renamed over the database file. The database
// stays closed: the caller restarts the program. Without "data.db": "restore: archive has no
// data.db entry", the database untouched.
Result<Json> Restore(const Context& mctx, const std::string& archive, Fs& fs = RealFs());

}  // namespace lh::migration
