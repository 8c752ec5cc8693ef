#include "vrem/fat_access.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "dos/dos.h"
#include "dos/fat_dir_entry.h"
#include "dos/fat_table.h"
#include "toolkit/ascii_case.h"

namespace vrem {
namespace {

std::array<drive_geometry, GEOMETRY_DRIVES> geometry;

// Two FAT sectors, so that a 12-bit entry straddling a sector boundary is whole.
struct fat_cache_state {
    int drive = -1;
    std::uint32_t first_sector = 0;
    std::vector<unsigned char> buffer;
} fat_cache;

// Per drive, the components of the directory path resolved last, with the
// first cluster of each.
struct path_node {
    std::string name;
    std::uint32_t cluster = 0;
};
std::array<std::vector<path_node>, GEOMETRY_DRIVES> path_cache;

int drive_index(char letter) {
    const int index = toolkit::upper_ascii(letter) - 'A';
    return (index < 0 || index >= GEOMETRY_DRIVES) ? -1 : index;
}

// Checks the letter and fills its record; 0 or the failure code.
int ready(char letter, int& index) {
    index = drive_index(letter);
    if (index < 0) return 2;
    if (!geometry[index].valid) return load_drive_geometry(letter);
    return 0;
}

int transfer(char letter, void* buffer, std::uint32_t count, std::uint32_t sector, bool writing) {
    int index = 0;
    if (int err = ready(letter, index)) return err;
    // A volume up to 1FFFE00h bytes of clusters is addressed with 16-bit
    // sector numbers, a larger one with the 32-bit packet form. The FATs and
    // the root directory come on top of the clusters, so a volume below that
    // size can still have sectors beyond 65535 (65524 clusters of one sector):
    // those go in the packet form too instead of being cut to another sector.
    const bool packet = geometry[index].large_volume || sector > 0xFFFFu;
    const std::uint32_t first = packet ? sector : (sector & 0xFFFFu);
    const int result = writing ? dos::absolute_write(index, first, count, buffer)
                               : dos::absolute_read(index, first, count, buffer);
    return result;
}

bool same_name(const std::string& a, const std::string& b) {
    return toolkit::upper_ascii(a) == toolkit::upper_ascii(b);
}

enum class block_result { found, not_here, ended };

// Looks for the subdirectory entry named name11 in one block of a directory
// (its first cluster as the FAT type stores it).
block_result search_block(const std::vector<unsigned char>& block, const std::uint8_t* name11,
                          dos::fat::fat_type type, std::uint32_t& cluster) {
    for (std::size_t at = 0; at + dos::fat::ENTRY_SIZE <= block.size(); at += dos::fat::ENTRY_SIZE) {
        const unsigned char* entry = block.data() + at;
        if (dos::fat::ends_directory(entry)) return block_result::ended;
        if (dos::fat::is_deleted(entry)) continue;
        // Only a directory entry can name a directory; volume labels and long
        // name pieces never do.
        if (!dos::fat::is_directory(entry) || (entry[dos::fat::OFF_ATTR] & dos::ATTR_VOLUME) != 0) continue;
        if (!dos::fat::name_matches(entry, name11)) continue;
        cluster = dos::fat::first_cluster(entry, type);
        return block_result::found;
    }
    return block_result::not_here;
}

// The first cluster of component in the directory starting at cluster
// (0: the root, which on FAT32 is a chain from the root cluster); 0 when it
// is not found.
std::uint32_t search_component(char letter, int index, std::uint32_t dir_cluster, const std::string& component) {
    std::uint8_t name11[11];
    if (!dos::fat::make_name11(component, name11, false)) return 0;
    const drive_geometry& g = geometry[index];
    std::uint32_t found = 0;
    if (dir_cluster == 0 && g.fat32()) dir_cluster = g.root_cluster;
    if (dir_cluster == 0) {
        std::vector<unsigned char> block(g.bytes_per_sector);
        for (std::uint32_t s = 0; s < g.root_sectors; ++s) {
            if (read_sectors(letter, block.data(), 1, g.root_start + s) != 0) return 0;
            const block_result r = search_block(block, name11, g.type(), found);
            if (r == block_result::found) return found;
            if (r == block_result::ended) return 0;
        }
        return 0;
    }
    std::vector<unsigned char> block(g.cluster_bytes());
    std::uint32_t cluster = dir_cluster;
    // A chain longer than the volume has clusters loops: stop there.
    for (std::uint64_t steps = 0; steps <= g.total_clusters; ++steps) {
        std::uint32_t sector = 0;
        if (cluster_to_sector(letter, cluster, sector) != 0) return 0;
        if (read_sectors(letter, block.data(), g.sectors_per_cluster, sector) != 0) return 0;
        const block_result r = search_block(block, name11, g.type(), found);
        if (r == block_result::found) return found;
        if (r == block_result::ended) return 0;
        std::uint32_t next = 0;
        if (next_cluster(letter, cluster, next) != FAT_NEXT || next < 2) return 0;
        cluster = next;
    }
    return 0;
}

}  // namespace

const drive_geometry* geometry_of(char letter) {
    int index = 0;
    if (ready(letter, index) != 0) return nullptr;
    return &geometry[index];
}

int load_drive_geometry(char letter) {
    const int index = drive_index(letter);
    if (index < 0) return 2;
    dos::disk_free free_space;
    if (dos::get_disk_free_space(index + 1, free_space) != dos::DOS_OK) return 1;
    if (free_space.bytes_per_sector < 32 || free_space.sectors_per_cluster == 0) return 1;
    drive_geometry& g = geometry[index];
    g = drive_geometry{};
    // The sector calls below use this record, so it is marked valid before
    // the boot sector is read; any failure clears it again.
    g.bytes_per_sector = free_space.bytes_per_sector;
    g.sectors_per_cluster = free_space.sectors_per_cluster;
    g.valid = true;
    // The boot sector is read into a buffer of the volume's sector size, so
    // that large sectors fit, and of at least the bytes the format decodes.
    std::vector<unsigned char> boot(std::max<std::size_t>(g.bytes_per_sector, dos::fat::BOOT_SECTOR_BYTES));
    if (int err = read_sectors(letter, boot.data(), 1, 0)) {
        g = drive_geometry{};
        return err;
    }
    dos::fat::layout layout;
    std::string why;
    // The boot sector must describe the volume the free-space figures
    // describe: sector and cluster sizes and the cluster count.
    if (!dos::fat::parse_boot_sector(boot.data(), layout, why) ||
        layout.bytes_per_sector != free_space.bytes_per_sector ||
        layout.sectors_per_cluster != free_space.sectors_per_cluster ||
        layout.cluster_count != free_space.total_clusters) {
        g = drive_geometry{};
        return 1;
    }
    static_cast<dos::fat::layout&>(g) = layout;
    g.fat_start = layout.fat_start(layout.read_fat());
    g.total_clusters = free_space.total_clusters;
    // The product is taken in 64 bits: a volume of 2 GB or more with large
    // sectors would wrap a 32-bit product and be addressed in the wrong form.
    const std::uint64_t volume_bytes =
        free_space.total_clusters * free_space.sectors_per_cluster * free_space.bytes_per_sector;
    g.large_volume = volume_bytes > 0x1FFFE00u;
    g.valid = true;
    return 0;
}

int read_sectors(char letter, void* buffer, std::uint32_t count, std::uint32_t sector) {
    return transfer(letter, buffer, count, sector, false);
}

int write_sectors(char letter, const void* buffer, std::uint32_t count, std::uint32_t sector) {
    return transfer(letter, const_cast<void*>(buffer), count, sector, true);
}

int cluster_to_sector(char letter, std::uint32_t cluster, std::uint32_t& sector) {
    int index = 0;
    if (int err = ready(letter, index)) return err;
    sector = static_cast<std::uint32_t>(geometry[index].cluster_sector(cluster));
    return 0;
}

int next_cluster(char letter, std::uint32_t cluster, std::uint32_t& value) {
    if (cluster < 2) return FAT_ERROR;
    int index = 0;
    if (ready(letter, index) != 0) return FAT_ERROR;
    const drive_geometry& g = geometry[index];
    const dos::fat::fat_accessor& fat = dos::fat::accessor_for(g.type());
    const std::uint64_t offset = fat.offset(cluster);
    const std::uint64_t sector = g.fat_start + offset / g.bytes_per_sector;
    const std::size_t place = static_cast<std::size_t>(offset % g.bytes_per_sector);
    // A cluster past the end of the volume, or an entry beyond the first FAT,
    // belongs to no cluster of the volume.
    if (cluster > g.max_cluster() ||
        offset + fat.entry_span() > static_cast<std::uint64_t>(g.sectors_per_fat) * g.bytes_per_sector)
        return FAT_ERROR;
    // Two sectors, so that an entry straddling a sector boundary is whole.
    if (fat_cache.buffer.size() < 2u * g.bytes_per_sector) fat_cache.buffer.assign(2u * g.bytes_per_sector, 0);
    if (fat_cache.drive != index || fat_cache.first_sector != sector) {
        if (read_sectors(letter, fat_cache.buffer.data(), 2, static_cast<std::uint32_t>(sector)) != 0) {
            fat_cache.drive = -1;
            return FAT_ERROR;
        }
        fat_cache.drive = index;
        fat_cache.first_sector = static_cast<std::uint32_t>(sector);
    }
    value = fat.decode(fat_cache.buffer.data() + place, cluster);
    switch (fat.classify(value)) {
        case dos::fat::cluster_kind::end: return FAT_END;
        case dos::fat::cluster_kind::bad: return FAT_BAD;
        case dos::fat::cluster_kind::reserved: return FAT_RESERVED;
        case dos::fat::cluster_kind::free: return FAT_FREE;
        case dos::fat::cluster_kind::next: break;
    }
    return FAT_NEXT;
}

std::uint32_t find_directory_cluster(const std::string& path) {
    std::string absolute;
    if (dos::full_path(absolute, path) != dos::DOS_OK || absolute.size() < 3) return 0;
    int index = 0;
    if (ready(absolute[0], index) != 0) return 0;
    std::vector<path_node>& chain = path_cache[index];
    std::uint32_t cluster = 0;
    std::size_t depth = 0;
    std::size_t start = 3;  // after "X:\"
    while (start < absolute.size()) {
        std::size_t end = absolute.find('\\', start);
        if (end == std::string::npos) end = absolute.size();
        const std::string component = absolute.substr(start, end - start);
        start = end + 1;
        if (component.empty()) continue;
        if (depth < chain.size() && same_name(chain[depth].name, component)) {
            cluster = chain[depth].cluster;
        } else {
            chain.resize(depth);
            cluster = search_component(absolute[0], index, cluster, component);
            if (cluster < 2) {
                return 0;
            }
            chain.push_back(path_node{component, cluster});
        }
        ++depth;
    }
    // The root: 1 for the fixed root of FAT12/16, the first cluster of the
    // FAT32 root, whose chain is walked like any directory's.
    if (cluster == 0) return geometry[index].fat32() ? geometry[index].root_cluster : 1;
    return cluster;
}

void reset_fat_access() {
    geometry = {};
    fat_cache = fat_cache_state{};
    for (auto& chain : path_cache) chain.clear();
}

}  // namespace vrem
