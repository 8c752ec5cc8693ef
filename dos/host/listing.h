// Listings of host directories: the entries of a directory as DOS shows
// them, and what is kept of a listing so that the entries it showed are
// deleted, removed, changed or entered through the very directory listed.
#pragma once

#include <memory>
#include <vector>

#include "dos/base/drive.h"
#include "dos/host/dir_handle.h"
#include "dos/host/path_resolver.h"

namespace dos {

// The directory dir of the drive listed into out and, when kept is given,
// what is kept of the listing to delete its files by. budget: the
// descriptors the handles of the drive's listings hold open between them.
int list_host_directory(path_resolver& paths, const std::shared_ptr<handle_budget>& budget, const drive_path& dir,
                        std::vector<dir_item>& out, std::shared_ptr<drive_listing>* kept);

// The entry path names, as a listing shows it (the root is a directory with
// an empty name).
int stat_host_entry(path_resolver& paths, const drive_path& path, dir_item& out);

}  // namespace dos
