// The identity of a listed entry, shared by the drives and the services.
#pragma once

#include <cstdint>

namespace dos {

// Which entry a listing showed, so that every action on it reaches the very
// entry listed, never another that took its name:
//  - device and node: what it designates (host: device and inode; image: 0
//    and its first cluster, 0 for none). Two entries of the same device and
//    node are the same directory.
//  - place: where the listing holds it, counted from 1 (host: its name among
//    the names the listing read; image: the slot it fills in its directory).
//    Two entries of a damaged directory may show one name and, empty, both
//    have cluster 0: only the place tells them apart.
//  - listing: which reading of its directory gave it; an entry of an older
//    reading is no longer known by its place.
struct entry_ref {
    std::uint64_t device = 0;
    std::uint64_t node = 0;
    std::uint32_t place = 0;
    std::uint32_t listing = 0;
};

}  // namespace dos
