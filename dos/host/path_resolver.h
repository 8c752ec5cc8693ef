// DOS paths of a host drive resolved to host paths, one component after
// another, through the names of each directory (name_cache.h): every step
// must be a real directory, never a link.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "dos/base/drive.h"
#include "dos/base/short_names.h"
#include "dos/host/name_cache.h"

namespace dos {

// The host entry a DOS path names, as it was when the path was resolved.
struct resolved_entry {
    std::string host_dir;   // the directory holding it
    std::string host_name;
    std::string dos_name;   // its DOS name in that directory
    std::string host_path;
    struct stat st {};
};

class path_resolver {
public:
    // root: the drive's root, a real path.
    explicit path_resolver(std::string root) : root_(std::move(root)) {}

    const std::string& root() const { return root_; }
    name_cache& cache() { return cache_; }

    // The host path of a directory of the drive.
    int resolve_dir(const drive_path& dir, std::string& host_dir);
    // The directory made of the first count components of path, and its
    // names: as resolve_dir finds it, or as it was found last time. Both
    // stay valid until the next call or until the cache lets names go.
    int locate_dir(const drive_path& path, std::size_t count, const std::string*& host_dir, name_map*& names);
    // The entry path names (not the root), looked at without following a
    // link; the mode it has now is noted in its directory's names.
    int resolve_entry(const drive_path& path, resolved_entry& out);
    // Pins the names of the directory located last, once while it stays the
    // one located.
    void pin_located_dir();

private:
    // The directory last located, kept so that the files of one directory,
    // deleted one after another, are each found with one lookup. Valid while
    // drop_count equals the cache's (nothing was let go of it since).
    struct located_dir {
        drive_path dir;
        std::string host_dir;
        name_map* names = nullptr;
        std::uint64_t drop_count = 0;
        bool valid = false;
        bool names_pinned = false;
    };

    std::string root_;
    name_cache cache_;
    located_dir last_located_;
};

}  // namespace dos
