/*
 * Reads a disk's partition table into a partition_table. read_partition_table checks the signature
 * of sector 0 and hands a disk with a protective EEh entry to read_gpt. Otherwise read_mbr walks
 * the primary slots and each EBR chain, at a sector size that the block device reports or that
 * probe_mbr_sector_size infers from where a volume's boot sector turns up. read_gpt places the
 * header at 512 or 4096 bytes, checks it and its entry array through read_gpt_at and their CRCs,
 * and falls back to a backup header. Each reader sets the table's kind, sector size, usable range
 * and partitions, which check_extent later tests one partition at a time.
 */
#include "dos/disk/partition_table.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "dos/disk/crc32.h"
#include "dos/base/codes.h"
#include "dos/base/bytes.h"

namespace dos::part {

namespace {

// Two upper-case hex digits of v's low byte and an h, the form used in type names: 6 gives "06h",
// 0xEE gives "EEh".
std::string hex2(unsigned v) {
    const char* digits = "0123456789ABCDEF";
    return std::string{digits[(v >> 4) & 15], digits[v & 15]} + "h";
}

// EBD0A0A2-B9E5-4433-87C0-68B6B72699C7 as stored (the first three groups
// little-endian).
constexpr std::uint8_t BASIC_DATA_GUID[16] = {0xA2, 0xA0, 0xD0, 0xEB, 0xE5, 0xB9, 0x33, 0x44,
                                              0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7};
// C12A7328-F81F-11D2-BA4B-00A0C93EC93B, as stored (the first three fields
// little-endian).
constexpr std::uint8_t EFI_SYSTEM_GUID[16] = {0x28, 0x73, 0x2A, 0xC1, 0x1F, 0xF8, 0xD2, 0x11,
                                              0xBA, 0x4B, 0x00, 0xA0, 0xC9, 0x3E, 0xC9, 0x3B};

// True when n is 0 as well; used for unused GPT entries and for an EBR sector that was never
// written.
bool all_zero(const std::uint8_t* p, std::size_t n) {
    return std::all_of(p, p + n, [](std::uint8_t b) { return b == 0; });
}

// ---------------------------------------------------------------- MBR

// The bytes per sector the file system whose first sector lies at byte
// offset of the disk says it has (see volume_probe), 0 when none is there.
std::uint32_t boot_sector_size_at(disk::sector_device& dev, std::uint64_t offset, volume_probe probe) {
    std::uint8_t s[MBR_SECTOR];
    // Tests the room left as host_size - offset, so offset + 512 is never formed where it could
    // wrap.
    if (offset > dev.host_size() || dev.host_size() - offset < sizeof s || dev.read(offset, s, sizeof s) != error::none)
        return 0;
    // probe sees only the first 512 bytes, even on a disk whose sectors are 4096 bytes.
    return probe(s);
}

// The sector size of an MBR disk in an image file, which does not say it:
// the first partition that holds a FAT volume where 512-byte sectors place
// it, or a volume of 4096-byte sectors where 4096-byte sectors place it,
// tells (primary partitions first, then the first logical one); 512 when
// none does.
std::uint32_t probe_mbr_sector_size(disk::sector_device& dev, const std::uint8_t* mbr, volume_probe probe) {
    // A volume is looked for at first * 512 and, only when none is there, at first * 4096, where
    // its boot sector must also name 4096; first = 2048 checks byte 1048576, then byte 8388608.
    const auto volume_sector_size_at = [&](std::uint64_t first) -> std::uint32_t {
        if (boot_sector_size_at(dev, first * MBR_SECTOR, probe) != 0) return MBR_SECTOR;
        return boot_sector_size_at(dev, first * 4096, probe) == 4096 ? 4096 : 0;
    };
    // The first primary data partition whose place gives a volume decides, so later slots are not
    // read once one has.
    for (int k = 0; k < 4; ++k) {
        const mbr_entry e = decode_mbr_entry(mbr, k);
        // Sector 0 would hand the MBR itself to probe, and an extended partition holds no boot
        // sector at its start.
        if (e.type == 0 || e.first_sector == 0 || is_extended_type(e.type)) continue;
        if (const std::uint32_t size = volume_sector_size_at(e.first_sector); size != 0) return size;
    }
    for (int k = 0; k < 4; ++k) {
        const mbr_entry e = decode_mbr_entry(mbr, k);
        if (e.type == 0 || e.first_sector == 0 || !is_extended_type(e.type)) continue;
        // The first logical partition, found through the extended
        // partition's first record where either sector size puts it.
        for (const std::uint32_t size : {MBR_SECTOR, 4096u}) {
            std::uint8_t s[MBR_SECTOR];
            // The EBR's place under this guess; the logical entry's start is relative to it, so
            // the sum below counts in the same guessed size.
            const std::uint64_t at = std::uint64_t{e.first_sector} * size;
            if (at > dev.host_size() || dev.host_size() - at < sizeof s || dev.read(at, s, sizeof s) != error::none ||
                !has_mbr_signature(s))
                continue;
            const mbr_entry data = decode_mbr_entry(s, 0);
            if (data.type == 0 || data.first_sector == 0) continue;
            // Accepted only when the volume agrees with the guess: while guessing 4096, a volume
            // at the 512-byte place gives 512, which does not match.
            if (volume_sector_size_at(std::uint64_t{e.first_sector} + data.first_sector) == size) return size;
        }
    }
    // No volume that probe knows, or nothing readable: the table is read as 512-byte sectors.
    return MBR_SECTOR;
}

// Partitions of an MBR disk of sector_size bytes a sector; the MBR and every
// EBR fill the first 512 bytes of their sector.
table_status read_mbr(disk::sector_device& dev, const std::uint8_t* mbr, std::uint32_t sector_size,
                      partition_table& t, std::string& why) {
    t.kind = table_kind::mbr;
    t.sector_size = sector_size;
    // An MBR reserves only sector 0, and its end is left unbounded, so a partition's end is
    // bounded by the image size alone.
    t.first_usable = 1;
    t.last_usable = UINT64_MAX;
    // Logical partitions are gathered apart and appended after all primaries, which keeps the list
    // in number order even when the extended partition sits in an early slot.
    std::vector<partition> logical;
    int next_logical = 5;
    for (int k = 0; k < 4; ++k) {
        const mbr_entry e = decode_mbr_entry(mbr, k);
        if (e.type == 0) continue;
        partition p;
        p.number = k + 1;
        p.first_sector = e.first_sector;
        p.sector_count = e.sector_count;
        // The extended partition is listed too, flagged as container, so overlap checks can leave
        // it out.
        p.container = is_extended_type(e.type);
        p.fat_type = is_fat_type(e.type);
        p.efi_system = e.type == EFI_SYSTEM_TYPE;
        p.type = "type " + hex2(e.type);
        t.partitions.push_back(p);
        if (!p.container) continue;

        // The chain: each EBR's first entry is a logical partition relative
        // to that EBR, its second entry the next EBR relative to the
        // extended partition's start.
        const std::uint64_t base = e.first_sector;
        std::uint64_t ebr = base;
        // Holds every EBR sector visited, so a link back to one of them ends the walk as damaged
        // instead of repeating forever.
        std::set<std::uint64_t> seen;
        for (int links = 0;; ++links) {
            // Bounds the walk even when every link is new.
            if (links >= MAX_EBR_LINKS) {
                why = "its extended partition's chain of boot records is longer than " +
                      std::to_string(MAX_EBR_LINKS) + " links (damaged table)";
                return table_status::damaged;
            }
            if (!seen.insert(ebr).second) {
                why = "its extended partition's chain of boot records loops (damaged table)";
                return table_status::damaged;
            }
            // Compared in sectors, so the read offset below stays inside the file; a 1 MiB image
            // of 512-byte sectors holds sectors 0-2047, so an EBR at 2048 leaves it.
            if (ebr >= dev.host_size() / sector_size) {
                why = "its extended partition's chain of boot records leaves the image (damaged table)";
                return table_status::damaged;
            }
            // Only the first 512 bytes are read, even at 4096-byte sectors, since the record fills
            // just those.
            std::uint8_t s[MBR_SECTOR];
            if (dev.read(ebr * sector_size, s, sizeof s) != error::none) {
                why = "cannot read the extended boot record at sector " + std::to_string(ebr);
                return table_status::unreadable;
            }
            // An extended partition whose first record was never written
            // holds no logical partition.
            if (links == 0 && all_zero(s, sizeof s)) break;
            if (!has_mbr_signature(s)) {
                why = "the extended boot record at sector " + std::to_string(ebr) +
                      " has no signature (damaged table)";
                return table_status::damaged;
            }
            const mbr_entry data = decode_mbr_entry(s, 0);
            // An entry with no type, no sectors or an extended type adds nothing, but the chain
            // still goes on through entry 1.
            if (data.type != 0 && data.sector_count != 0 && !is_extended_type(data.type)) {
                partition q;
                // Numbers run on from 5 across every extended partition and count only EBRs that
                // hold a partition.
                q.number = next_logical++;
                // An EBR at sector 4096 whose entry says 63 puts the partition at 4159.
                q.first_sector = ebr + data.first_sector;
                q.sector_count = data.sector_count;
                q.fat_type = is_fat_type(data.type);
                q.efi_system = data.type == EFI_SYSTEM_TYPE;
                q.type = "type " + hex2(data.type);
                logical.push_back(q);
            }
            const mbr_entry link = decode_mbr_entry(s, 1);
            // The chain ends at the first EBR whose second entry is no extended link.
            if (link.type == 0 || link.sector_count == 0 || !is_extended_type(link.type)) break;
            // Base 2048 and link 10240 give the next EBR at 12288.
            ebr = base + link.first_sector;
        }
    }
    t.partitions.insert(t.partitions.end(), logical.begin(), logical.end());
    return table_status::ok;
}

// ---------------------------------------------------------------- GPT

struct gpt_found {
    // The header whose checks passed; entries holds the entry_count * entry_size bytes read from
    // its entries_lba.
    gpt_header header;
    std::vector<std::uint8_t> entries;
};

// One shared pointer, so read_gpt can tell this least telling reason apart when it picks which
// backup failure to report.
constexpr const char* OUTSIDE = "it lies outside the image";

// Reads and checks the GPT header at lba (sectors of sector_size) and its
// entry array. why says what is wrong when it returns false.
bool read_gpt_at(disk::sector_device& dev, std::uint32_t sector_size, std::uint64_t lba, gpt_found& out,
                 std::string& why, bool& unreadable) {
    // Separates a failed read from bad content, so the caller reports unreadable rather than
    // damaged.
    unreadable = false;
    const std::uint64_t disk_sectors = dev.host_size() / sector_size;
    // Sector 0 holds the MBR, so no header can lie there.
    if (lba == 0 || lba >= disk_sectors) {
        why = OUTSIDE;
        return false;
    }
    // A whole sector is read, as the header's size field may be anything up to the sector size.
    std::vector<std::uint8_t> s(sector_size);
    if (dev.read(lba * sector_size, s.data(), s.size()) != error::none) {
        why = "it cannot be read";
        unreadable = true;
        return false;
    }
    if (!has_gpt_signature(s.data())) {
        why = "it has no signature";
        return false;
    }
    const gpt_header h = decode_gpt_header(s.data());
    // Keeps the CRC below to bytes that were read: at least the defined fields, at most the
    // sector.
    if (h.header_size < GPT_HEADER_MIN || h.header_size > sector_size) {
        why = "its size field is wrong";
        return false;
    }
    // The CRC is taken with its own field zeroed, as it was when written; s is a local copy.
    std::memset(s.data() + 0x10, 0, 4);
    if (crc32(s.data(), h.header_size) != h.header_crc) {
        why = "its checksum is wrong";
        return false;
    }
    // A header copied to another sector, or one at the last sector that names a different one, is
    // refused.
    if (h.my_lba != lba) {
        why = "it names another sector as its own";
        return false;
    }
    // At least 128 bytes an entry and a multiple of 8; the product is formed in 64 bits so it
    // cannot wrap, and MAX_GPT_ARRAY_BYTES bounds the buffer allocated below.
    if (h.entry_size < 128 || h.entry_size % 8 != 0 || h.entry_count == 0 ||
        std::uint64_t{h.entry_count} * h.entry_size > MAX_GPT_ARRAY_BYTES) {
        why = "its entry array has an impossible size";
        return false;
    }
    // Once last_usable lies inside the image, first_usable <= last_usable keeps the start there
    // too.
    if (h.first_usable > h.last_usable || h.last_usable >= disk_sectors) {
        why = "its usable area lies outside the image";
        return false;
    }
    const std::uint64_t bytes = std::uint64_t{h.entry_count} * h.entry_size;
    // entries_lba < disk_sectors keeps the subtraction from wrapping; the byte bound is the room
    // from entries_lba to the image's end.
    if (h.entries_lba == 0 || h.entries_lba >= disk_sectors || bytes > (disk_sectors - h.entries_lba) * sector_size) {
        why = "its entry array lies outside the image";
        return false;
    }
    // A failing attempt may leave these bytes here; out.header is set only on success, and a later
    // success assigns entries again.
    out.entries.assign(bytes, 0);
    if (dev.read(h.entries_lba * sector_size, out.entries.data(), out.entries.size()) != error::none) {
        why = "its entry array cannot be read";
        unreadable = true;
        return false;
    }
    if (crc32(out.entries.data(), out.entries.size()) != h.entries_crc) {
        why = "its entry array's checksum is wrong";
        return false;
    }
    out.header = h;
    return true;
}

table_status read_gpt(disk::sector_device& dev, partition_table& t, std::string& why) {
    t.kind = table_kind::gpt;
    // The header lies in sector 1: at byte 512 for 512-byte sectors, at
    // byte 4096 for 4096-byte sectors.
    std::uint32_t sector_size = 0;
    // Only the eight signature bytes decide here, trying the 512-byte place first.
    for (const std::uint32_t size : {512u, 4096u}) {
        std::uint8_t sig[8];
        if (dev.host_size() >= 2ull * size && dev.read(size, sig, sizeof sig) == error::none &&
            std::memcmp(sig, "EFI PART", 8) == 0) {
            sector_size = size;
            break;
        }
    }
    gpt_found found;
    // Stays the reason when no signature was found at either place, since the primary is then
    // never read.
    std::string primary_why = "it has no signature";
    bool unreadable = false;
    bool ok = false;
    // Where the backup header may lie: the primary's alternate LBA field
    // (even when the primary fails its checksum: the backup is checked on
    // its own), then the image's last sector.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> backups;
    if (sector_size != 0) {
        ok = read_gpt_at(dev, sector_size, 1, found, primary_why, unreadable);
        if (!ok) {
            // The raw header is decoded once more, unchecked, only for alternate_lba; read_gpt_at
            // refuses that LBA if it is 0 or past the end.
            std::vector<std::uint8_t> s(sector_size);
            if (dev.read(sector_size, s.data(), s.size()) == error::none)
                backups.emplace_back(sector_size, decode_gpt_header(s.data()).alternate_lba);
            // The last sector is tried as well, in case alternate_lba is wrong.
            backups.emplace_back(sector_size, dev.host_size() / sector_size - 1);
        }
    } else {
        // With no signature at either place, only a backup at the last sector under either size
        // can give the table.
        for (const std::uint32_t size : {512u, 4096u})
            if (dev.host_size() >= 2ull * size) backups.emplace_back(size, dev.host_size() / size - 1);
    }
    std::string backup_why;
    // Tried in order; the first that passes fixes the sector size and marks backup_used.
    for (const auto& [size, lba] : backups) {
        if (ok) break;
        bool bad_read = false;
        std::string this_why;
        if (read_gpt_at(dev, size, lba, found, this_why, bad_read)) {
            ok = true;
            sector_size = size;
            t.backup_used = true;
        } else if (backup_why.empty() || backup_why == OUTSIDE) {
            // The most telling reason: one about a header that is there.
            backup_why = this_why;
        }
        // Any failed read turns the whole failure into unreadable rather than damaged.
        unreadable = unreadable || bad_read;
    }
    if (backup_why.empty()) backup_why = "there is none";
    if (!ok) {
        why = "its GPT is damaged: the primary header: " + primary_why + "; the backup header: " + backup_why;
        return unreadable ? table_status::unreadable : table_status::damaged;
    }
    const gpt_header& h = found.header;
    t.sector_size = sector_size;
    t.first_usable = h.first_usable;
    t.last_usable = h.last_usable;
    // Unused slots are skipped but still counted, so the fourth slot is partition 4 even when the
    // third is empty.
    for (std::uint32_t i = 0; i < h.entry_count; ++i) {
        const gpt_entry e = decode_gpt_entry(found.entries.data() + std::size_t{i} * h.entry_size);
        if (all_zero(e.type_guid, sizeof e.type_guid)) continue;
        partition p;
        p.number = static_cast<int>(i) + 1;  // at most MAX_GPT_ARRAY_BYTES / 128 entries
        p.first_sector = e.first_lba;
        // An entry whose end lies before its start has no sectors; the
        // extent check refuses it.
        p.sector_count = e.last_lba >= e.first_lba ? e.last_lba - e.first_lba + 1 : 0;
        // Marked FAT by its type GUID alone.
        p.fat_type = is_basic_data(e);
        p.efi_system = is_efi_system(e);
        p.type = "type GUID " + guid_text(e.type_guid);
        t.partitions.push_back(p);
    }
    return table_status::ok;
}

}  // namespace

mbr_entry decode_mbr_entry(const std::uint8_t* sector, int k) {
    // Entry k starts at 446 + 16k: 446, 462, 478 and 494 for k = 0-3, each ending before the
    // signature at 510.
    const std::uint8_t* p = sector + 446 + 16 * k;
    mbr_entry e;
    e.status = p[0];
    e.type = p[4];
    e.first_sector = le32(p + 8);
    e.sector_count = le32(p + 12);
    return e;
}

bool has_mbr_signature(const std::uint8_t* sector) { return sector[510] == 0x55 && sector[511] == 0xAA; }

bool is_extended_type(std::uint8_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

bool is_fat_type(std::uint8_t type) {
    return type == 0x01 || type == 0x04 || type == 0x06 || type == 0x0E || type == 0x0B || type == 0x0C;
}

// Reads only the fixed fields; bytes 38h-47h are not decoded.
gpt_header decode_gpt_header(const std::uint8_t* s) {
    gpt_header h;
    std::memcpy(h.signature, s, 8);
    h.revision = le32(s + 0x08);
    h.header_size = le32(s + 0x0C);
    h.header_crc = le32(s + 0x10);
    h.my_lba = le64(s + 0x18);
    h.alternate_lba = le64(s + 0x20);
    h.first_usable = le64(s + 0x28);
    h.last_usable = le64(s + 0x30);
    h.entries_lba = le64(s + 0x48);
    h.entry_count = le32(s + 0x50);
    h.entry_size = le32(s + 0x54);
    h.entries_crc = le32(s + 0x58);
    return h;
}

bool has_gpt_signature(const std::uint8_t* sector) { return std::memcmp(sector, "EFI PART", 8) == 0; }

gpt_entry decode_gpt_entry(const std::uint8_t* b) {
    gpt_entry e;
    std::memcpy(e.type_guid, b, 16);
    std::memcpy(e.guid, b + 0x10, 16);
    e.first_lba = le64(b + 0x20);
    e.last_lba = le64(b + 0x28);
    e.attributes = le64(b + 0x30);
    return e;
}

std::string guid_text(const std::uint8_t* g) {
    const char* digits = "0123456789ABCDEF";
    // Bytes in the order they are written: the first three groups reversed.
    static constexpr int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    std::string out;
    for (int i = 0; i < 16; ++i) {
        // Hyphens before output bytes 4, 6, 8 and 10 give the 8-4-4-4-12 groups.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += digits[g[order[i]] >> 4];
        out += digits[g[order[i]] & 15];
    }
    return out;
}

bool is_basic_data(const gpt_entry& e) { return std::memcmp(e.type_guid, BASIC_DATA_GUID, 16) == 0; }
bool is_efi_system(const gpt_entry& e) { return std::memcmp(e.type_guid, EFI_SYSTEM_GUID, 16) == 0; }

// Searches by number, not index, as logical and GPT numbering leave gaps; the pointer refers into
// partitions and lasts only while that vector is unchanged.
const partition* partition_table::find(int number) const {
    for (const auto& p : partitions)
        if (p.number == number) return &p;
    return nullptr;
}

table_status read_partition_table(disk::sector_device& dev, std::uint32_t device_sector_size, volume_probe probe,
                                  partition_table& out,
                                  std::string& why) {
    // Reset first, so nothing from an earlier table survives, even on failure.
    out = partition_table{};
    if (dev.host_size() < MBR_SECTOR) {
        why = "too small to hold a partition table";
        return table_status::none;
    }
    std::uint8_t mbr[MBR_SECTOR];
    if (dev.read(0, mbr, sizeof mbr) != error::none) {
        why = "cannot read its first sector";
        return table_status::unreadable;
    }
    if (!has_mbr_signature(mbr)) {
        why = "no partition table";
        return table_status::none;
    }
    for (int k = 0; k < 4; ++k)
        if (decode_mbr_entry(mbr, k).type == GPT_PROTECTIVE_TYPE) return read_gpt(dev, out, why);
    // A reported size of at least 512 is taken as it is; 0, for an image file, leads to probing.
    const std::uint32_t sector_size = device_sector_size >= MBR_SECTOR ? device_sector_size
                                                                         : probe_mbr_sector_size(dev, mbr, probe);
    return read_mbr(dev, mbr, sector_size, out, why);
}

std::uint32_t block_device_sector_size(const std::string& host_path) {
    struct stat st {};
    if (::stat(host_path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return 0;
    // Opened read-only just for the ioctl and closed again; a regular file, a missing path or a
    // failed open gives 0.
    const int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    int size = 0;
    const bool told = ::ioctl(fd, BLKSSZGET, &size) == 0;
    ::close(fd);
    // A power of two from 512 to 64 KiB, or nothing known.
    if (!told || size < 512 || size > 65536 || (size & (size - 1)) != 0) return 0;
    return static_cast<std::uint32_t>(size);
}

bool check_extent(const partition_table& t, const partition& p, std::uint64_t disk_bytes, std::string& why) {
    const std::string name = "partition " + std::to_string(p.number);
    // Checked first, so last below cannot underflow.
    if (p.sector_count == 0) {
        why = name + " is empty";
        return false;
    }
    const std::uint64_t disk_sectors = disk_bytes / t.sector_size;
    // Written as a subtraction so first_sector + sector_count is never formed where it could wrap;
    // in 2048 sectors, 16 sectors from 2040 fail, since only 8 remain.
    if (p.first_sector >= disk_sectors || p.sector_count > disk_sectors - p.first_sector) {
        why = name + " lies outside the image (it ends at sector " +
              (p.first_sector > UINT64_MAX - p.sector_count ? std::string("beyond 2^64")
                                                            : std::to_string(p.first_sector + p.sector_count)) +
              ", the image has " + std::to_string(disk_sectors) + " sectors of " + std::to_string(t.sector_size) +
              " bytes)";
        return false;
    }
    // Cannot wrap now that the extent fits inside the image.
    const std::uint64_t last = p.first_sector + p.sector_count - 1;
    // For an MBR only sector 0 is reserved, as first_usable is 1 and last_usable is UINT64_MAX.
    if (p.first_sector < t.first_usable || last > t.last_usable) {
        why = name + " overlaps the partition table";
        return false;
    }
    for (const auto& q : t.partitions) {
        // Extended partitions overlap their logical ones by design, so they take no part, and
        // empty ones cover nothing.
        if (q.number == p.number || q.container || p.container || q.sector_count == 0) continue;
        // q is not yet checked against the image, so its end is capped at UINT64_MAX instead of
        // wrapping.
        const std::uint64_t q_last = q.first_sector + std::min(q.sector_count - 1, UINT64_MAX - q.first_sector);
        // Inclusive ranges overlap when each starts no later than the other ends: 100-199 and
        // 199-300 overlap, 100-199 and 200-300 do not.
        if (p.first_sector <= q_last && q.first_sector <= last) {
            why = name + " overlaps partition " + std::to_string(q.number);
            return false;
        }
    }
    return true;
}

}  // namespace dos::part
