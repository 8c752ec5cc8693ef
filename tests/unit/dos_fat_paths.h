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
inline dos::error open(dos::fat::volume& v, const dos::drive_path& path, std::size_t count, reading& out) {
    if (dos::error rc = v.open_root(out); rc != dos::error::none) return rc;
    for (std::size_t k = 0; k < count; ++k) {
        dos::dir_entry item;
        if (dos::error rc = v.find(out, path[k], true, false, item); rc != dos::error::none) return rc == dos::error::file_not_found ? dos::error::path_not_found : rc;
        reading child;
        if (dos::error rc = v.open_child(out, item.ref, child); rc != dos::error::none) return rc;
        out = std::move(child);
    }
    return dos::error::none;
}

inline dos::error list(dos::fat::volume& v, const dos::drive_path& dir, std::vector<dos::dir_entry>& out) {
    out.clear();
    reading where;
    if (dos::error rc = open(v, dir, dir.size(), where); rc != dos::error::none) return rc;
    std::unique_ptr<dos::listing_cursor> cursor;
    if (dos::error rc = v.open_list(where, dos::list_request{}, cursor); rc != dos::error::none) return rc;
    for (;;) {
        dos::dir_entry item;
        const dos::error rc = cursor->next(item);
        if (rc == dos::error::no_more_files) return dos::error::none;
        if (rc != dos::error::none) return rc;
        out.push_back(std::move(item));
    }
}

// The entry path names, with its directory held in where.
inline dos::error stat(dos::fat::volume& v, const dos::drive_path& path, dos::dir_entry& out, reading& where) {
    if (dos::error rc = open(v, path, path.size() - 1, where); rc != dos::error::none) return rc;
    return v.find(where, path.back(), false, false, out);
}

inline dos::error stat(dos::fat::volume& v, const dos::drive_path& path, dos::dir_entry& out) {
    reading where;
    return stat(v, path, out, where);
}

// A change is prepared (the image locked for it) before the entry is
// found, as the tools do: an entry listed in an earlier reading of the
// volume is not acted on.
inline dos::error remove_file(dos::fat::volume& v, const dos::drive_path& path) {
    if (dos::error rc = v.prepare_change(); rc != dos::error::none) return rc;
    reading where;
    dos::dir_entry item;
    if (dos::error rc = stat(v, path, item, where); rc != dos::error::none) return rc;
    dos::claim_conflict conflict;
    return v.remove_listed_file(where, item.ref, conflict);
}

inline dos::error remove_directory(dos::fat::volume& v, const dos::drive_path& path) {
    if (dos::error rc = v.prepare_change(); rc != dos::error::none) return rc;
    reading where;
    dos::dir_entry item;
    if (dos::error rc = stat(v, path, item, where); rc != dos::error::none) return rc == dos::error::file_not_found ? dos::error::path_not_found : rc;
    dos::claim_conflict conflict;
    dos::error overwrite_failure = dos::error::none;
    return v.remove_listed_directory(where, item.ref, nullptr, conflict, overwrite_failure);
}

inline dos::error set_attributes(dos::fat::volume& v, const dos::drive_path& path, unsigned attributes) {
    if (dos::error rc = v.prepare_change(); rc != dos::error::none) return rc;
    reading where;
    dos::dir_entry item;
    if (dos::error rc = stat(v, path, item, where); rc != dos::error::none) return rc;
    return v.set_listed_attributes(where, item.ref, attributes);
}

}  // namespace fat_paths
