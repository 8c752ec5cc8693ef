// FAT32 in the FAT format module: the boot sector's FAT32 fields and the
// volumes it refuses, 28-bit entries that keep their top bits, a root
// directory that grows by clusters, the FSInfo free count, writes to the
// active FAT alone when mirroring is off, and a listing that reads only a
// little of a large FAT.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/unit/dos_error_printer.h"
#include "tests/unit/dos_fat_paths.h"
#include "dos/fat/boot_sector.h"
#include "dos/fat/fat_table.h"
#include "dos/fat/volume.h"
#include "dos/disk/sector_device.h"
#include "tests/unit/dos_fat_image.h"

namespace {

using namespace fat_test;
using dos::fat::cluster_kind;
using dos::fat::fat_type;

std::uint32_t get32(const std::string& s, std::size_t at) {
    return std::uint32_t{static_cast<std::uint8_t>(s[at])} | (std::uint32_t{static_cast<std::uint8_t>(s[at + 1])} << 8) |
           (std::uint32_t{static_cast<std::uint8_t>(s[at + 2])} << 16) |
           (std::uint32_t{static_cast<std::uint8_t>(s[at + 3])} << 24);
}
void put16(std::vector<std::uint8_t>& s, std::size_t at, unsigned v) {
    s[at] = static_cast<std::uint8_t>(v & 0xFF);
    s[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
void put32(std::vector<std::uint8_t>& s, std::size_t at, std::uint32_t v) {
    put16(s, at, v & 0xFFFF);
    put16(s, at + 2, v >> 16);
}

// A 64 MB FAT32 volume of 512-byte clusters made by mkfs.fat.
fs::path make_fat32(const scratch& tmp, const std::string& name, const std::string& options = "-s 1") {
    const fs::path image = tmp / name;
    EXPECT_EQ(run("truncate -s 64M '" + image.string() + "' && mkfs.fat -F 32 " + options + " '" + image.string() + "'"), 0);
    return image;
}

TEST(Fat32Accessor, EntriesKeepTheirTopFourBitsAndClassify) {
    const auto& fat = dos::fat::accessor_for(fat_type::fat32);
    std::vector<std::uint8_t> bytes(64, 0);
    bytes[4 * 5 + 3] = 0xA0;  // reserved top bits of cluster 5's entry
    fat.set(bytes.data(), 5, 0xFFFFFFFF);
    EXPECT_EQ(bytes[4 * 5 + 3], 0xAF);
    EXPECT_EQ(fat.get(bytes.data(), 5), 0x0FFFFFFFu);
    fat.set(bytes.data(), 5, 0x00123456);
    EXPECT_EQ(bytes[4 * 5 + 3], 0xA0);
    EXPECT_EQ(fat.get(bytes.data(), 5), 0x00123456u);
    EXPECT_EQ(fat.get(bytes.data(), 4), 0u);  // neighbours untouched
    EXPECT_EQ(fat.get(bytes.data(), 6), 0u);
    EXPECT_EQ(fat.classify(0), cluster_kind::free);
    EXPECT_EQ(fat.classify(0x0FFFFFEF), cluster_kind::next);
    EXPECT_EQ(fat.classify(0x0FFFFFF0), cluster_kind::reserved);
    EXPECT_EQ(fat.classify(0x0FFFFFF7), cluster_kind::bad);
    EXPECT_EQ(fat.classify(0x0FFFFFF8), cluster_kind::end);
    EXPECT_EQ(fat.classify(0x0FFFFFFF), cluster_kind::end);
}

// Each row changes one FAT32 field of a boot sector made by mkfs.fat.
TEST(Fat32BootSector, FieldsAndRefusals) {
    scratch tmp;
    const std::string image = read_host(make_fat32(tmp, "v.img"));
    std::vector<std::uint8_t> good(image.begin(), image.begin() + 512);
    {
        dos::fat::layout g;
        std::string why;
        ASSERT_TRUE(dos::fat::parse_boot_sector(good.data(), g, why)) << why;
        EXPECT_EQ(g.type(), fat_type::fat32);
        EXPECT_EQ(g.root_cluster, 2u);
        EXPECT_EQ(g.fsinfo_sector, 1u);
        EXPECT_EQ(g.backup_boot_sector, 6u);
        EXPECT_TRUE(g.mirrored);
        EXPECT_EQ(g.root_sectors, 0u);
        EXPECT_GE(g.cluster_count, dos::fat::FAT32_MIN_CLUSTERS);
        EXPECT_EQ(g.sectors_per_fat, get32(image, 0x24));
        EXPECT_EQ(g.data_start, g.reserved_sectors + 2 * g.sectors_per_fat);
    }
    struct row {
        const char* what;
        std::size_t offset;
        std::uint32_t value;
        int bytes;
        const char* why;  // empty: accepted
    };
    const row rows[] = {
        {"version 1.0", 0x2A, 0x0100, 2, "version 1.0"},
        {"root cluster 0", 0x2C, 0, 4, "root directory's first cluster"},
        {"root cluster past the end", 0x2C, 0x0FFFFFF0, 4, "root directory's first cluster"},
        {"FSInfo past the reserved sectors", 0x30, 40, 2, "FSInfo sector"},
        {"no FSInfo", 0x30, 0xFFFF, 2, ""},
        {"backup boot sector on FSInfo", 0x32, 1, 2, "same sector"},
        {"active FAT 1, mirroring off", 0x28, 0x81, 2, ""},
        {"active FAT 3 of 2", 0x28, 0x83, 2, "active FAT (3)"},
        {"active bits ignored while mirroring", 0x28, 0x03, 2, ""},
        {"a 16-bit FAT size too", 0x16, 100, 2, "without a root directory"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        auto s = good;
        if (r.bytes == 2)
            put16(s, r.offset, r.value);
        else
            put32(s, r.offset, r.value);
        dos::fat::layout g;
        std::string why;
        const bool ok = dos::fat::parse_boot_sector(s.data(), g, why);
        EXPECT_EQ(ok, *r.why == '\0') << why;
        if (!ok) {
            EXPECT_NE(why.find(r.why), std::string::npos) << why;
        }
        if (ok && r.offset == 0x28) {
            EXPECT_EQ(g.mirrored, (r.value & 0x80) == 0);
            EXPECT_EQ(g.read_fat(), g.mirrored ? 0u : (r.value & 0x0F));
        }
    }
}

// FAT32 by the boot sector's own fields, as the kernel reads it: a small
// volume that mkfs.fat made FAT32 (it only warns) is FAT32 with fewer than
// 65,525 clusters, and a FAT16 layout keeps the cluster-count rule.
TEST(Fat32BootSector, SmallVolumeIsFat32ByItsFields) {
    scratch tmp;
    const fs::path image = tmp / "small.img";
    ASSERT_EQ(run("truncate -s 200M '" + image.string() + "' && mkfs.fat -F 32 -s 8 '" + image.string() +
                  "' > /dev/null 2>&1"),
              0);
    const std::string bytes = read_host(image);
    const std::vector<std::uint8_t> sector(bytes.begin(), bytes.begin() + 512);
    dos::fat::layout g;
    std::string why;
    ASSERT_TRUE(dos::fat::parse_boot_sector(sector.data(), g, why)) << why;
    EXPECT_EQ(g.type(), fat_type::fat32);
    EXPECT_LT(g.cluster_count, dos::fat::FAT32_MIN_CLUSTERS);
    EXPECT_GT(g.cluster_count, 4086u);
    EXPECT_EQ(g.root_cluster, 2u);
    EXPECT_EQ(g.bytes_per_sector * g.sectors_per_cluster, 4096u);
}

// Files created in the root of 512-byte clusters (16 entries each) make the
// root's chain grow; mtools reads every file back, fsck.fat is clean and
// FSInfo's free count is true again once the drive is released.
TEST(Fat32Volume, RootGrowsAndFsinfoStaysTrue) {
    scratch tmp;
    const fs::path image = make_fat32(tmp, "root.img");
    ASSERT_EQ(run("mmd -i '" + image.string() + "' ::/SUB"), 0);
    ASSERT_EQ(map_x(image), 0);
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(write_file("X:\\F" + std::to_string(i) + ".TXT", pattern_text(700 + i, i)), dos::error::none) << i;
    ASSERT_EQ(write_file("X:\\SUB\\INNER.BIN", pattern_text(100000, 99)), dos::error::none);
    unmap_x();
    std::string out;
    ASSERT_EQ(run("fsck.fat -n '" + image.string() + "'", &out), 0) << out;
    EXPECT_EQ(out.find("ree cluster"), std::string::npos) << out;
    for (int i = 0; i < 60; i += 7) {
        ASSERT_EQ(run("mtype -i '" + image.string() + "' ::/F" + std::to_string(i) + ".TXT", &out), 0);
        EXPECT_TRUE(out == pattern_text(700 + i, i)) << i;
    }
    ASSERT_EQ(run("mtype -i '" + image.string() + "' ::/SUB/INNER.BIN", &out), 0);
    EXPECT_TRUE(out == pattern_text(100000, 99));
    const std::string bytes = read_host(image);
    std::string chain;
    ASSERT_EQ(run("mdir -a -i '" + image.string() + "' ::/ | grep -c ' TXT '", &chain), 0);
    EXPECT_EQ(chain, "60\n");
    const std::uint32_t fat_start = 512u * (static_cast<std::uint8_t>(bytes[0x0E]) | (static_cast<std::uint8_t>(bytes[0x0F]) << 8));
    std::uint32_t length = 1;
    for (std::uint32_t c = 2; length < 100; ++length) {
        const std::uint32_t next = get32(bytes, fat_start + 4 * c) & 0x0FFFFFFF;
        if (next >= 0x0FFFFFF8) break;
        c = next;
    }
    // 61 entries and the label: the root's chain (from cluster 2) holds at
    // least 4 clusters of 16 entries.
    EXPECT_GE(length, 4u);
    // FSInfo holds the free count fsck.fat counts.
    ASSERT_EQ(run("fsck.fat -n -v '" + image.string() + "'", &out), 0);
    const std::size_t at = out.find(" clusters\n", out.rfind(", "));
    ASSERT_NE(at, std::string::npos) << out;
    const std::string counts = out.substr(out.rfind(", ") + 2, at - out.rfind(", ") - 2);  // used/total
    const auto used = static_cast<std::uint32_t>(std::stoul(counts.substr(0, counts.find('/'))));
    const auto total = static_cast<std::uint32_t>(std::stoul(counts.substr(counts.find('/') + 1)));
    EXPECT_EQ(get32(bytes, 512 + 488), total - used);
}

// With mirroring off only the active FAT is read and written: the other
// copy keeps what it held.
TEST(Fat32Volume, WithoutMirroringOnlyTheActiveFatChanges) {
    scratch tmp;
    const fs::path image = make_fat32(tmp, "active.img");
    std::string bytes = read_host(image);
    bytes[0x28] = static_cast<char>(0x81);  // active FAT 1, mirroring off
    bytes[6 * 512 + 0x28] = static_cast<char>(0x81);  // the backup boot sector says the same
    write_host(image, bytes);
    const std::uint32_t reserved = static_cast<std::uint8_t>(bytes[0x0E]) | (static_cast<std::uint8_t>(bytes[0x0F]) << 8);
    const std::uint32_t fat_bytes = get32(bytes, 0x24) * 512;
    const std::string first_before = bytes.substr(reserved * 512, fat_bytes);
    const std::string second_before = bytes.substr(reserved * 512 + fat_bytes, fat_bytes);
    ASSERT_EQ(map_x(image), 0);
    ASSERT_EQ(write_file("X:\\NEW.BIN", pattern_text(20000, 3)), dos::error::none);
    std::string back;
    ASSERT_EQ(read_file("X:\\NEW.BIN", back), dos::error::none);
    EXPECT_TRUE(back == pattern_text(20000, 3));
    unmap_x();
    const std::string after = read_host(image);
    EXPECT_TRUE(after.substr(reserved * 512, fat_bytes) == first_before);
    EXPECT_FALSE(after.substr(reserved * 512 + fat_bytes, fat_bytes) == second_before);
}

// A listing of one directory on a 32 GB volume of 4 KiB clusters (a 32 MB
// FAT) reads a few FAT sectors; the free count comes from FSInfo, and
// when FSInfo says "unknown" from one scan, made when it is asked for.
TEST(Fat32Volume, ListingReadsLittleOfALargeFat) {
    scratch tmp;
    const fs::path image = tmp / "big.img";
    ASSERT_EQ(run("truncate -s 32G '" + image.string() + "' && mkfs.fat -F 32 -S 4096 -s 1 '" + image.string() +
                  "' && mmd -i '" + image.string() + "' ::/DIR && echo x > '" + (tmp / "x").string() +
                  "' && mcopy -i '" + image.string() + "' '" + (tmp / "x").string() + "' ::/DIR/A.TXT"),
              0);
    for (const bool unknown : {false, true}) {
        SCOPED_TRACE(unknown ? "FSInfo unknown" : "FSInfo valid");
        if (unknown) {
            ASSERT_EQ(run("printf '\\377\\377\\377\\377' | dd of='" + image.string() +
                          "' bs=1 seek=$((4096 + 488)) conv=notrunc status=none"),
                      0);
        }
        std::string why;
        auto dev = dos::disk::sector_device::open(image.string(), why);
        ASSERT_TRUE(dev) << why;
        auto v = dos::fat::volume::mount(std::move(dev), why);
        ASSERT_TRUE(v) << why;
        std::vector<dos::dir_entry> items;
        ASSERT_EQ(fat_paths::list(*v, {"DIR"}, items), dos::error::none);
        EXPECT_EQ(items.size(), 3u);  // ".", ".." and A.TXT
        EXPECT_LE(v->fat_bytes_read(), 4u * 4096);
        dos::disk_free free;
        ASSERT_EQ(v->free_space(free), dos::error::none);
        EXPECT_EQ(free.total_clusters - free.free_clusters, 3u);  // root, DIR, A.TXT
        if (unknown)
            EXPECT_GE(v->fat_bytes_read(), std::uint64_t{free.total_clusters} * 4);  // one scan of all of it
        else
            EXPECT_LE(v->fat_bytes_read(), 4u * 4096);
    }
}

}  // namespace
