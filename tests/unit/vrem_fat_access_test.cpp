// FAT volume access below the file system, on image drives mapped as A:
// the geometry the overwrite loads, the FAT type by cluster count, sector
// addressing up to the volume's last sector, FAT entries (a 12-bit entry
// across two sectors included), the clusters of files as the FAT gives
// them, the directory lookup, and drive letters A to Z.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/unit/dos_error_printer.h"
#include "tests/unit/dos_typed_paths.h"
#include "dos/dos.h"
#include "tests/unit/dos_current_directory.h"
#include "dos/disk/sector_device.h"
#include "dos/fat/fat_table.h"
#include "dos/fat/volume.h"
#include "dos/volume_services.h"
#include "tests/unit/dos_fat_image.h"
#include "tests/unit/dos_fat_paths.h"
#include "tests/unit/vrem_image_mapping.h"
#include "vrem/fat_access.h"

using namespace fat_test;

namespace {

using kind = dos::fat::cluster_kind;

// The image's volume as the FAT module reads it (its FAT cache starting
// empty), for the FAT entries themselves.
std::unique_ptr<dos::fat::volume> mount_image(const fs::path& image) {
    std::string why;
    auto device = dos::disk::sector_device::open(image.string(), why);
    EXPECT_TRUE(device) << why;
    if (!device) return nullptr;
    auto v = dos::fat::volume::mount(std::move(device), why);
    EXPECT_TRUE(v) << why;
    return v;
}

// The kind of cluster's FAT entry, its value in value; nothing when the
// FAT module refuses to read the entry (the volume has no such cluster).
std::optional<kind> entry_kind(dos::fat::volume& v, std::uint32_t cluster, std::uint32_t& value) {
    if (v.fat_entry(cluster, value) != dos::error::none) return std::nullopt;
    return dos::fat::accessor_for(v.geometry().type()).classify(value);
}

// The directory at path as a typed path reaches it: 0 when there is none,
// 1 for the fixed root of FAT12/16, else its first cluster.
std::uint32_t directory_cluster(const std::string& path) {
    dos::listed_dir dir;
    const dos::result<dos::listed_dir> opened = dos::open_directory(path);
    if (!opened.ok()) return 0;
    dir = opened.value();
    std::vector<dos::entry_ref> ancestry;
    dos::directory_ancestry(dir, ancestry);
    if (ancestry.empty()) return 0;
    return ancestry.size() == 1 ? 1 : static_cast<std::uint32_t>(ancestry.back().node);
}

// The clusters of the file a path of the image's volume names, as the FAT
// module finds them through its directory's listing.
dos::error file_clusters(const fs::path& image, const dos::drive_path& path, std::vector<std::uint32_t>& clusters) {
    auto v = mount_image(image);
    if (!v) return dos::error::read_fault;
    fat_paths::reading where;
    dos::dir_entry entry;
    if (dos::error err = fat_paths::stat(*v, path, entry, where); err != dos::error::none) return err;
    return v->listed_allocation(where, entry.ref, clusters);
}

// The geometry of a mapped drive, loaded as the overwrite loads it.
vrem::drive_geometry geometry(char letter) {
    vrem::drive_geometry g;
    EXPECT_EQ(vrem::load_drive_geometry(letter, g), vrem::geometry_result::loaded) << letter;
    return g;
}

struct volume_shape {
    std::uint32_t bytes_per_sector = 512;
    std::uint32_t sectors_per_cluster = 1;
    std::uint32_t clusters = 0;
    std::uint32_t root_entries = 512;
    std::uint32_t reserved = 1;
};

struct volume_layout {
    unsigned fat_bits = 0;
    std::uint32_t sectors_per_fat = 0;
    std::uint32_t root_start = 0;
    std::uint32_t data_start = 0;
    std::uint64_t total_sectors = 0;
};

void put16(std::string& s, std::size_t at, std::uint32_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& s, std::size_t at, std::uint32_t v) {
    put16(s, at, v & 0xFFFF);
    put16(s, at + 2, v >> 16);
}

// A freshly formatted FAT12/FAT16 volume of exactly shape.clusters clusters
// (two FATs), as a sparse image file.
volume_layout make_volume(const fs::path& image, const volume_shape& shape) {
    volume_layout g;
    g.fat_bits = shape.clusters >= 4087 ? 16 : 12;
    const std::uint64_t fat_bytes =
        g.fat_bits == 16 ? (shape.clusters + 2ull) * 2 : (shape.clusters + 2ull) * 3 / 2 + 1;
    g.sectors_per_fat = static_cast<std::uint32_t>((fat_bytes + shape.bytes_per_sector - 1) / shape.bytes_per_sector);
    g.root_start = shape.reserved + 2 * g.sectors_per_fat;
    g.data_start = g.root_start + shape.root_entries * 32 / shape.bytes_per_sector;
    g.total_sectors = g.data_start + std::uint64_t{shape.clusters} * shape.sectors_per_cluster;

    std::string boot(shape.bytes_per_sector, '\0');
    boot[0] = static_cast<char>(0xEB);
    boot[1] = 0x3C;
    boot[2] = static_cast<char>(0x90);
    boot.replace(3, 8, "MSWIN4.1");
    put16(boot, 0x0B, shape.bytes_per_sector);
    boot[0x0D] = static_cast<char>(shape.sectors_per_cluster);
    put16(boot, 0x0E, shape.reserved);
    boot[0x10] = 2;
    put16(boot, 0x11, shape.root_entries);
    if (g.total_sectors < 65536)
        put16(boot, 0x13, static_cast<std::uint32_t>(g.total_sectors));
    else
        put32(boot, 0x20, static_cast<std::uint32_t>(g.total_sectors));
    boot[0x15] = static_cast<char>(0xF8);
    put16(boot, 0x16, g.sectors_per_fat);
    put16(boot, 0x18, 32);
    put16(boot, 0x1A, 2);
    boot[0x24] = static_cast<char>(0x80);
    boot[0x26] = 0x29;
    put32(boot, 0x27, 0x12345678);
    boot.replace(0x2B, 11, "NO NAME    ");
    boot.replace(0x36, 8, g.fat_bits == 16 ? "FAT16   " : "FAT12   ");
    boot[510] = 0x55;
    boot[511] = static_cast<char>(0xAA);

    {
        std::ofstream out(image, std::ios::binary | std::ios::trunc);
        out << boot;
    }
    fs::resize_file(image, g.total_sectors * shape.bytes_per_sector);
    std::fstream io(image, std::ios::binary | std::ios::in | std::ios::out);
    const std::string media = g.fat_bits == 16 ? std::string("\xF8\xFF\xFF\xFF", 4) : std::string("\xF8\xFF\xFF", 3);
    for (std::uint32_t k = 0; k < 2; ++k) {
        io.seekp(static_cast<std::streamoff>((shape.reserved + k * g.sectors_per_fat) * std::uint64_t{shape.bytes_per_sector}));
        io << media;
    }
    return g;
}



// Writes one FAT entry into both FATs of the image (not mapped).
void poke_fat(const fs::path& image, const volume_shape& shape, const volume_layout& g, std::uint32_t cluster,
              std::uint32_t value) {
    std::fstream io(image, std::ios::binary | std::ios::in | std::ios::out);
    for (std::uint32_t k = 0; k < 2; ++k) {
        const std::uint64_t fat = (shape.reserved + k * g.sectors_per_fat) * std::uint64_t{shape.bytes_per_sector};
        if (g.fat_bits == 16) {
            io.seekp(static_cast<std::streamoff>(fat + 2 * cluster));
            io.put(static_cast<char>(value & 0xFF)).put(static_cast<char>(value >> 8));
            continue;
        }
        const std::uint64_t at = fat + cluster + cluster / 2;
        unsigned char b[2];
        io.seekg(static_cast<std::streamoff>(at));
        io.read(reinterpret_cast<char*>(b), 2);
        unsigned word = b[0] | (b[1] << 8);
        word = (cluster & 1) ? ((word & 0x000F) | (value << 4)) : ((word & 0xF000) | value);
        io.seekp(static_cast<std::streamoff>(at));
        io.put(static_cast<char>(word & 0xFF)).put(static_cast<char>(word >> 8));
    }
}

// ---------------------------------------------------------------- FAT type and entries

// Each volume holds fragmented files (written, one deleted, another written
// over the gap) and a bad and a reserved entry; next_cluster must follow
// every chain as mtools wrote it and classify the other entries.
TEST(FatAccessEntries, ChainsAndEntryKindsByFatType) {
    struct row {
        std::uint32_t clusters;
        unsigned bits;
    };
    for (const row r : {row{4084, 12}, row{4087, 16}}) {
        SCOPED_TRACE(r.clusters);
        scratch tmp;
        const fs::path img = tmp / "v.img";
        volume_shape shape;
        shape.clusters = r.clusters;
        const volume_layout g = make_volume(img, shape);
        write_host(tmp / "a", pattern_text(3 * 512, 1));
        write_host(tmp / "b", pattern_text(2 * 512 + 1, 2));
        ASSERT_EQ(run("mcopy -i " + quoted(img) + " " + quoted(tmp / "a") + " ::/A.DAT"), 0);
        ASSERT_EQ(run("mcopy -i " + quoted(img) + " " + quoted(tmp / "b") + " ::/B.DAT"), 0);
        ASSERT_EQ(run("mdel -i " + quoted(img) + " ::/A.DAT"), 0);
        // C.DAT fills the gap A.DAT left and goes on after B.DAT.
        map_a(img);
        ASSERT_EQ(write_file("A:\\C.DAT", pattern_text(7 * 512, 3)), dos::error::none);
        unmap_all();
        const auto b = chain_by_mtools(img, "::/B.DAT");
        const auto c = chain_by_mtools(img, "::/C.DAT");
        ASSERT_EQ(b.size(), 3u);
        ASSERT_EQ(c.size(), 7u);
        bool fragmented = false;
        for (std::size_t i = 0; i + 1 < c.size(); ++i) fragmented |= c[i + 1] != c[i] + 1;
        ASSERT_TRUE(fragmented) << "C.DAT should be fragmented";
        const std::uint32_t last = r.clusters + 1;  // the highest cluster number
        poke_fat(img, shape, g, last, r.bits == 16 ? 0xFFF7 : 0xFF7);
        poke_fat(img, shape, g, last - 1, r.bits == 16 ? 0xFFF0 : 0xFF0);

        map_a(img);
        vrem::drive_geometry A;
        ASSERT_EQ(vrem::load_drive_geometry('A', A), vrem::geometry_result::loaded);
        const vrem::drive_geometry* geo = &A;
        EXPECT_EQ(geo->fat_bits, r.bits);
        EXPECT_EQ(geo->root_start, g.root_start);
        EXPECT_EQ(geo->data_start, g.data_start);

        std::uint32_t value = 0;
        auto fat = mount_image(img);
        ASSERT_TRUE(fat);
        for (const auto* chain : {&b, &c}) {
            for (std::size_t i = 0; i + 1 < chain->size(); ++i) {
                EXPECT_EQ(entry_kind(*fat, (*chain)[i], value), kind::next) << (*chain)[i];
                EXPECT_EQ(value, (*chain)[i + 1]);
            }
            EXPECT_EQ(entry_kind(*fat, chain->back(), value), kind::end);
            EXPECT_GE(value, r.bits == 16 ? 0xFFF8u : 0xFF8u);
        }
        EXPECT_EQ(entry_kind(*fat, last, value), kind::bad);
        EXPECT_EQ(entry_kind(*fat, last - 1, value), kind::reserved);
        EXPECT_EQ(entry_kind(*fat, last - 2, value), kind::free);
        EXPECT_EQ(value, 0u);
        // Cluster numbers past the volume have no entry.
        for (std::uint32_t bad : {last + 1, 0xFFFFu}) {
            EXPECT_EQ(entry_kind(*fat, bad, value), std::nullopt) << bad;
        }
        unmap_all();
    }
}

// Cluster 341's 12-bit entry starts at byte 511 of the first FAT sector: its
// high nibble lies in the next sector. The FAT module reads it whole,
// whatever was read before.
TEST(FatAccessEntries, Fat12EntryAcrossTwoSectors) {
    scratch tmp;
    const fs::path img = tmp / "floppy.img";
    ASSERT_EQ(run("mkfs.fat -C " + quoted(img) + " 1440"), 0);
    write_host(tmp / "big", pattern_text(400 * 512, 7));
    ASSERT_EQ(run("mcopy -i " + quoted(img) + " " + quoted(tmp / "big") + " ::/BIG.DAT"), 0);
    const auto chain = chain_by_mtools(img, "::/BIG.DAT");
    ASSERT_EQ(chain.size(), 400u);
    ASSERT_EQ(chain[0], 2u);
    ASSERT_EQ(341u + 341u / 2u, 511u);

    auto fat = mount_image(img);
    ASSERT_TRUE(fat);
    std::uint32_t value = 0;
    // First read of all: the FAT cache starts at the entry's sector.
    EXPECT_EQ(entry_kind(*fat, 341, value), kind::next);
    EXPECT_EQ(value, 342u);
    fat = mount_image(img);
    ASSERT_TRUE(fat);
    // From a cache filled for an earlier sector, then walking across.
    EXPECT_EQ(entry_kind(*fat, 2, value), kind::next);
    for (std::uint32_t c = 2; c < 401; ++c) {
        ASSERT_EQ(entry_kind(*fat, c, value), kind::next) << c;
        ASSERT_EQ(value, c + 1) << c;
    }
    EXPECT_EQ(entry_kind(*fat, 401, value), kind::end);
    EXPECT_EQ(entry_kind(*fat, 340, value), kind::next);
    EXPECT_EQ(value, 341u);
    EXPECT_EQ(entry_kind(*fat, 342, value), kind::next);
    EXPECT_EQ(value, 343u);
    unmap_all();
}

// ---------------------------------------------------------------- sectors

// The last sector of the volume, beyond 65535 on the larger ones, round-trips
// through the sector calls and lands where it belongs, on volumes of several
// sector and cluster sizes (4 GiB of clusters included).
TEST(FatAccessSectors, LastSectorRoundTrips) {
    struct row {
        std::uint32_t bytes_per_sector, sectors_per_cluster, clusters;
    };
    const row rows[] = {
        {512, 1, 65524},
        {512, 2, 32768},
        {4096, 32, 32768},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::to_string(r.clusters) + " clusters of " + std::to_string(r.sectors_per_cluster) + " x " +
                     std::to_string(r.bytes_per_sector));
        scratch tmp;
        const fs::path img = tmp / "v.img";
        volume_shape shape;
        shape.bytes_per_sector = r.bytes_per_sector;
        shape.sectors_per_cluster = r.sectors_per_cluster;
        shape.clusters = r.clusters;
        const volume_layout g = make_volume(img, shape);
        map_a(img);
        const vrem::drive_geometry A = geometry('A');
        EXPECT_EQ(A.cluster_count, r.clusters);
        EXPECT_EQ(A.bytes_per_sector, r.bytes_per_sector);
        const std::uint32_t last = static_cast<std::uint32_t>(g.total_sectors - 1);
        std::string data = pattern_text(r.bytes_per_sector, last);
        ASSERT_EQ(dos::absolute_write(A.drive, last, 1, data.data()), dos::error::none);
        std::string back(r.bytes_per_sector, '\0');
        ASSERT_EQ(dos::absolute_read(A.drive, last, 1, back.data()), dos::error::none);
        EXPECT_EQ(back, data);
        unmap_all();
        std::ifstream in(img, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(std::uint64_t{last} * r.bytes_per_sector));
        std::string raw(r.bytes_per_sector, '\0');
        in.read(raw.data(), static_cast<std::streamsize>(raw.size()));
        EXPECT_EQ(raw, data);
        // Sector 0 kept its boot sector (a cut sector number would have hit it).
        in.seekg(510);
        EXPECT_EQ(in.get(), 0x55);
    }
}

// ---------------------------------------------------------------- directory lookup

class FatAccessLookup : public ::testing::Test {
protected:
    void SetUp() override {
        img_ = tmp_ / "floppy.img";
        ASSERT_EQ(run("mkfs.fat -n LBL -C " + quoted(img_) + " 1440"), 0);
        write_host(tmp_ / "f", "file");
        ASSERT_EQ(run("mmd -i " + quoted(img_) + " ::/A ::/A/B ::/A/C ::/A/B/DEEP ::/LONGNAME.EXT ::/LATER"), 0);
        ASSERT_EQ(run("mcopy -i " + quoted(img_) + " " + quoted(tmp_ / "f") + " ::/FILE.TXT"), 0);
        for (const char* d : {"::/A", "::/A/B", "::/A/C", "::/A/B/DEEP", "::/LONGNAME.EXT", "::/LATER"})
            cluster_[d] = chain_by_mtools(img_, d).at(0);
    }
    void TearDown() override { unmap_all(); }

    // Rewrites the 11-byte name of the entry named old_name in the directory
    // at first_sector (one sector), through the sector calls.
    void rename_on_disk(std::uint32_t first_sector, const std::string& old_name, const std::string& new_name) {
        const vrem::drive_geometry A = geometry('A');
        std::string sector(512, '\0');
        ASSERT_EQ(dos::absolute_read(A.drive, first_sector, 1, sector.data()), dos::error::none);
        const std::size_t at = sector.find(old_name);
        ASSERT_NE(at, std::string::npos) << old_name;
        ASSERT_EQ(at % 32, 0u);
        sector.replace(at, 11, new_name);
        ASSERT_EQ(dos::absolute_write(A.drive, first_sector, 1, sector.data()), dos::error::none);
    }
    std::uint32_t sector_of(std::uint32_t cluster) {
        return static_cast<std::uint32_t>(geometry('A').cluster_sector(cluster));
    }

    scratch tmp_;
    fs::path img_;
    std::map<std::string, std::uint32_t> cluster_;
};

TEST_F(FatAccessLookup, FindsDirectoriesOnly) {
    map_a(img_);
    struct row {
        const char* path;
        std::uint32_t expected;  // 0 not found, 1 root, else the mtools path's cluster
        const char* mtools;
    };
    const row rows[] = {
        {"A:\\", 1, nullptr},
        {"a:\\", 1, nullptr},
        {"A:\\A", 0, "::/A"},
        {"A:\\A\\B\\DEEP", 0, "::/A/B/DEEP"},
        {"a:\\a\\b\\deep", 0, "::/A/B/DEEP"},
        {"A:\\longname.ext", 0, "::/LONGNAME.EXT"},
        {"A:\\A\\B\\..\\C", 0, "::/A/C"},
        {"A:\\NOSUCH", 0, nullptr},
        {"A:\\A\\NOSUCH\\DEEP", 0, nullptr},
        {"A:\\FILE.TXT", 0, nullptr},  // a file is no directory
        {"A:\\LBL", 0, nullptr},       // nor is the volume label
        {"A:\\A\\B\\DEEP\\TOOLONGNAME", 0, nullptr},
    };
    for (const row& r : rows) {
        const std::uint32_t want = r.mtools ? cluster_.at(r.mtools) : r.expected;
        EXPECT_EQ(directory_cluster(r.path), want) << r.path;
    }
    // The drive's current directory makes relative paths work too.
    ASSERT_EQ(test_paths::change_directory("A:\\A"), dos::error::none);
    EXPECT_EQ(directory_cluster("A:B"), cluster_.at("::/A/B"));
}

// The search stops at the end-of-directory entry: a directory whose entry
// lies after it is not found. The lookup reads what the sector calls wrote.
TEST_F(FatAccessLookup, StopsAtTheEndOfTheDirectory) {
    map_a(img_);
    const vrem::drive_geometry A = geometry('A');
    std::string root(512, '\0');
    ASSERT_EQ(dos::absolute_read(A.drive, A.root_start, 1, root.data()), dos::error::none);
    const std::size_t at = root.find("LONGNAMEEXT");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(directory_cluster("A:\\LATER"), cluster_.at("::/LATER"));
    root[at] = '\0';  // LONGNAME.EXT's entry becomes the end of the directory
    ASSERT_EQ(dos::absolute_write(A.drive, A.root_start, 1, root.data()), dos::error::none);
    EXPECT_EQ(directory_cluster("A:\\LATER"), 0u);
    EXPECT_EQ(directory_cluster("A:\\A"), cluster_.at("::/A"));
}

// Lookups go through the volume's own directories, which a sector write
// renews: after A and then C are renamed on the disk, the old names are
// gone and the new ones found at once.
TEST_F(FatAccessLookup, LookupsSeeSectorWrites) {
    map_a(img_);
    const vrem::drive_geometry A = geometry('A');
    ASSERT_EQ(directory_cluster("A:\\A\\B"), cluster_.at("::/A/B"));
    rename_on_disk(A.root_start, "A          ", "Q          ");
    EXPECT_EQ(directory_cluster("A:\\A\\C"), 0u);
    EXPECT_EQ(directory_cluster("A:\\Q\\C"), cluster_.at("::/A/C"));
    rename_on_disk(sector_of(cluster_.at("::/A")), "C          ", "Z          ");
    EXPECT_EQ(directory_cluster("a:\\q\\c"), 0u);
    EXPECT_EQ(directory_cluster("a:\\q\\z"), cluster_.at("::/A/C"));
}

// A file's clusters are its chain as the FAT gives it, also when the chain
// is longer than the size says (three clusters, 100 bytes: what a crash
// while the file grew may leave); a chain that loops is refused, and so is
// one longer than a file of that size may have, without walking the volume.
TEST(FatAccessClusters, FileChainsAsTheFatGivesThem) {
    scratch tmp;
    const fs::path img = tmp / "v.img";
    volume_shape shape;
    shape.clusters = 5000;
    const volume_layout g = make_volume(img, shape);
    write_host(tmp / "s", pattern_text(3 * 512, 5));
    ASSERT_EQ(run("mcopy -i " + quoted(img) + " " + quoted(tmp / "s") + " ::/LONG.DAT"), 0);
    ASSERT_EQ(run("mcopy -i " + quoted(img) + " " + quoted(tmp / "s") + " ::/LOOP.DAT"), 0);
    const auto chain = chain_by_mtools(img, "::/LONG.DAT");
    ASSERT_EQ(chain.size(), 3u);
    const auto loop = chain_by_mtools(img, "::/LOOP.DAT");
    poke_fat(img, shape, g, loop[2], loop[0]);
    {
        // LONG.DAT's size becomes 100: its entry is the first of the root.
        std::fstream io(img, std::ios::binary | std::ios::in | std::ios::out);
        io.seekp(static_cast<std::streamoff>(std::uint64_t{g.root_start} * 512 + 28));
        io.put(100).put(0).put(0).put(0);
    }
    std::vector<std::uint32_t> clusters;
    ASSERT_EQ(file_clusters(img, {"LONG.DAT"}, clusters), dos::error::none);
    EXPECT_EQ(clusters, chain);
    EXPECT_EQ(file_clusters(img, {"LOOP.DAT"}, clusters), dos::error::read_fault);
    EXPECT_EQ(file_clusters(img, {"NONE.DAT"}, clusters), dos::error::file_not_found);
}

// ---------------------------------------------------------------- drive letters

// Every letter from A to Z reaches its drive (N and Z as well as A, in either
// case); a character that is no letter is refused, an unmapped letter is
// an unusable drive.
TEST(FatAccessLetters, AToZ) {
    scratch tmp;
    const fs::path img = tmp / "floppy.img";
    ASSERT_EQ(run("mkfs.fat -C " + quoted(img) + " 1440"), 0);
    ASSERT_EQ(run("mmd -i " + quoted(img) + " ::/D"), 0);
    const std::uint32_t d_cluster = chain_by_mtools(img, "::/D").at(0);
    fs::copy_file(img, tmp / "n.img");
    fs::copy_file(img, tmp / "z.img");
    ::setenv("DOSDRIVE_N", (tmp / "n.img").c_str(), 1);
    ::setenv("DOSDRIVE_Z", (tmp / "z.img").c_str(), 1);
    map_a(img);
    std::string buffer(512, '\0');
    for (char letter : {'A', 'N', 'n', 'Z'}) {
        SCOPED_TRACE(letter);
        vrem::drive_geometry g;
        ASSERT_EQ(vrem::load_drive_geometry(letter, g), vrem::geometry_result::loaded);
        EXPECT_EQ(g.drive, (letter & ~0x20) - 'A');
        ASSERT_EQ(dos::absolute_read(g.drive, 0, 1, buffer.data()), dos::error::none);
        EXPECT_EQ(static_cast<unsigned char>(buffer[510]), 0x55);
        EXPECT_EQ(directory_cluster(std::string(1, letter) + ":\\D"), d_cluster);
    }
    vrem::drive_geometry g;
    for (char letter : {'@', '[', '1'}) EXPECT_EQ(vrem::load_drive_geometry(letter, g), vrem::geometry_result::no_letter) << letter;
    EXPECT_EQ(vrem::load_drive_geometry('B', g), vrem::geometry_result::no_volume);
    ::unsetenv("DOSDRIVE_Z");
    unmap_all();
}

// A sector call that the drive refuses hands back the drive's own DOS code,
// so the caller can tell a sector outside the volume from a write to a
// read-only image.
TEST(FatAccessSectors, FailuresKeepTheDosCode) {
    scratch tmp;
    const fs::path img = tmp / "floppy.img";
    ASSERT_EQ(run("mkfs.fat -C " + quoted(img) + " 1440"), 0);
    map_a(img);
    std::string buffer(512, '\0');
    vrem::drive_geometry A = geometry('A');
    EXPECT_EQ(dos::absolute_read(A.drive, 2880, 1, buffer.data()), dos::error::sector_not_found);
    EXPECT_EQ(dos::absolute_write(A.drive, 2880, 1, buffer.data()), dos::error::sector_not_found);
    unmap_all();
    fs::permissions(img, fs::perms::owner_write, fs::perm_options::remove);
    map_a(img);
    A = geometry('A');
    ASSERT_EQ(dos::absolute_read(A.drive, 0, 1, buffer.data()), dos::error::none);
    EXPECT_EQ(dos::absolute_write(A.drive, 0, 1, buffer.data()), dos::error::access_denied);
    unmap_all();
}

}  // namespace
