// Host directories held: the entries of a directory as DOS shows it, read
// through the directory's own descriptor, and the entries it showed deleted,
// removed, changed or entered through that very directory, never through a
// path that may lead elsewhere now.
#pragma once

#include <memory>
#include <string>

#include "dos/base/drive.h"
#include "dos/host/dir_handle.h"

namespace dos {

// The root of a host drive, held: root is its host directory (a real path,
// the drive's mapping), budget the descriptors the handles of the drive's
// directories hold open between them.
int open_host_root(const std::string& root, const std::shared_ptr<handle_budget>& budget,
                   std::shared_ptr<drive_listing>& out);

}  // namespace dos
