#include "vrem/fat_access.h"

#include "dos/dos.h"
#include "dos/volume_services.h"
#include "dos/base/ascii_case.h"

namespace vrem {

geometry_result load_drive_geometry(char letter, drive_geometry& out) {
    out = drive_geometry{};
    const char upper = dos::upper_ascii(letter);
    if (upper < 'A' || upper > 'Z') return geometry_result::no_letter;
    dos::volume_geometry geometry;
    if (dos::get_volume_geometry(upper - 'A', geometry) != dos::DOS_OK) return geometry_result::no_volume;
    static_cast<dos::volume_geometry&>(out) = geometry;
    out.drive = upper - 'A';
    return geometry_result::loaded;
}

int read_sectors(const drive_geometry& g, void* buffer, std::uint32_t count, std::uint32_t sector) {
    return dos::absolute_read(g.drive, sector, count, buffer);
}

int write_sectors(const drive_geometry& g, const void* buffer, std::uint32_t count, std::uint32_t sector) {
    return dos::absolute_write(g.drive, sector, count, buffer);
}

int write_sectors_unflushed(const drive_geometry& g, const void* buffer, std::uint32_t count,
                            std::uint32_t sector) {
    return dos::absolute_write_unflushed(g.drive, sector, count, buffer);
}

int flush_sectors(const drive_geometry& g) { return dos::flush_sectors(g.drive); }

int cluster_to_sector(const drive_geometry& g, std::uint32_t cluster, std::uint32_t& sector) {
    if (cluster < 2 || cluster > g.max_cluster()) return dos::ERROR_SECTOR_NOT_FOUND;
    // The data area ends within the volume's 32-bit sector count.
    sector = static_cast<std::uint32_t>(g.cluster_sector(cluster));
    return 0;
}

int file_clusters(const dos::listed_dir& dir, const std::string& name, const dos::entry_ref& ref,
                  std::vector<std::uint32_t>& clusters) {
    return dos::get_listed_allocation(dir, name, ref, clusters);
}

int directory_clusters(const dos::listed_dir& dir, std::vector<std::uint32_t>& clusters, bool& fixed_root) {
    if (int err = dos::get_directory_allocation(dir, clusters, fixed_root)) return err;
    // A subdirectory without a cluster is damaged.
    if (!fixed_root && clusters.empty()) return dos::ERROR_READ_FAULT;
    return 0;
}

}  // namespace vrem
