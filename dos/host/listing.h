// Host directories held: the entries of a directory as DOS shows it, read
// through the directory's own descriptor, and the entries it showed deleted,
// removed, changed or entered through that very directory, never through a
// path that may lead elsewhere now.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dos/base/change_policy.h"
#include "dos/base/drive.h"
#include "dos/host/dir_handle.h"

namespace dos {

// The root of a host drive, held: root is its host directory (a real path,
// the drive's mapping), budget the descriptors the handles of the drive's
// directories hold open between them. With change_policy::rehearse, its
// directories check every delete, removal and attribute change and keep the
// outcome in their listings, and change nothing on the host.
error open_host_root(const std::string& root, const std::shared_ptr<handle_budget>& budget, change_policy policy,
                     std::shared_ptr<drive_listing>& out);

// The space of a host file system in DOS terms, from what statvfs reports:
// block its fragment (or block) size, total and available its counts of
// those. Sectors are 512 bytes where the block is a multiple of 512.
void fill_disk_free(std::uint64_t block, std::uint64_t total, std::uint64_t available, disk_free& out);

}  // namespace dos
