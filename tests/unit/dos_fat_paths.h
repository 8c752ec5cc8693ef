// Volume tests that name a directory or an entry by its path: each
// component is found as a listing shows it and entered, as the drive's
// services do, and the entry is then acted on as the entry listed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dos/fat/volume.h"

namespace fat_paths {

using reading = dos::fat::volume::directory_reading;

// The directory of the first count components of path, held in out.
inline int open(dos::fat::volume& v, const dos::drive_path& path, std::size_t count, reading& out) {
    if (int rc = v.open_root(out)) return rc;
    for (std::size_t k = 0; k < count; ++k) {
        dos::dir_entry item;
        if (int rc = v.find(out, path[k], true, false, item)) return rc == dos::ERROR_FILE_NOT_FOUND ? dos::ERROR_PATH_NOT_FOUND : rc;
        reading child;
        if (int rc = v.open_child(out, item.ref, child)) return rc;
        out = std::move(child);
    }
    return dos::DOS_OK;
}

inline int list(dos::fat::volume& v, const dos::drive_path& dir, std::vector<dos::dir_entry>& out) {
    out.clear();
    reading where;
    if (int rc = open(v, dir, dir.size(), where)) return rc;
    std::unique_ptr<dos::listing_cursor> cursor;
    if (int rc = v.open_list(where, dos::list_request{}, cursor)) return rc;
    for (;;) {
        dos::dir_entry item;
        const int rc = cursor->next(item);
        if (rc == dos::ERROR_NO_MORE_FILES) return dos::DOS_OK;
        if (rc != dos::DOS_OK) return rc;
        out.push_back(std::move(item));
    }
}

// The entry path names, with its directory held in where.
inline int stat(dos::fat::volume& v, const dos::drive_path& path, dos::dir_entry& out, reading& where) {
    if (int rc = open(v, path, path.size() - 1, where)) return rc;
    return v.find(where, path.back(), false, false, out);
}

inline int stat(dos::fat::volume& v, const dos::drive_path& path, dos::dir_entry& out) {
    reading where;
    return stat(v, path, out, where);
}

// A change is prepared (the image locked for it) before the entry is
// found, as the tools do: an entry listed in an earlier reading of the
// volume is not acted on.
inline int remove_file(dos::fat::volume& v, const dos::drive_path& path) {
    if (int rc = v.prepare_change()) return rc;
    reading where;
    dos::dir_entry item;
    if (int rc = stat(v, path, item, where)) return rc;
    dos::claim_conflict conflict;
    return v.remove_listed_file(where, item.ref, conflict);
}

inline int remove_directory(dos::fat::volume& v, const dos::drive_path& path) {
    if (int rc = v.prepare_change()) return rc;
    reading where;
    dos::dir_entry item;
    if (int rc = stat(v, path, item, where)) return rc == dos::ERROR_FILE_NOT_FOUND ? dos::ERROR_PATH_NOT_FOUND : rc;
    dos::claim_conflict conflict;
    int overwrite_failure = dos::DOS_OK;
    return v.remove_listed_directory(where, item.ref, nullptr, conflict, overwrite_failure);
}

inline int set_attributes(dos::fat::volume& v, const dos::drive_path& path, unsigned attributes) {
    if (int rc = v.prepare_change()) return rc;
    reading where;
    dos::dir_entry item;
    if (int rc = stat(v, path, item, where)) return rc;
    return v.set_listed_attributes(where, item.ref, attributes);
}

}  // namespace fat_paths
