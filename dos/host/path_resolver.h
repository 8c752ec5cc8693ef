// DOS paths of a host drive, for the files a program writes of its own
// (topicin's help files): each directory on the way is opened from the one
// before it, from the drive's root, without following a link, and its names
// are read through that descriptor, so no step can lead out of the drive
// whatever is swapped in meanwhile. The names of directories reached by
// their host paths (the shell's directory, PATH) are kept in name_cache.h.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

#include "dos/base/drive.h"
#include "dos/base/short_names.h"
#include "dos/host/name_cache.h"
#include "dos/host/unique_fd.h"

namespace dos {

// A directory of the drive, open, with its names as read through it.
struct opened_dir {
    unique_fd fd;  // O_PATH
    std::unique_ptr<name_map> names;
};

// The entry a DOS path names in its opened directory.
struct resolved_entry {
    opened_dir dir;
    std::size_t index = name_map::npos;
    std::string host_name;
    struct stat st {};
};

class path_resolver {
public:
    // root: the drive's root, a real path.
    explicit path_resolver(std::string root) : root_(std::move(root)) {}

    const std::string& root() const { return root_; }
    name_cache& cache() { return cache_; }

    // Opens the directory made of the first count components of path, each
    // a typed name (name_map::find) of a directory in the one before it.
    error open_dir(const drive_path& path, std::size_t count, opened_dir& out);
    // The entry path names (not the root), looked at without following a
    // link.
    error resolve_entry(const drive_path& path, resolved_entry& out);

private:
    std::string root_;
    name_cache cache_;
};

}  // namespace dos
