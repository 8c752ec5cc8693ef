/*
 * Decodes the parameter fields of a boot sector into a boot_sector record, tests them for
 * plausibility, and turns a plausible one into a volume layout. parse_boot_sector derives the root
 * directory size, the region starts, the cluster count and the FAT width from the decoded fields.
 * It rejects a FAT32-shaped, inconsistent or ambiguous volume and puts the reason in why.
 * looks_like_boot_sector runs only the plausibility test and none of the derived checks.
 */
#include "dos/fat_boot_sector.h"

#include "dos/fat_bytes.h"
#include "dos/fat_table.h"

namespace dos::fat {

// Reads fields up to offset 0x23, so s must point at least 36 readable bytes.
boot_sector decode_boot_sector(const std::uint8_t* s) {
    boot_sector b;
    b.bytes_per_sector = le16(s + 0x0B);
    b.sectors_per_cluster = s[0x0D];
    b.reserved_sectors = le16(s + 0x0E);
    b.fat_count = s[0x10];
    b.root_entries = le16(s + 0x11);
    b.total_sectors_16 = le16(s + 0x13);
    b.media = s[0x15];
    b.sectors_per_fat = le16(s + 0x16);
    b.total_sectors_32 = le32(s + 0x20);
    return b;
}

namespace {

// spc & (spc - 1) clears the lowest set bit, so it is zero only for a power of two: 8 & 7 = 0
// passes, 6 & 5 = 4 fails.
bool plausible(const boot_sector& b) {
    const unsigned bps = b.bytes_per_sector;
    const unsigned spc = b.sectors_per_cluster;
    return (bps == 512 || bps == 1024 || bps == 2048 || bps == 4096) && spc != 0 && (spc & (spc - 1)) == 0 &&
           b.reserved_sectors >= 1 && b.fat_count >= 1 && b.fat_count <= 4 &&
           (b.media == 0xF0 || b.media >= 0xF8);
}

}  // namespace

bool looks_like_boot_sector(const std::uint8_t* sector) { return plausible(decode_boot_sector(sector)); }

bool parse_boot_sector(const std::uint8_t* sector, layout& g, std::string& why) {
    const boot_sector b = decode_boot_sector(sector);
    if (!plausible(b)) {
        why = "not a FAT12 or FAT16 volume (no valid boot sector)";
        return false;
    }
    g.bytes_per_sector = b.bytes_per_sector;
    g.sectors_per_cluster = b.sectors_per_cluster;
    g.reserved_sectors = b.reserved_sectors;
    g.fat_count = b.fat_count;
    g.root_entries = b.root_entries;
    // The 16-bit count is zero on a volume too large for it, and the 32-bit field then holds the
    // count.
    g.total_sectors = b.total_sectors_16 != 0 ? b.total_sectors_16 : b.total_sectors_32;
    g.sectors_per_fat = b.sectors_per_fat;
    // A FAT32 boot sector leaves both of these 16-bit fields at zero.
    if (g.sectors_per_fat == 0 || g.root_entries == 0) {
        why = "FAT32 volumes are not supported (FAT12 or FAT16 only)";
        return false;
    }
    if ((g.root_entries * 32u) % g.bytes_per_sector != 0) {
        why = "the root directory does not fill whole sectors";
        return false;
    }
    // For a 1.44 MB floppy (224 entries, 512-byte sectors, 1 reserved, 2 FATs of 9): 7168 / 512 =
    // 14 root sectors, root_start 19, data_start 33.
    g.root_sectors = g.root_entries * 32u / g.bytes_per_sector;
    g.root_start = g.reserved_sectors + g.fat_count * g.sectors_per_fat;
    g.data_start = g.root_start + g.root_sectors;
    if (g.total_sectors <= g.data_start) {
        why = "the boot sector's sector counts are inconsistent (no data area)";
        return false;
    }
    // Trailing sectors too few for a whole cluster are dropped: (2880 - 33) / 1 gives 2847
    // clusters, which is FAT12.
    g.cluster_count = (g.total_sectors - g.data_start) / g.sectors_per_cluster;
    if (g.cluster_count == 0) {
        why = "the volume has no data clusters";
        return false;
    }
    if (g.cluster_count == 4085 || g.cluster_count == 4086) {
        why = "a volume of " + std::to_string(g.cluster_count) +
              " clusters has an ambiguous FAT type and is not supported";
        return false;
    }
    if (g.cluster_count > 65524) {
        why = "too many clusters for FAT16 (" + std::to_string(g.cluster_count) + ")";
        return false;
    }
    g.fat_bits = g.cluster_count >= 4087 ? 16 : 12;
    // For a max_cluster of 2848, the FAT12 table needs 2848 + 1424 + 2 = 4274 bytes, which 9
    // sectors of 512 bytes cover.
    if (accessor_for(g.type()).table_bytes(g.max_cluster()) > std::uint64_t{g.sectors_per_fat} * g.bytes_per_sector) {
        why = "the file allocation table is too small for the volume's clusters";
        return false;
    }
    return true;
}

}  // namespace dos::fat
