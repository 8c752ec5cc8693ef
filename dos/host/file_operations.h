// Files of a host drive opened, created and renamed by their DOS paths, for
// a program that writes files of its own (the entries of a listing are
// deleted, removed and changed through their held directory: listing.h).
#pragma once

#include <memory>

#include "dos/base/drive.h"
#include "dos/host/path_resolver.h"

namespace dos {

// A file that is no directory and no link, opened as mode asks; one the
// host makes read-only is refused for writing.
error open_host_file(path_resolver& paths, const drive_path& path, open_mode mode, std::unique_ptr<drive_file>& out);
// Creates a file with the 8.3 name that ends path (its host name in upper
// case), or truncates the file that name designates.
error create_host_file(path_resolver& paths, const drive_path& path, std::unique_ptr<drive_file>& out);
// Renames from to to in one step, replacing a file to designates; the
// directories changed are pushed to the disk before it returns.
error rename_host_entry(path_resolver& paths, const drive_path& from, const drive_path& to);

}  // namespace dos
