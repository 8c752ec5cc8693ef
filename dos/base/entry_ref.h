// The identity of a listed entry, shared by the drives and the services.
#pragma once

#include <cstdint>

namespace dos {

// Which entry a listing showed, so that the very same entry is found again
// in the directory listed: on a host drive its device and inode, on an
// image drive 0, its first cluster (0 for none) and its place, the slot it
// fills in its directory counted from 1 (two entries of a damaged directory
// may show one name and, empty, both have cluster 0: only the place tells
// them apart).
struct entry_ref {
    std::uint64_t device = 0;
    std::uint64_t node = 0;
    std::uint32_t place = 0;
};

}  // namespace dos
