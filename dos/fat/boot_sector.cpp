/*
 * Reads the BIOS parameter block from a raw sector into a boot_sector, screens it cheaply, then
 * derives and checks a layout: where the FATs, root directory and data area start, how many
 * clusters there are, the FAT width, and for FAT32 the root cluster, FSInfo and backup sectors and
 * the FAT copy in use. parse_boot_sector runs the checks in a fixed order, and parse_fat32_fields
 * relies on reserved_sectors, fat_count and cluster_count having been set before it.
 * looks_like_boot_sector uses only the screen, while boot_sector_size runs the full parse and
 * keeps only the sector size.
 */
#include "dos/fat/boot_sector.h"

#include "dos/base/bytes.h"
#include "dos/fat/fat_table.h"

namespace dos::fat {

// Every field is read little-endian at its fixed offset, up to 34h, with no check at all. The
// FAT32 fields are decoded even on FAT12/16 sectors, where they hold unrelated bytes.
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
    b.sectors_per_fat_32 = le32(s + 0x24);
    b.extended_flags = le16(s + 0x28);
    b.version = le16(s + 0x2A);
    b.root_cluster = le32(s + 0x2C);
    b.fsinfo_sector = le16(s + 0x30);
    b.backup_boot_sector = le16(s + 0x32);
    return b;
}

namespace {

// spc & (spc - 1) clears the lowest set bit, so it is 0 only for a power of two: 8 & 7 = 0 passes,
// 6 & 5 = 4 fails. At least one reserved sector is required, since the boot sector itself is one.
bool plausible(const boot_sector& b) {
    const unsigned bps = b.bytes_per_sector;
    const unsigned spc = b.sectors_per_cluster;
    return (bps == 512 || bps == 1024 || bps == 2048 || bps == 4096) && spc != 0 && (spc & (spc - 1)) == 0 &&
           b.reserved_sectors >= 1 && b.fat_count >= 1 && b.fat_count <= 4 &&
           (b.media == 0xF0 || b.media >= 0xF8);
}

}  // namespace

// A sector can pass this screen and still fail parse_boot_sector's consistency checks.
bool looks_like_boot_sector(const std::uint8_t* sector) { return plausible(decode_boot_sector(sector)); }

namespace {

// The FAT32 fields of b, checked against the layout derived so far.
bool parse_fat32_fields(const boot_sector& b, layout& g, std::string& why) {
    // Shown as high byte, dot, low byte: 0102h gives "1.2".
    if (b.version != 0) {
        why = "FAT32 version " + std::to_string(b.version >> 8) + "." + std::to_string(b.version & 0xFF) +
              " is not supported";
        return false;
    }
    // The boot sector's own fields say FAT32 (no 16-bit FAT size, no fixed
    // root directory), as the Linux kernel reads them: a small volume made
    // FAT32 (an EFI system partition, say) is FAT32 whatever its cluster count.
    if (b.root_cluster < 2 || b.root_cluster > g.max_cluster()) {
        why = "the root directory's first cluster (" + std::to_string(b.root_cluster) + ") is not on the volume";
        return false;
    }
    // Accepted only within 2 .. max_cluster(), which relies on cluster_count having been set by
    // the caller.
    g.root_cluster = b.root_cluster;
    // 0 and FFFFh mean "none"; anything else lies in the reserved sectors,
    // after the boot sector.
    const auto reserved_or_none = [&](std::uint16_t sector, const char* what, std::uint32_t& out) {
        if (sector == 0 || sector == 0xFFFF) {
            out = 0;
            return true;
        }
        // Sector 0 was already taken as "none", so the accepted values are 1 .. reserved_sectors -
        // 1, for example 1..31 with 32 reserved sectors.
        if (sector >= g.reserved_sectors) {
            why = std::string("the ") + what + " sector (" + std::to_string(sector) + ") is not a reserved sector";
            return false;
        }
        out = sector;
        return true;
    };
    if (!reserved_or_none(b.fsinfo_sector, "FSInfo", g.fsinfo_sector)) return false;
    if (!reserved_or_none(b.backup_boot_sector, "backup boot", g.backup_boot_sector)) return false;
    // When both are 0 they both mean "none", so they are compared only when a backup sector is
    // given.
    if (g.backup_boot_sector != 0 && g.backup_boot_sector == g.fsinfo_sector) {
        why = "the backup boot sector and the FSInfo sector are the same sector";
        return false;
    }
    // Extended flags 0081h give mirrored = false and active FAT 1, which then needs at least two
    // FATs.
    g.mirrored = (b.extended_flags & 0x80) == 0;
    g.active_fat = g.mirrored ? 0 : (b.extended_flags & 0x0F);
    if (g.active_fat >= g.fat_count) {
        why = "the active FAT (" + std::to_string(g.active_fat) + ") does not exist";
        return false;
    }
    return true;
}

}  // namespace

bool parse_boot_sector(const std::uint8_t* sector, layout& g, std::string& why) {
    const boot_sector b = decode_boot_sector(sector);
    if (!plausible(b)) {
        why = "not a FAT12, FAT16 or FAT32 volume (no valid boot sector)";
        return false;
    }
    // Reset first so that FAT32 fields from an earlier parse do not survive into a FAT12/16
    // layout, which keeps mirrored true and active FAT 0.
    g = layout();
    g.bytes_per_sector = b.bytes_per_sector;
    g.sectors_per_cluster = b.sectors_per_cluster;
    g.reserved_sectors = b.reserved_sectors;
    g.fat_count = b.fat_count;
    g.root_entries = b.root_entries;
    // A nonzero 16-bit count wins over the 32-bit one.
    g.total_sectors = b.total_sectors_16 != 0 ? b.total_sectors_16 : b.total_sectors_32;
    // A FAT32 boot sector has no 16-bit FAT size and no fixed root directory.
    const bool fat32_layout = b.sectors_per_fat == 0;
    g.sectors_per_fat = fat32_layout ? b.sectors_per_fat_32 : b.sectors_per_fat;
    // On FAT12/16 the 16-bit size was already nonzero, so only a FAT32 sector with a 32-bit size
    // of 0 reaches this.
    if (g.sectors_per_fat == 0) {
        why = "the boot sector gives the FAT no sectors";
        return false;
    }
    if (fat32_layout != (g.root_entries == 0)) {
        why = fat32_layout ? "a FAT32 boot sector with a fixed root directory"
                           : "a FAT12/FAT16 boot sector without a root directory";
        return false;
    }
    // Entries are 32 bytes each: 512 entries are 16384 bytes, which is 32 sectors of 512 bytes.
    // 100 entries are 3200 bytes, which is refused.
    if ((g.root_entries * 32u) % g.bytes_per_sector != 0) {
        why = "the root directory does not fill whole sectors";
        return false;
    }
    g.root_sectors = g.root_entries * 32u / g.bytes_per_sector;
    // Summed in 64 bits: a damaged FAT size must not wrap around.
    const std::uint64_t root_start = std::uint64_t{g.reserved_sectors} + std::uint64_t{g.fat_count} * g.sectors_per_fat;
    const std::uint64_t data_start = root_start + g.root_sectors;
    // total_sectors is 32-bit, so passing this check keeps data_start below 2^32 and the casts
    // that follow lose nothing.
    if (g.total_sectors <= data_start) {
        why = "the boot sector's sector counts are inconsistent (no data area)";
        return false;
    }
    g.root_start = static_cast<std::uint32_t>(root_start);
    g.data_start = static_cast<std::uint32_t>(data_start);
    // Sectors left over that do not fill a whole cluster are unused. For example, 2880 sectors,
    // data_start 33 and 1 sector per cluster give 2847 clusters, which is FAT12.
    g.cluster_count = (g.total_sectors - g.data_start) / g.sectors_per_cluster;
    if (g.cluster_count == 0) {
        why = "the volume has no data clusters";
        return false;
    }
    if (g.cluster_count > FAT32_MAX_CLUSTERS) {
        why = "too many clusters for FAT32 (" + std::to_string(g.cluster_count) + ")";
        return false;
    }
    if (fat32_layout) {
        g.fat_bits = 32;
        if (!parse_fat32_fields(b, g, why)) return false;
    } else {
        // 4084 clusters give FAT12, 4087 give FAT16, and 4085 and 4086 are refused.
        if (g.cluster_count == 4085 || g.cluster_count == 4086) {
            why = "a volume of " + std::to_string(g.cluster_count) +
                  " clusters has an ambiguous FAT type and is not supported";
            return false;
        }
        if (g.cluster_count >= FAT32_MIN_CLUSTERS) {
            why = "too many clusters for FAT16 (" + std::to_string(g.cluster_count) + ")";
            return false;
        }
        g.fat_bits = g.cluster_count >= 4087 ? 16 : 12;
    }
    // Checked last because it needs fat_bits. The FAT's capacity, sectors_per_fat ×
    // bytes_per_sector in 64 bits, must cover table_bytes for clusters up to max_cluster().
    if (accessor_for(g.type()).table_bytes(g.max_cluster()) > std::uint64_t{g.sectors_per_fat} * g.bytes_per_sector) {
        why = "the file allocation table is too small for the volume's clusters";
        return false;
    }
    return true;
}

// Every failure gives 0, and the reason is dropped.
std::uint32_t boot_sector_size(const std::uint8_t* sector) {
    layout g;
    std::string ignored;
    return parse_boot_sector(sector, g, ignored) ? g.bytes_per_sector : 0;
}

}  // namespace dos::fat
