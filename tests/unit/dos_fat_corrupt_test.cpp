// Image drives on images that are not FAT volumes, or damaged ones:
// a clear refusal when mapping, a DOS error code from an operation, never a
// hang, a crash or a write outside the volume.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/unit/dos_error_printer.h"
#include "tests/unit/dos_typed_paths.h"
#include "dos/fat/image_drive.h"
#include "dos/base/drive.h"
#include "dos/fat/volume.h"
#include "tests/unit/dos_fat_image.h"

using namespace fat_test;

namespace {

void put16(std::string& s, std::size_t at, unsigned v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, std::size_t at, std::uint32_t v) {
    put16(s, at, v & 0xFFFF);
    put16(s, at + 2, v >> 16);
}
unsigned get16(const std::string& s, std::size_t at) {
    return static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8);
}

// A boot sector of 512-byte sectors, one sector per cluster, two FATs and
// 512 root entries, with a FAT just big enough for the cluster count.
std::string boot_sector_for(std::uint32_t clusters) {
    std::string s(512, '\0');
    s[0] = static_cast<char>(0xEB);
    s[1] = 0x3C;
    s[2] = static_cast<char>(0x90);
    put16(s, 0x0B, 512);
    s[0x0D] = 1;
    put16(s, 0x0E, 1);
    s[0x10] = 2;
    put16(s, 0x11, 512);
    s[0x15] = static_cast<char>(0xF8);
    const std::uint32_t spf = ((clusters + 2) * 2 + 511) / 512;
    put16(s, 0x16, spf);
    const std::uint32_t total = 1 + 2 * spf + 32 + clusters;
    if (total < 65536)
        put16(s, 0x13, total);
    else
        put32(s, 0x20, total);
    s[510] = 0x55;
    s[511] = static_cast<char>(0xAA);
    return s;
}

TEST(FatBootSector, TypeFollowsTheClusterCountAndTheDisputedCountsAreRefused) {
    struct row {
        std::uint32_t clusters;
        unsigned bits;  // 0: refused
        const char* why;
    };
    const row rows[] = {
        {1, 12, ""},          {4084, 12, ""},   {4085, 0, "4085 clusters"}, {4086, 0, "4086 clusters"},
        {4087, 16, ""},       {65524, 16, ""},  {65525, 0, "too many clusters"},
    };
    for (const auto& r : rows) {
        const std::string s = boot_sector_for(r.clusters);
        dos::fat::layout g;
        std::string why;
        const bool ok = dos::fat::parse_boot_sector(reinterpret_cast<const std::uint8_t*>(s.data()), g, why);
        EXPECT_EQ(ok, r.bits != 0) << r.clusters << ": " << why;
        if (ok) {
            EXPECT_EQ(g.fat_bits, r.bits) << r.clusters;
            EXPECT_EQ(g.cluster_count, r.clusters);
        } else {
            EXPECT_NE(why.find(r.why), std::string::npos) << r.clusters << ": " << why;
        }
    }
}

std::string mbr(std::initializer_list<std::pair<std::uint8_t, std::pair<std::uint32_t, std::uint32_t>>> parts) {
    std::string s(512, '\0');
    std::size_t at = 446;
    for (const auto& p : parts) {
        s[at + 4] = static_cast<char>(p.first);
        put32(s, at + 8, p.second.first);
        put32(s, at + 12, p.second.second);
        at += 16;
    }
    s[510] = 0x55;
    s[511] = static_cast<char>(0xAA);
    return s;
}

TEST(FatMapping, ImagesThatAreNoUsableVolumeAreRefusedWithTheReason) {
    scratch tmp;
    const fs::path floppy = tmp / "floppy.img";
    ASSERT_EQ(run("mkfs.fat -C '" + floppy.string() + "' 1440"), 0);
    const std::string floppy_bytes = read_host(floppy);

    struct row {
        const char* name;
        std::string bytes;  // empty with from_file set: use that file
        fs::path from_file;
        int partition;
        const char* why;
    };
    std::string noise = pattern_text(65536, 9);
    std::string linux_only = mbr({{0x83, {2048, 2048}}}) + std::string(2048 * 512 - 512, '\0');
    std::string disk = mbr({{0x83, {1, 1}}, {0x06, {2, 2880}}}) + std::string(512, '\0') + floppy_bytes;
    std::string too_big = mbr({{0x01, {1, 1000}}}) + floppy_bytes;
    std::string disputed = boot_sector_for(4085) + std::string(1 << 20, '\0');
    const row rows[] = {
        {"noise", noise, {}, 0, "neither a FAT volume nor a partition table"},
        {"tiny", "short", {}, 0, "too small"},
        {"empty", "", tmp / "empty.img", 0, "too small"},
        {"no fat partition", linux_only, {}, 0, "no FAT partition"},
        {"wrong type", disk, {}, 1, "type 83h"},
        {"missing partition", disk, {}, 3, "partition 3 does not exist"},
        {"volume is no disk", floppy_bytes, {}, 1, "not a partitioned disk"},
        {"volume larger than partition", too_big, {}, 0, "larger than its partition"},
        {"disputed cluster count", disputed, {}, 0, "4085 clusters"},
    };
    write_host(tmp / "empty.img", "");
    int k = 0;
    for (const auto& r : rows) {
        fs::path image = r.from_file;
        if (image.empty()) {
            image = tmp / ("case" + std::to_string(k++) + ".img");
            write_host(image, r.bytes);
        }
        std::string why;
        auto d = dos::make_image_drive(image.string(), r.partition, why);
        EXPECT_FALSE(d) << r.name;
        EXPECT_NE(why.find(r.why), std::string::npos) << r.name << ": " << why;
    }
    // The good partition of the same disk is found on its own and by number.
    const fs::path good = tmp / "disk.img";
    write_host(good, disk);
    std::string why;
    EXPECT_TRUE(dos::make_image_drive(good.string(), 0, why)) << why;
    EXPECT_TRUE(dos::make_image_drive(good.string(), 2, why)) << why;
    // Through the service layer: start fails and names the variable.
    ::testing::internal::CaptureStderr();
    const int rc = map_x(tmp / "case0.img");
    std::fflush(stdout);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, 1);
    EXPECT_NE(said.find("DOSDRIVE_X=" + (tmp / "case0.img").string() + ": "), std::string::npos) << said;
    EXPECT_NE(said.find("neither a FAT volume"), std::string::npos) << said;
    unmap_x();
}

// A floppy whose FAT and entries a test damages on purpose. Layout of a
// 1.44 MB floppy: FATs at sectors 1 and 10, root at sector 19, cluster 2 at
// sector 33, one sector per cluster.
class DamagedFloppy : public ::testing::Test {
protected:
    void SetUp() override {
        image_ = tmp_ / "floppy.img";
        ASSERT_EQ(run("mkfs.fat -C '" + image_.string() + "' 1440"), 0);
        write_host(tmp_ / "a.txt", "alpha");
        write_host(tmp_ / "big.bin", pattern_text(5000, 7));
        const std::string i = " -i '" + image_.string() + "' ";
        ASSERT_EQ(run("mcopy" + i + "'" + (tmp_ / "a.txt").string() + "' ::/A.TXT"), 0);
        ASSERT_EQ(run("mcopy" + i + "'" + (tmp_ / "big.bin").string() + "' ::/BIG.BIN"), 0);
        ASSERT_EQ(run("mmd" + i + "::/SUB"), 0);
        ASSERT_EQ(run("mcopy" + i + "'" + (tmp_ / "a.txt").string() + "' ::/SUB/IN.TXT"), 0);
        bytes_ = read_host(image_);
    }
    void TearDown() override { unmap_x(); }

    std::size_t root_entry(const char* name11) const {
        for (std::size_t at = 19 * 512; at < 33 * 512; at += 32)
            if (bytes_.compare(at, 11, name11) == 0) return at;
        ADD_FAILURE() << name11;
        return 19 * 512;
    }
    unsigned first_cluster(const char* name11) const { return get16(bytes_, root_entry(name11) + 26); }
    unsigned fat(unsigned c) const {
        const unsigned w = get16(bytes_, 512 + c + c / 2);
        return (c & 1) ? w >> 4 : w & 0xFFF;
    }
    void set_fat(unsigned c, unsigned v) {
        for (std::size_t base : {std::size_t{512}, std::size_t{10 * 512}}) {
            const std::size_t at = base + c + c / 2;
            unsigned w = get16(bytes_, at);
            w = (c & 1) ? ((w & 0xF) | (v << 4)) : ((w & 0xF000) | v);
            put16(bytes_, at, w);
        }
    }
    void save_and_map() {
        write_host(image_, bytes_);
        ASSERT_EQ(map_x(image_), 0);
    }

    scratch tmp_;
    fs::path image_;
    std::string bytes_;
};

TEST_F(DamagedFloppy, FileChainFaultsEndTheOperationWithAReadFault) {
    const unsigned big = first_cluster("BIG     BIN");
    struct row {
        const char* name;
        unsigned cluster_offset;  // which cluster of BIG's chain to change
        unsigned value;           // its new FAT entry; 0xFFFF: back to the first cluster
    };
    const row rows[] = {
        {"loop to the start", 9, 0xFFFF},
        {"loop to itself", 4, 0x10000},
        {"past the end", 2, 0xF00},
        {"free in the middle", 3, 0},
        {"bad cluster", 3, 0xFF7},
        {"reserved value", 3, 0xFF0},
    };
    const std::string pristine = bytes_;
    for (const auto& r : rows) {
        bytes_ = pristine;
        unsigned c = big;
        for (unsigned k = 0; k < r.cluster_offset; ++k) c = fat(c);
        set_fat(c, r.value == 0xFFFF ? big : r.value == 0x10000 ? c : r.value);
        save_and_map();
        std::string data;
        EXPECT_EQ(read_file("X:\\BIG.BIN", data), dos::error::read_fault) << r.name;
        EXPECT_EQ(dos::delete_file("X:\\BIG.BIN"), dos::error::read_fault) << r.name;
        EXPECT_EQ(write_file("X:\\BIG.BIN", "again"), dos::error::read_fault) << r.name;
        // The rest of the volume is still usable.
        EXPECT_EQ(read_file("X:\\A.TXT", data), dos::error::none) << r.name;
        EXPECT_EQ(data, "alpha");
        dos::disk_free df;
        EXPECT_EQ(dos::get_disk_free_space(DRIVE_X, df), dos::error::none);
        unmap_x();
        EXPECT_EQ(read_host(image_), bytes_) << r.name << ": a refused operation wrote";
    }
}

TEST_F(DamagedFloppy, EntryClusterPastTheEnd) {
    put16(bytes_, root_entry("A       TXT") + 26, 0xF00);
    save_and_map();
    std::string data;
    EXPECT_EQ(read_file("X:\\A.TXT", data), dos::error::read_fault);
    EXPECT_EQ(dos::delete_file("X:\\A.TXT"), dos::error::read_fault);
    EXPECT_EQ(find_all("X:\\*.*", 0).size(), 2u);  // still listed
}

TEST_F(DamagedFloppy, DirectoryChainFaults) {
    const unsigned sub = first_cluster("SUB        ");
    const std::string pristine = bytes_;
    for (int variant = 0; variant < 3; ++variant) {
        bytes_ = pristine;
        if (variant == 0) set_fat(sub, sub);                               // a directory without end
        if (variant == 1) put16(bytes_, root_entry("SUB        ") + 26, 0);  // no cluster at all
        if (variant == 2) set_fat(sub, 2900);                              // leaves the volume
        // Fill SUB's cluster with live entries so that no end mark stops a read.
        for (std::size_t at = 33 * 512 + (sub - 2) * 512 + 96; at < 33 * 512 + (sub - 1) * 512; at += 32) {
            bytes_.replace(at, 11, "FILLER  TXT");
            bytes_[at + 11] = 0x20;
        }
        save_and_map();
        dos::find_record r;
        EXPECT_EQ(dos::find_first("X:\\SUB\\*.*", 0x16, r), dos::error::read_fault) << variant;
        EXPECT_EQ(write_file("X:\\SUB\\NEW.TXT", "x"), dos::error::read_fault) << variant;
        EXPECT_EQ(test_paths::remove_directory("X:\\SUB"), dos::error::read_fault) << variant;
        unmap_x();
        EXPECT_EQ(read_host(image_), bytes_) << variant;
    }
}

// An image cut short of the volume its boot sector describes is refused
// when it is mapped, with the reason, before anything is read from or
// written to it; one byte short is enough. The image is never extended.
TEST_F(DamagedFloppy, TruncatedImageIsRefusedAndNeverExtended) {
    const std::size_t whole = bytes_.size();
    for (const std::size_t kept : {std::size_t{33 * 512 + 3 * 512}, whole - 1}) {
        SCOPED_TRACE(kept);
        std::string cut = bytes_;
        cut.resize(kept);
        write_host(image_, cut);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(map_x(image_), 1);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("DOSDRIVE_X=" + image_.string() + ": the image is shorter than its volume: " +
                            std::to_string(kept) + " bytes held, " + std::to_string(whole) +
                            " described by its boot sector (truncated?)."),
                  std::string::npos)
            << said;
        std::string data;
        EXPECT_EQ(read_file("X:\\A.TXT", data), dos::error::path_not_found);
        unmap_x();
        EXPECT_EQ(read_host(image_), cut);
    }
}

}  // namespace
