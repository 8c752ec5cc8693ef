// The shape of a drive's volume below its file system, as a program that
// overwrites sectors in place needs it: sector and cluster sizes, where the
// fixed root directory and the data area lie, and how many clusters there
// are. Image drives give it (see drive_volume in drive.h); host drives have
// no volume.
#pragma once

#include <cstdint>

namespace dos {

struct volume_geometry {
    std::uint32_t bytes_per_sector = 0;
    std::uint32_t sectors_per_cluster = 0;
    std::uint32_t root_start = 0;     // first sector of the fixed root directory (FAT12/16)
    std::uint32_t root_sectors = 0;   // 0 when the root is a chain of clusters (FAT32)
    std::uint32_t data_start = 0;     // first sector of cluster 2
    std::uint32_t cluster_count = 0;  // clusters 2 .. cluster_count + 1
    unsigned fat_bits = 0;            // 12, 16 or 32

    std::uint32_t max_cluster() const { return cluster_count + 1; }
    std::uint32_t cluster_bytes() const { return sectors_per_cluster * bytes_per_sector; }
    // First sector of a cluster (2 .. max_cluster()).
    std::uint64_t cluster_sector(std::uint32_t cluster) const {
        return data_start + std::uint64_t{cluster - 2} * sectors_per_cluster;
    }
};

}  // namespace dos
