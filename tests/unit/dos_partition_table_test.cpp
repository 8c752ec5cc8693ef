// Partition tables on small disks built here byte by byte: MBR primaries,
// the chain of extended boot records, GPT with its backup, and the refusals
// of damaged tables and of partitions that leave the disk or overlap.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "tests/unit/dos_error_printer.h"
#include "dos/fat/image_drive.h"
#include "dos/disk/crc32.h"
#include "dos/fat/boot_sector.h"
#include "dos/base/drive.h"
#include "dos/disk/partition_table.h"
#include "dos/disk/sector_device.h"
#include "tests/unit/dos_fat_image.h"

using namespace fat_test;
namespace part = dos::part;

namespace {

void put32(std::string& s, std::uint64_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put64(std::string& s, std::uint64_t at, std::uint64_t v) {
    put32(s, at, static_cast<std::uint32_t>(v));
    put32(s, at + 4, static_cast<std::uint32_t>(v >> 32));
}

// Entry k of the MBR or EBR in the 512-byte sector at byte at; signs it.
void mbr_entry(std::string& disk, std::uint64_t at, int k, std::uint8_t type, std::uint32_t first,
               std::uint32_t count) {
    const std::uint64_t e = at + 446 + 16 * k;
    disk[e + 4] = static_cast<char>(type);
    put32(disk, e + 8, first);
    put32(disk, e + 12, count);
    disk[at + 510] = 0x55;
    disk[at + 511] = static_cast<char>(0xAA);
}

std::uint32_t crc_of(const std::string& s, std::uint64_t at, std::uint64_t size) {
    return dos::crc32(reinterpret_cast<const std::uint8_t*>(s.data()) + at, size);
}

const char* const BASIC_DATA = "\xA2\xA0\xD0\xEB\xE5\xB9\x33\x44\x87\xC0\x68\xB6\xB7\x26\x99\xC7";
const char* const LINUX_DATA = "\xAF\x3D\xC6\x0F\x83\x84\x72\x47\x8E\x79\x3D\x69\xD8\x47\x7D\xE4";
const char* const EFI_SYSTEM = "\x28\x73\x2A\xC1\x1F\xF8\xD2\x11\xBA\x4B\x00\xA0\xC9\x3E\xC9\x3B";

struct gpt_part {
    int index;  // in the entry array
    const char* type;
    std::uint64_t first, last;
};

constexpr std::uint32_t GPT_ENTRIES = 128;
constexpr std::uint32_t GPT_ENTRY_SIZE = 128;

// A GPT disk of sectors sectors of ss bytes: protective MBR, primary header
// and array at LBA 1 and 2, backup array and header at the end, as sgdisk
// lays them out.
std::string gpt_disk(std::uint32_t ss, std::uint64_t sectors, std::initializer_list<gpt_part> parts) {
    std::string disk(ss * sectors, '\0');
    mbr_entry(disk, 0, 0, 0xEE, 1, static_cast<std::uint32_t>(std::min<std::uint64_t>(sectors - 1, 0xFFFFFFFF)));
    const std::uint64_t array_sectors = GPT_ENTRIES * GPT_ENTRY_SIZE / ss;
    std::string array(GPT_ENTRIES * GPT_ENTRY_SIZE, '\0');
    for (const auto& p : parts) {
        const std::uint64_t e = std::uint64_t{GPT_ENTRY_SIZE} * p.index;
        std::memcpy(&array[e], p.type, 16);
        array[e + 16] = static_cast<char>(p.index + 1);  // the partition's own GUID
        put64(array, e + 0x20, p.first);
        put64(array, e + 0x28, p.last);
    }
    const std::uint32_t array_crc = crc_of(array, 0, array.size());
    const auto header = [&](std::uint64_t mine, std::uint64_t other, std::uint64_t entries) {
        std::string h(ss, '\0');
        std::memcpy(&h[0], "EFI PART", 8);
        put32(h, 0x08, 0x00010000);
        put32(h, 0x0C, 92);
        put64(h, 0x18, mine);
        put64(h, 0x20, other);
        put64(h, 0x28, 2 + array_sectors);
        put64(h, 0x30, sectors - 2 - array_sectors);
        h[0x38] = 0x42;  // disk GUID
        put64(h, 0x48, entries);
        put32(h, 0x50, GPT_ENTRIES);
        put32(h, 0x54, GPT_ENTRY_SIZE);
        put32(h, 0x58, array_crc);
        put32(h, 0x10, crc_of(h, 0, 92));
        return h;
    };
    const std::uint64_t last = sectors - 1;
    disk.replace(ss * 1, ss, header(1, last, 2));
    disk.replace(ss * 2, array.size(), array);
    disk.replace(ss * (last - array_sectors), array.size(), array);
    disk.replace(ss * last, ss, header(last, 1, last - array_sectors));
    return disk;
}

struct expected_part {
    int number;
    std::uint64_t first, count;
    bool fat;
};

std::unique_ptr<dos::disk::sector_device> open_bytes(const scratch& tmp, const std::string& name,
                                                    const std::string& bytes) {
    write_host(tmp / name, bytes);
    std::string why;
    auto dev = dos::disk::sector_device::open((tmp / name).string(), why);
    EXPECT_TRUE(dev) << why;
    return dev;
}

}  // namespace

TEST(Crc32, MatchesTheStandardCheckValue) {
    const char* text = "123456789";
    EXPECT_EQ(dos::crc32(reinterpret_cast<const std::uint8_t*>(text), 9), 0xCBF43926u);
    EXPECT_EQ(dos::crc32(nullptr, 0), 0u);
}

TEST(PartitionTable, GuidTextIsInItsWrittenOrder) {
    EXPECT_EQ(part::guid_text(reinterpret_cast<const std::uint8_t*>(BASIC_DATA)),
              "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7");
}

TEST(PartitionTable, TablesAreReadAndNumberedAsLinuxNumbersThem) {
    scratch tmp;
    // MBR: a FAT16 primary in slot 1, a Linux one in slot 3 (slot 2 empty).
    std::string primaries(4096 * 512, '\0');
    mbr_entry(primaries, 0, 0, 0x06, 64, 1000);
    mbr_entry(primaries, 0, 2, 0x83, 2000, 500);

    // MBR with an extended partition (sectors 1000-2999) holding two
    // logical ones, FAT16 then FAT32; the second EBR is linked relative to
    // the extended partition's start, the logical ones to their EBR.
    std::string chain(4096 * 512, '\0');
    mbr_entry(chain, 0, 0, 0x0E, 64, 900);
    mbr_entry(chain, 0, 1, 0x0F, 1000, 2000);
    mbr_entry(chain, 1000 * 512, 0, 0x06, 63, 937);
    mbr_entry(chain, 1000 * 512, 1, 0x05, 1000, 1000);
    mbr_entry(chain, 2000 * 512, 0, 0x0C, 2, 998);

    // An extended partition whose first record was never written.
    std::string empty_ext(4096 * 512, '\0');
    mbr_entry(empty_ext, 0, 0, 0x05, 1000, 2000);
    mbr_entry(empty_ext, 0, 3, 0x01, 3000, 100);

    // GPT: two basic-data partitions (entries 0 and 3) and a Linux one.
    const std::string gpt = gpt_disk(512, 8192, {{0, BASIC_DATA, 2048, 4095},
                                                 {1, LINUX_DATA, 4096, 5119},
                                                 {3, BASIC_DATA, 5120, 8000}});
    const std::string gpt4k = gpt_disk(4096, 1024, {{0, BASIC_DATA, 256, 511}, {1, BASIC_DATA, 512, 1000}});

    // Damage: a byte of the primary header, the primary array, the primary
    // signature, and both headers.
    std::string bad_header = gpt;
    bad_header[512 + 0x30] ^= 1;
    std::string bad_array = gpt;
    bad_array[1024 + 0x21] ^= 0x40;
    std::string bad_signature = gpt;
    bad_signature[512] = 'X';
    std::string bad_both = bad_header;
    bad_both[8191 * 512 + 0x30] ^= 1;
    std::string bad_header4k = gpt4k;
    bad_header4k[4096 + 0x18] ^= 1;

    // Chains that never end.
    std::string loop(4096 * 512, '\0');
    mbr_entry(loop, 0, 0, 0x05, 100, 3000);
    mbr_entry(loop, 100 * 512, 0, 0x06, 10, 10);
    mbr_entry(loop, 100 * 512, 1, 0x05, 50, 100);
    mbr_entry(loop, 150 * 512, 0, 0x06, 10, 10);
    mbr_entry(loop, 150 * 512, 1, 0x05, 0, 100);  // back to the first EBR
    std::string endless(4096 * 512, '\0');
    mbr_entry(endless, 0, 0, 0x0F, 100, 3000);
    for (std::uint32_t k = 0; k < 200; ++k) {
        mbr_entry(endless, (100 + 10 * k) * 512, 0, 0x06, 1, 5);
        mbr_entry(endless, (100 + 10 * k) * 512, 1, 0x05, 10 * (k + 1), 10);
    }
    std::string unsigned_ebr = chain;
    unsigned_ebr[2000 * 512 + 510] = 0;
    std::string ebr_outside(4096 * 512, '\0');
    mbr_entry(ebr_outside, 0, 0, 0x05, 1000, 2000);
    mbr_entry(ebr_outside, 1000 * 512, 0, 0x06, 10, 10);
    mbr_entry(ebr_outside, 1000 * 512, 1, 0x05, 90000, 10);

    const std::string noise(4096, 'x');

    struct row {
        const char* name;
        const std::string& bytes;
        part::table_status status;
        part::table_kind kind;
        std::uint32_t sector_size;
        bool backup;
        std::vector<expected_part> parts;
        const char* why;
    };
    using st = part::table_status;
    using tk = part::table_kind;
    const row rows[] = {
        {"mbr primaries", primaries, st::ok, tk::mbr, 512, false, {{1, 64, 1000, true}, {3, 2000, 500, false}}, ""},
        {"extended chain", chain, st::ok, tk::mbr, 512, false,
         {{1, 64, 900, true}, {2, 1000, 2000, false}, {5, 1063, 937, true}, {6, 2002, 998, true}}, ""},
        {"empty extended", empty_ext, st::ok, tk::mbr, 512, false, {{1, 1000, 2000, false}, {4, 3000, 100, true}}, ""},
        {"gpt", gpt, st::ok, tk::gpt, 512, false,
         {{1, 2048, 2048, true}, {2, 4096, 1024, false}, {4, 5120, 2881, true}}, ""},
        {"gpt 4096", gpt4k, st::ok, tk::gpt, 4096, false, {{1, 256, 256, true}, {2, 512, 489, true}}, ""},
        {"damaged header", bad_header, st::ok, tk::gpt, 512, true,
         {{1, 2048, 2048, true}, {2, 4096, 1024, false}, {4, 5120, 2881, true}}, ""},
        {"damaged array", bad_array, st::ok, tk::gpt, 512, true,
         {{1, 2048, 2048, true}, {2, 4096, 1024, false}, {4, 5120, 2881, true}}, ""},
        {"no primary signature", bad_signature, st::ok, tk::gpt, 512, true,
         {{1, 2048, 2048, true}, {2, 4096, 1024, false}, {4, 5120, 2881, true}}, ""},
        {"damaged header 4096", bad_header4k, st::ok, tk::gpt, 4096, true,
         {{1, 256, 256, true}, {2, 512, 489, true}}, ""},
        {"both headers damaged", bad_both, st::damaged, tk::gpt, 0, false, {},
         "its GPT is damaged: the primary header: its checksum is wrong; the backup header: its checksum is wrong"},
        {"looping chain", loop, st::damaged, tk::mbr, 0, false, {}, "chain of boot records loops"},
        {"endless chain", endless, st::damaged, tk::mbr, 0, false, {}, "longer than 128 links"},
        {"unsigned EBR", unsigned_ebr, st::damaged, tk::mbr, 0, false, {},
         "extended boot record at sector 2000 has no signature"},
        {"EBR outside", ebr_outside, st::damaged, tk::mbr, 0, false, {}, "chain of boot records leaves the image"},
        {"no table", noise, st::none, tk::none, 0, false, {}, ""},
    };
    int k = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto dev = open_bytes(tmp, "disk" + std::to_string(k++) + ".img", r.bytes);
        ASSERT_TRUE(dev);
        part::partition_table t;
        std::string why;
        ASSERT_EQ(part::read_partition_table(*dev, 0, dos::fat::boot_sector_size, t, why), r.status) << why;
        if (r.status != st::ok) {
            EXPECT_NE(why.find(r.why), std::string::npos) << why;
            continue;
        }
        EXPECT_EQ(t.kind, r.kind);
        EXPECT_EQ(t.sector_size, r.sector_size);
        EXPECT_EQ(t.backup_used, r.backup);
        ASSERT_EQ(t.partitions.size(), r.parts.size());
        for (std::size_t i = 0; i < r.parts.size(); ++i) {
            EXPECT_EQ(t.partitions[i].number, r.parts[i].number) << i;
            EXPECT_EQ(t.partitions[i].first_sector, r.parts[i].first) << i;
            EXPECT_EQ(t.partitions[i].sector_count, r.parts[i].count) << i;
            EXPECT_EQ(t.partitions[i].fat_type, r.parts[i].fat) << i;
            std::string extent_why;
            if (!t.partitions[i].container) {
                EXPECT_TRUE(part::check_extent(t, t.partitions[i], r.bytes.size(), extent_why)) << extent_why;
            }
        }
    }
}

TEST(PartitionTable, PartitionsOutsideTheDiskOrOverlappingAreRefused) {
    scratch tmp;
    std::string mbr(4096 * 512, '\0');
    mbr_entry(mbr, 0, 0, 0x06, 100, 1000);   // 100-1099
    mbr_entry(mbr, 0, 1, 0x06, 1000, 500);   // overlaps 1
    mbr_entry(mbr, 0, 2, 0x06, 4000, 200);   // ends past the disk (4096 sectors)
    mbr_entry(mbr, 0, 3, 0x05, 2000, 1000);  // extended: its logical one overlaps 3 sectors of nothing else
    mbr_entry(mbr, 2000 * 512, 0, 0x06, 1, 10);
    mbr_entry(mbr, 2000 * 512, 1, 0x05, 100, 10);
    mbr_entry(mbr, 2100 * 512, 0, 0x06, 0xFFFFFFF0, 0xFFFFFFF0);  // far beyond everything
    const std::string gpt = gpt_disk(512, 8192, {{0, BASIC_DATA, 10, 100}, {1, BASIC_DATA, 8100, 9000},
                                                 {2, BASIC_DATA, 3000, 2000}, {3, BASIC_DATA, 7000, 7100}});
    struct row {
        const std::string& bytes;
        int number;
        const char* why;  // "" = usable
    };
    const row rows[] = {
        {mbr, 1, "partition 1 overlaps partition 2"},
        {mbr, 2, "partition 2 overlaps partition 1"},
        {mbr, 3, "partition 3 lies outside the image (it ends at sector 4200, the image has 4096 sectors of 512 bytes)"},
        {mbr, 5, ""},
        {mbr, 6, "partition 6 lies outside the image"},
        {gpt, 1, "partition 1 overlaps the partition table"},
        {gpt, 2, "partition 2 lies outside the image"},
        {gpt, 3, "partition 3 is empty"},
        {gpt, 4, ""},
    };
    int k = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.number);
        auto dev = open_bytes(tmp, "disk" + std::to_string(k++) + ".img", r.bytes);
        ASSERT_TRUE(dev);
        part::partition_table t;
        std::string why;
        ASSERT_EQ(part::read_partition_table(*dev, 0, dos::fat::boot_sector_size, t, why), part::table_status::ok) << why;
        const part::partition* p = t.find(r.number);
        ASSERT_NE(p, nullptr);
        why.clear();
        EXPECT_EQ(part::check_extent(t, *p, r.bytes.size(), why), r.why[0] == '\0') << why;
        EXPECT_NE(why.find(r.why), std::string::npos) << why;
    }
}

// Whole image drives on such disks: the partition a number names, the
// default, and the refusals with their reasons.
TEST(PartitionTable, ImageDrivesPlaceTheNamedOrFirstFatVolume) {
    scratch tmp;
    std::string vol_a, vol_b;
    for (const char* label : {"VOLA", "VOLB"}) {
        const fs::path f = tmp / label;
        ASSERT_EQ(run("mkfs.fat -n " + std::string(label) + " -C '" + f.string() + "' 1440"), 0);
        (label[3] == 'A' ? vol_a : vol_b) = read_host(f);
    }
    const std::uint32_t vs = static_cast<std::uint32_t>(vol_a.size() / 512);  // 2880
    // MBR: a Linux primary, then an extended partition holding a logical
    // partition of type 06h that is not formatted and two FAT12 volumes.
    std::string mbr(2048 * 512 + 4 * (vs + 64) * 512, '\0');
    mbr_entry(mbr, 0, 0, 0x83, 64, 1984);
    mbr_entry(mbr, 0, 1, 0x05, 2048, 3 * (vs + 64));
    std::uint32_t ebr = 2048;
    for (int k = 0; k < 3; ++k) {
        mbr_entry(mbr, ebr * 512ull, 0, 0x06, 64, vs);
        if (k == 1) mbr.replace((ebr + 64) * 512ull, vol_a.size(), vol_a);
        if (k == 2) mbr.replace((ebr + 64) * 512ull, vol_b.size(), vol_b);
        if (k < 2) mbr_entry(mbr, ebr * 512ull, 1, 0x05, ebr + vs + 64 - 2048, vs + 64);
        ebr += vs + 64;
    }
    // GPT: two basic-data partitions, B first.
    std::string gpt = gpt_disk(512, 2048 + 2 * vs + 100, {{0, BASIC_DATA, 2048, 2048 + vs - 1},
                                                          {1, BASIC_DATA, 2048 + vs, 2048 + 2 * vs - 1}});
    gpt.replace(2048 * 512ull, vol_b.size(), vol_b);
    gpt.replace((2048ull + vs) * 512, vol_a.size(), vol_a);
    // 4096-byte sectors: the volume lies at LBA 256, byte 1 MiB.
    std::string gpt4k = gpt_disk(4096, 626, {{0, BASIC_DATA, 256, 256 + vs / 8 - 1}});
    gpt4k.replace(256 * 4096ull, vol_a.size(), vol_a);
    // MBR disks of 4096-byte sectors: the numbers count 4096-byte sectors,
    // each record fills the first 512 bytes of its sector. A primary
    // partition at LBA 256 (byte 1 MiB), and a logical one whose extended
    // partition starts there, its volume one sector further.
    const fs::path vol4k = tmp / "vol4k";
    ASSERT_EQ(run("mkfs.fat -S 4096 -n VOLD -C '" + vol4k.string() + "' 4096"), 0);
    const std::string vol_d = read_host(vol4k);
    const std::uint32_t vs4k = static_cast<std::uint32_t>(vol_d.size() / 4096);
    std::string mbr4k(256 * 4096, '\0');
    mbr_entry(mbr4k, 0, 0, 0x06, 256, vs4k);
    mbr4k += vol_d;
    std::string logical4k((257 + vs4k) * 4096ull, '\0');
    mbr_entry(logical4k, 0, 0, 0x05, 256, vs4k + 1);
    mbr_entry(logical4k, 256 * 4096ull, 0, 0x06, 1, vs4k);
    logical4k.replace(257 * 4096ull, vol_d.size(), vol_d);
    // A disk of 512-byte sectors whose partition holds its volume at LBA
    // 2048, and a volume of 4096-byte sectors also at 2048 x 4096: the one
    // the 512-byte numbers place wins.
    std::string both_places(2048 * 4096ull + vol_d.size(), '\0');
    mbr_entry(both_places, 0, 0, 0x06, 2048, vs);
    both_places.replace(2048 * 512ull, vol_a.size(), vol_a);
    both_places.replace(2048 * 4096ull, vol_d.size(), vol_d);
    std::string gpt_damaged = gpt;
    gpt_damaged[512 + 0x40] ^= 0x10;  // the disk GUID: the header's checksum fails
    // A disk whose one FAT partition (type 0Ch) holds a FAT32 volume.
    const fs::path fat32 = tmp / "fat32.vol";
    ASSERT_EQ(run("mkfs.fat -F 32 -n VOLC -C '" + fat32.string() + "' 40000"), 0);
    const std::string fat32_bytes = read_host(fat32);
    std::string fat32_disk(2048 * 512, '\0');
    mbr_entry(fat32_disk, 0, 0, 0x0C, 2048, static_cast<std::uint32_t>(fat32_bytes.size() / 512));
    fat32_disk += fat32_bytes;
    // Overlapping FAT partitions, and a FAT partition past the disk's end.
    std::string overlap = mbr;
    mbr_entry(overlap, 0, 2, 0x06, 2048 + 64 + vs + 64 + 64, 100);
    // A Windows disk: an EFI system partition after a basic-data partition
    // of another file system (zeros here, NTFS there): the EFI one is used.
    std::string windows = gpt_disk(512, 2048 + 2 * vs + 100, {{0, BASIC_DATA, 2048, 2048 + vs - 1},
                                                              {1, EFI_SYSTEM, 2048 + vs, 2048 + 2 * vs - 1}});
    windows.replace((2048ull + vs) * 512, vol_a.size(), vol_a);
    // A basic-data partition that holds a FAT boot sector of a damaged
    // volume (its size grown, its FAT too small for it): refused, however
    // usable partition 2 is.
    std::string broken_basic = gpt;
    broken_basic.replace(2048 * 512ull, vol_a.size(), vol_a);
    put32(broken_basic, 2048 * 512ull + 0x20, 4 * vs);  // 32-bit total sectors
    broken_basic[2048 * 512ull + 0x13] = 0;              // 16-bit total sectors: take the 32-bit field
    broken_basic[2048 * 512ull + 0x14] = 0;

    struct row {
        const char* name;
        const std::string& bytes;
        int partition;
        const char* label;  // the volume found, or nullptr: refused
        const char* why;
    };
    const row rows[] = {
        // The first FAT partition is the default: one that is not
        // formatted is refused, not passed over for the next.
        {"mbr default", mbr, 0, nullptr, "partition 5 (type 06h): not a FAT12, FAT16 or FAT32 volume"},
        {"mbr logical 6", mbr, 6, "VOLA", ""},
        {"mbr logical 7", mbr, 7, "VOLB", ""},
        {"mbr unformatted logical", mbr, 5, nullptr, "partition 5: not a FAT12, FAT16 or FAT32 volume"},
        {"mbr extended", mbr, 2, nullptr, "partition 2 (type 05h) holds no FAT volume"},
        {"mbr linux", mbr, 1, nullptr, "partition 1 (type 83h) holds no FAT volume"},
        {"mbr missing", mbr, 8, nullptr, "partition 8 does not exist"},
        {"gpt default", gpt, 0, "VOLB", ""},
        {"gpt 2", gpt, 2, "VOLA", ""},
        {"gpt missing", gpt, 3, nullptr, "partition 3 does not exist"},
        {"gpt backup", gpt_damaged, 2, "VOLA", ""},
        {"gpt 4096", gpt4k, 0, "VOLA", ""},
        {"mbr 4096 primary", mbr4k, 0, "VOLD", ""},
        {"mbr 4096 primary named", mbr4k, 1, "VOLD", ""},
        {"mbr 4096 logical", logical4k, 0, "VOLD", ""},
        {"mbr 4096 logical named", logical4k, 5, "VOLD", ""},
        {"mbr 512 before 4096", both_places, 0, "VOLA", ""},
        {"fat32 default", fat32_disk, 0, "VOLC", ""},
        {"fat32 named", fat32_disk, 1, "VOLC", ""},
        {"overlap named", overlap, 3, nullptr, "partition 3 overlaps partition 6"},
        {"overlap default", overlap, 0, nullptr, "partition 3 overlaps partition 6"},
        {"windows default", windows, 0, "VOLA", ""},
        {"broken basic data default", broken_basic, 0, nullptr,
         "partition 1 (basic data partition): the file allocation table is too small"},
        {"broken basic data, 2 named", broken_basic, 2, "VOLA", ""},
    };
    int k = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const fs::path image = tmp / ("disk" + std::to_string(k++) + ".img");
        write_host(image, r.bytes);
        std::string why;
        auto d = dos::make_image_drive(image.string(), r.partition, why);
        if (r.label == nullptr) {
            EXPECT_FALSE(d);
            EXPECT_NE(why.find(r.why), std::string::npos) << why;
            continue;
        }
        ASSERT_TRUE(d) << why;
        std::vector<dos::dir_entry> items;
        std::shared_ptr<dos::drive_listing> root;
        ASSERT_EQ(d->open_root(root), dos::error::none);
        ASSERT_EQ(root->list(items), dos::error::none);
        std::string label;
        for (const auto& i : items)
            if (i.attributes & dos::ATTR_VOLUME) label = i.name;
        EXPECT_EQ(label, r.label);
        // Nothing was written: the disk is as it was.
        d.reset();
        EXPECT_TRUE(read_host(image) == r.bytes);
    }
}

// Where the drive's volume was found, as vrem says it before its question:
// the partition, how many the disk holds, its type and size, and whether a
// number named it.
TEST(PartitionTable, TheVolumesPlaceIsKnown) {
    scratch tmp;
    const fs::path f = tmp / "vol";
    ASSERT_EQ(run("mkfs.fat -n VOLA -C '" + f.string() + "' 1440"), 0);
    const std::string vol = read_host(f);
    const std::uint32_t vs = static_cast<std::uint32_t>(vol.size() / 512);
    std::string windows = gpt_disk(512, 2048 + 2 * vs + 100, {{0, BASIC_DATA, 2048, 2048 + vs - 1},
                                                              {1, EFI_SYSTEM, 2048 + vs, 2048 + 2 * vs - 1}});
    windows.replace((2048ull + vs) * 512, vol.size(), vol);
    std::string one(2048 * 512, '\0');
    mbr_entry(one, 0, 0, 0x0E, 2048, vs);
    one += vol;
    struct row {
        const char* name;
        const std::string& bytes;
        int partition;  // named, or 0
        dos::volume_placement want;
    };
    const std::uint64_t size = std::uint64_t{vs} * 512;
    const row rows[] = {
        {"chosen among two", windows, 0, {2, 2, false, "EFI system partition", size}},
        {"named", windows, 2, {2, 2, true, "EFI system partition", size}},
        {"the only one", one, 0, {1, 1, false, "type 0Eh", size}},
        {"a volume, no table", vol, 0, {0, 0, false, "", 0}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const fs::path image = tmp / (std::string(r.name) + ".img");
        write_host(image, r.bytes);
        std::string why;
        dos::volume_placement placed;
        ASSERT_TRUE(dos::make_image_drive(image.string(), r.partition, why, &placed)) << why;
        EXPECT_EQ(placed.partition, r.want.partition);
        EXPECT_EQ(placed.partitions, r.want.partitions);
        EXPECT_EQ(placed.named, r.want.named);
        EXPECT_EQ(placed.type, r.want.type);
        EXPECT_EQ(placed.bytes, r.want.bytes);
    }
}

TEST(PartitionTable, TheVariableIsNamedWithTheReason) {
    scratch tmp;
    std::string disk(4096 * 512, '\0');
    mbr_entry(disk, 0, 0, 0x06, 100, 1000);
    mbr_entry(disk, 0, 1, 0x06, 1000, 500);
    const fs::path image = tmp / "disk.img";
    write_host(image, disk);
    struct row {
        const char* setting;
        std::string said;
    };
    const std::string prefix = "DOSDRIVE_X=" + image.string() + ": ";
    const row rows[] = {
        {"2", prefix + "partition 2 overlaps partition 1.\n"},
        {"12", prefix + "partition 12 does not exist.\n"},
        {"0", "DOSDRIVE_X_PARTITION must be a partition number from 1 to 99999.\n"},
        {"x1", "DOSDRIVE_X_PARTITION must be a partition number from 1 to 99999.\n"},
        {"123456", "DOSDRIVE_X_PARTITION must be a partition number from 1 to 99999.\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.setting);
        ::unsetenv("DOSDRIVE_C");
        ::setenv("DOSDRIVE_X", image.c_str(), 1);
        ::setenv("DOSDRIVE_X_PARTITION", r.setting, 1);
        char name[] = "test";
        char* argv[] = {name, nullptr};
        ::testing::internal::CaptureStderr();
        const int rc = dos::start(1, argv);
        std::fflush(stderr);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(said, r.said);
    }
    unmap_x();
}
