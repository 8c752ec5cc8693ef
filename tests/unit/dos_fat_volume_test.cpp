// Image drives through the DOS services, on volumes made by mkfs.fat and
// filled by mtools, checked afterwards with mtools and fsck.fat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "tests/unit/dos_error_printer.h"
#include "tests/unit/dos_typed_paths.h"
#include "dos/fat/image_drive.h"
#include "dos/base/drive.h"
#include "tests/unit/dos_fat_image.h"

using namespace fat_test;

namespace {

// One volume layout under test: mkfs.fat options, size in KiB (the last argument mkfs.fat gets),
// and whether SetUp embeds the volume in a disk image behind a partition table.
struct format {
    const char* name;
    const char* mkfs;       // options of mkfs.fat
    unsigned size_kb;       // volume size
    bool partitioned;       // inside an MBR partition table (second entry)
};

// Each row becomes one instantiation of every ImageDrive test. fat16_64mb_32bit_count has 65536
// KiB, which is 131072 sectors of 512 bytes; that is above 65535, so the boot sector's 16-bit
// total at 0x13 is zero and the 32-bit one at 0x20 is used.
const format FORMATS[] = {
    {"floppy_fat12", "-F 12", 1440, false},
    {"fat16_32mb", "-F 16", 32000, false},
    {"fat16_64mb_32bit_count", "-F 16", 65536, false},
    {"fat16_2048_byte_sectors", "-F 16 -S 2048", 65536, false},
    {"fat12_1024_byte_sectors", "-F 12 -S 1024", 4000, false},
    {"fat12_4096_byte_sectors", "-F 12 -S 4096", 16384, false},
    {"partitioned_fat16", "-F 16", 20000, true},
};

// One MiB, so the second partition starts at sector 2048 of 512 bytes; the first partition
// (sectors 63 to 162) fits wholly before it.
constexpr std::uint64_t PARTITION_OFFSET = 1 << 20;

// Stores v little-endian at s[at..at+3], as MBR fields are laid out; s must already be at least
// at+4 bytes long.
void put_le32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Builds a fresh volume per format in SetUp, maps it as drive X, and unmaps it in TearDown. Tests
// use the DOS services on X, then call settle() before any mtools or fsck.fat check, because those
// read volume_.
class ImageDrive : public ::testing::TestWithParam<format> {
protected:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        const format& f = GetParam();
        volume_ = tmp_ / "volume.img";
        ASSERT_EQ(run("mkfs.fat -C -n TESTVOL " + std::string(f.mkfs) + " '" + volume_.string() + "' " +
                      std::to_string(f.size_kb)),
                  0);
        write_host(tmp_ / "a.txt", "hello\r\n");
        // mcopy -m below keeps this modification time, which ListsEntriesInDiskOrderAsDosShowsThem
        // checks in A.TXT's date and time fields.
        ASSERT_EQ(run("touch -d '2001-02-03 04:05:06' '" + (tmp_ / "a.txt").string() + "'"), 0);
        // 70000 bytes spans many clusters at every cluster size in FORMATS, so BIG.BIN has a real
        // chain.
        big_ = pattern_text(70000, 1);
        write_host(tmp_ / "big.bin", big_);
        long_ = pattern_text(3000, 2);
        write_host(tmp_ / "long.bin", long_);
        const std::string i = " -i '" + volume_.string() + "' ";
        ASSERT_EQ(run("mcopy -m" + i + "'" + (tmp_ / "a.txt").string() + "' ::/A.TXT"), 0);
        ASSERT_EQ(run("mcopy" + i + "'" + (tmp_ / "big.bin").string() + "' ::/BIG.BIN"), 0);
        // The long name makes mtools write long-name slots plus the short alias LONGFI~1.BIN that
        // the DOS side sees.
        ASSERT_EQ(run("mcopy" + i + "'" + (tmp_ / "long.bin").string() + "' '::/Long File Name.bin'"), 0);
        ASSERT_EQ(run("mmd" + i + "::/SUB ::/SUB/DEEP ::/EMPTY"), 0);
        // Three copies of a.txt, each given one attribute below: hidden, read-only and system.
        for (const char* n : {"H.TXT", "R.TXT", "S.SYS"})
            ASSERT_EQ(run("mcopy" + i + "'" + (tmp_ / "a.txt").string() + "' ::/SUB/" + n), 0);
        ASSERT_EQ(run("mattrib" + i + "+h ::/SUB/H.TXT"), 0);
        ASSERT_EQ(run("mattrib" + i + "+r ::/SUB/R.TXT"), 0);
        ASSERT_EQ(run("mattrib" + i + "+s ::/SUB/S.SYS"), 0);
        // Unpartitioned formats map volume_ itself; partitioned ones replace image_ with the disk
        // built below.
        image_ = volume_;
        if (f.partitioned) {
            // A disk: MBR with a Linux partition first, the FAT16 volume second.
            std::string disk(PARTITION_OFFSET, '\0');
            const std::uint32_t sectors = f.size_kb * 2;
            // Partition table entries start at byte 446 and are 16 bytes each; within an entry,
            // byte 4 is the type, bytes 8 to 11 the first sector and bytes 12 to 15 the sector
            // count.
            disk[446 + 4] = static_cast<char>(0x83);
            put_le32(disk, 446 + 8, 63);
            put_le32(disk, 446 + 12, 100);
            disk[446 + 16 + 4] = 0x06;
            put_le32(disk, 446 + 16 + 8, static_cast<std::uint32_t>(PARTITION_OFFSET / 512));
            // The volume's size in 512-byte sectors: size_kb times two, for example 20000 KiB
            // gives 40000 sectors.
            put_le32(disk, 446 + 16 + 12, sectors);
            // The two-byte boot signature closing the MBR sector.
            disk[510] = 0x55;
            disk[511] = static_cast<char>(0xAA);
            const std::string volume = read_host(volume_);
            volume_size_ = volume.size();
            // What lies outside the partition must never change.
            outside_ = disk;
            // A 64 KiB tail of 'Z' after the partition; settle() checks that it is untouched, so a
            // write past the volume's end shows up.
            disk += volume + std::string(65536, 'Z');
            image_ = tmp_ / "disk.img";
            write_host(image_, disk);
        }
        ASSERT_EQ(map_x(image_), 0);
    }
    void TearDown() override { unmap_x(); }

    // Releases the drive and brings the volume's bytes into volume_ for
    // mtools and fsck.fat.
    void settle() {
        unmap_x();
        if (GetParam().partitioned) {
            const std::string disk = read_host(image_);
            // The disk must not have grown or shrunk: the MBR area plus the volume plus the
            // 65536-byte tail.
            ASSERT_EQ(disk.size(), PARTITION_OFFSET + volume_size_ + 65536);
            EXPECT_EQ(disk.substr(0, PARTITION_OFFSET), outside_);
            EXPECT_EQ(disk.substr(PARTITION_OFFSET + volume_size_), std::string(65536, 'Z'));
            write_host(volume_, disk.substr(PARTITION_OFFSET, volume_size_));
        }
    }
    // Runs an mtools command against volume_, appending -i, and fails the test on a nonzero exit;
    // the output is returned for searching.
    std::string mtools(const std::string& command) {
        std::string out;
        EXPECT_EQ(run(command + " -i '" + volume_.string() + "'", &out), 0) << out;
        return out;
    }
    std::string copy_out(const std::string& dos_name) {
        const fs::path out = tmp_ / "copy.out";
        // Removed first so a failed mcopy cannot return the previous call's file.
        fs::remove(out);
        EXPECT_EQ(run("mcopy -i '" + volume_.string() + "' '" + dos_name + "' '" + out.string() + "'"), 0);
        return read_host(out);
    }
    void expect_clean() {
        std::string out;
        EXPECT_EQ(fsck(volume_, &out), 0) << out;
    }

    scratch tmp_;
    fs::path volume_, image_;
    std::string big_, long_;
    std::string outside_;          // a partitioned disk's bytes before the partition
    // Set only for partitioned formats, where settle() uses it to cut the volume out of the disk.
    std::size_t volume_size_ = 0;
};

TEST_P(ImageDrive, ListsEntriesInDiskOrderAsDosShowsThem) {
    // Attribute mask 0x3F admits every entry, the volume label included. Entries come in directory
    // order, not sorted, and the long-named file appears under its short alias.
    EXPECT_EQ(names_of(find_all("X:\\*.*", 0x3F)),
              (std::vector<std::string>{"TESTVOL", "A.TXT", "BIG.BIN", "LONGFI~1.BIN", "SUB", "EMPTY"}));
    EXPECT_EQ(names_of(find_all("X:\\*.*", 0x16)),
              (std::vector<std::string>{"A.TXT", "BIG.BIN", "LONGFI~1.BIN", "SUB", "EMPTY"}));
    // 0x08 alone returns only the volume label.
    EXPECT_EQ(names_of(find_all("X:\\*.*", 0x08)), (std::vector<std::string>{"TESTVOL"}));
    // Mask 0 still lists the read-only R.TXT but hides the hidden H.TXT, the system S.SYS and the
    // directory DEEP.
    EXPECT_EQ(names_of(find_all("X:\\SUB\\*.*", 0)), (std::vector<std::string>{"R.TXT"}));
    const auto sub = find_all("X:\\SUB\\*.*", 0x16);
    ASSERT_EQ(names_of(sub), (std::vector<std::string>{".", "..", "DEEP", "H.TXT", "R.TXT", "S.SYS"}));
    EXPECT_EQ(sub[2].attributes, 0x10);
    // Each file's attributes are its one attribute plus 0x20 (archive), which mcopy sets: hidden
    // 0x02, read-only 0x01, system 0x04.
    EXPECT_EQ(sub[3].attributes, 0x22);
    EXPECT_EQ(sub[4].attributes, 0x21);
    EXPECT_EQ(sub[5].attributes, 0x24);
    EXPECT_EQ(names_of(find_all("X:\\SUB\\DEEP\\*.*", 0x16)), (std::vector<std::string>{".", ".."}));

    const auto files = find_all("X:\\*.*", 0);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].size, 7u);
    // DOS dates are (year - 1980) << 9 | month << 5 | day, so 2001-02-03 gives 21, 2, 3. Times are
    // hour << 11 | minute << 5 | seconds / 2, so 04:05:06 gives 4, 5, 3.
    EXPECT_EQ(files[0].date, (21 << 9) | (2 << 5) | 3);
    EXPECT_EQ(files[0].time, (4 << 11) | (5 << 5) | 3);
    EXPECT_EQ(files[1].size, 70000u);
    EXPECT_EQ(files[2].size, 3000u);
    // '?' matches a one-character base name, and mask 0x06 adds hidden and system files to the
    // normal ones.
    EXPECT_EQ(names_of(find_all("X:\\SUB\\?.*", 0x06)), (std::vector<std::string>{"H.TXT", "R.TXT", "S.SYS"}));
    dos::find_record none;
    EXPECT_EQ(dos::find_first("X:\\NOSUCH\\*.*", 0x16, none), dos::error::path_not_found);

    dos::disk_free df;
    ASSERT_EQ(dos::get_disk_free_space(DRIVE_X, df), dos::error::none);
    settle();
    // mdir's "N bytes free" is the free cluster count times the cluster size.
    std::string listing = mtools("mdir");
    const auto at = listing.find("bytes free");
    ASSERT_NE(at, std::string::npos) << listing;
    // From the start of the line holding "bytes free", only the digits are kept, so any separators
    // mdir prints between digit groups are dropped.
    const auto line_start = listing.rfind('\n', at) + 1;
    std::string digits;
    for (auto k = line_start; k < at; ++k)
        if (std::isdigit(static_cast<unsigned char>(listing[k]))) digits += listing[k];
    // For example, 15920 free clusters of one 512-byte sector each must read as 8151040.
    EXPECT_EQ(std::to_string(df.free_clusters * df.sectors_per_cluster * df.bytes_per_sector), digits);
    std::string info;
    ASSERT_EQ(run("fsck.fat -n '" + volume_.string() + "'", &info), 0);
    // "volume.img: 8 files, 40/15960 clusters"
    EXPECT_NE(info.find("/" + std::to_string(df.total_clusters) + " clusters"), std::string::npos) << info;
}

TEST_P(ImageDrive, ReadsAndWritesFiles) {
    std::string data;
    ASSERT_EQ(read_file("X:\\BIG.BIN", data), dos::error::none);
    EXPECT_EQ(data, big_);
    // Lookup is case-insensitive and goes through the short alias.
    ASSERT_EQ(read_file("x:\\longfi~1.bin", data), dos::error::none);
    EXPECT_EQ(data, long_);
    EXPECT_EQ(read_file("X:\\NOPE.TXT", data), dos::error::file_not_found);
    EXPECT_EQ(read_file("X:\\NOPE\\A.TXT", data), dos::error::path_not_found);
    dos::file f;
    // A read-only file cannot be opened for writing, and a directory cannot be opened as a file.
    EXPECT_NE(dos::open_file("X:\\SUB\\R.TXT", dos::open_mode::write, f), dos::error::none);
    EXPECT_NE(dos::open_file("X:\\SUB", dos::open_mode::read, f), dos::error::none);

    const std::string fresh = pattern_text(50000, 3);
    ASSERT_EQ(write_file("X:\\SUB\\NEW.DAT", fresh), dos::error::none);
    ASSERT_EQ(write_file("X:\\A.TXT", "replaced"), dos::error::none);  // truncates the old one
    ASSERT_EQ(write_file("X:\\EMPTY\\ZERO.TXT", ""), dos::error::none);

    // In place, past the end, and cut.
    {
        dos::file g;
        ASSERT_EQ(dos::open_file("X:\\BIG.BIN", dos::open_mode::read_write, g), dos::error::none);
        // The seek and write at 100 change bytes in place without changing the size; the later
        // seek to 40000 plus truncate() cuts the file there.
        ASSERT_EQ(g.seek(100), dos::error::none);
        ASSERT_EQ(g.write("XYZ", 3), dos::error::none);
        ASSERT_EQ(g.seek(40000), dos::error::none);
        ASSERT_EQ(g.truncate(), dos::error::none);
        std::uint64_t size = 0;
        ASSERT_EQ(g.size(size), dos::error::none);
        EXPECT_EQ(size, 40000u);
        ASSERT_EQ(g.close(), dos::error::none);
    }
    {
        dos::file g;
        ASSERT_EQ(dos::open_file("X:\\SUB\\DEEP\\..\\NEW.DAT", dos::open_mode::read_write, g), dos::error::none);
        // NEW.DAT holds 50000 bytes, so writing at 60000 leaves a 10000-byte gap. The checks below
        // expect that gap to read as zeros and the size to be 60003.
        ASSERT_EQ(g.seek(60000), dos::error::none);
        ASSERT_EQ(g.write("end", 3), dos::error::none);
        ASSERT_EQ(g.close(), dos::error::none);
    }
    const std::tm now = dos::get_date_time();
    const auto made = find_all("X:\\SUB\\NEW.DAT", 0);
    ASSERT_EQ(made.size(), 1u);
    // A file made through the drive is stamped with today's date in the same packed layout, and
    // gets only the archive attribute.
    EXPECT_EQ(made[0].date, ((now.tm_year - 80) << 9) | ((now.tm_mon + 1) << 5) | now.tm_mday);
    EXPECT_EQ(made[0].attributes, 0x20);
    EXPECT_EQ(made[0].size, 60003u);

    settle();
    std::string expected_big = big_.substr(0, 40000);
    expected_big.replace(100, 3, "XYZ");
    EXPECT_EQ(copy_out("::/BIG.BIN"), expected_big);
    EXPECT_EQ(copy_out("::/SUB/NEW.DAT"), fresh + std::string(10000, '\0') + "end");
    EXPECT_EQ(copy_out("::/A.TXT"), "replaced");
    EXPECT_EQ(copy_out("::/EMPTY/ZERO.TXT"), "");
    EXPECT_EQ(copy_out("::/Long File Name.bin"), long_);
    expect_clean();
}

TEST_P(ImageDrive, DeletesFilesAndEmptyDirectories) {
    dos::disk_free before;
    ASSERT_EQ(dos::get_disk_free_space(DRIVE_X, before), dos::error::none);
    EXPECT_EQ(dos::delete_file("X:\\LONGFI~1.BIN"), dos::error::none);
    EXPECT_EQ(dos::delete_file("X:\\BIG.BIN"), dos::error::none);
    EXPECT_EQ(dos::delete_file("X:\\BIG.BIN"), dos::error::file_not_found);
    EXPECT_EQ(dos::delete_file("X:\\SUB\\R.TXT"), dos::error::access_denied);
    EXPECT_EQ(dos::delete_file("X:\\SUB"), dos::error::access_denied);
    EXPECT_EQ(dos::delete_file("X:\\SUB\\H.TXT"), dos::error::none);
    EXPECT_EQ(test_paths::remove_directory("X:\\SUB"), dos::error::access_denied);  // not empty
    EXPECT_EQ(test_paths::remove_directory("X:\\A.TXT"), dos::error::path_not_found);
    EXPECT_EQ(test_paths::remove_directory("X:\\EMPTY"), dos::error::none);
    EXPECT_EQ(test_paths::remove_directory("X:\\SUB\\DEEP"), dos::error::none);
    EXPECT_EQ(test_paths::set_file_attributes("X:\\SUB\\R.TXT", 0x20), dos::error::none);
    EXPECT_EQ(dos::delete_file("X:\\SUB\\R.TXT"), dos::error::none);
    EXPECT_EQ(dos::delete_file("X:\\SUB\\S.SYS"), dos::error::none);
    EXPECT_EQ(test_paths::remove_directory("X:\\SUB"), dos::error::none);
    EXPECT_EQ(names_of(find_all("X:\\*.*", 0x16)), (std::vector<std::string>{"A.TXT"}));

    dos::disk_free after;
    ASSERT_EQ(dos::get_disk_free_space(DRIVE_X, after), dos::error::none);
    // Bytes per cluster, used to turn each removed file's size into clusters, rounding up.
    const std::uint64_t cluster = before.sectors_per_cluster * std::uint64_t{before.bytes_per_sector};
    const auto clusters = [&](std::uint64_t bytes) { return (bytes + cluster - 1) / cluster; };
    // BIG, the long-named file, H, R, S and the three directories.
    EXPECT_EQ(after.free_clusters - before.free_clusters, clusters(70000) + clusters(3000) + 3 * clusters(7) + 3);

    settle();
    const std::string listing = mtools("mdir -a ::/");
    EXPECT_EQ(listing.find("Long File Name"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("BIG"), std::string::npos) << listing;
    EXPECT_NE(listing.find("A        TXT"), std::string::npos) << listing;
    expect_clean();
}

// The files of a listing are deleted through it: only the entry listed, and
// refused where a path-based delete would be.
TEST_P(ImageDrive, DeletesFilesThroughTheListingThatShowedThem) {
    // A first change takes the exclusive lock; the listing below is read
    // under it, so its directory is used where it was found.
    ASSERT_EQ(dos::delete_file("X:\\A.TXT"), dos::error::none);
    dos::find_record r;
    ASSERT_EQ(dos::find_first("X:\\SUB\\*.*", 0x16, r), dos::error::none);
    // Ties later deletes to the directory this listing read, not to a path looked up again.
    const dos::listed_dir sub = dos::listed_directory(r);
    std::map<std::string, dos::find_record> seen;
    do seen[r.name] = r;
    while (dos::find_next(r) == dos::error::none);
    // Deletes a listed entry after replacing its node. This way a test can present an entry whose
    // name matches but whose data reference does not.
    const auto remove = [&](const std::string& name, std::uint64_t node) {
        dos::dir_entry entry = seen.at(name);
        entry.ref.node = node;
        dos::claim_conflict conflict;
        return dos::delete_listed_file(sub, entry, false, conflict);
    };
    EXPECT_EQ(remove("R.TXT", seen.at("R.TXT").ref.node), dos::error::access_denied);  // read-only
    EXPECT_EQ(remove("DEEP", seen.at("DEEP").ref.node), dos::error::access_denied);    // a directory
    // An entry of that name whose data lies elsewhere is not the one listed.
    EXPECT_EQ(remove("S.SYS", seen.at("S.SYS").ref.node + 1), dos::error::directory_changed);
    EXPECT_EQ(remove("H.TXT", seen.at("H.TXT").ref.node), dos::error::none);
    // A second delete of the same listed entry finds nothing, rather than removing some other
    // entry.
    EXPECT_EQ(remove("H.TXT", seen.at("H.TXT").ref.node), dos::error::file_not_found);
    EXPECT_EQ(names_of(find_all("X:\\SUB\\*.*", 0x16)), (std::vector<std::string>{".", "..", "DEEP", "R.TXT", "S.SYS"}));
    settle();
    EXPECT_EQ(copy_out("::/SUB/S.SYS"), "hello\r\n");
    expect_clean();
}

// A listing read before another program changed the volume is checked
// against the volume as it is now: a file put in the listed one's place is
// kept.
TEST_P(ImageDrive, AListedFileReplacedByAnotherProgramIsKept) {
    dos::find_record r;
    ASSERT_EQ(dos::find_first("X:\\SUB\\H.TXT", 0x16, r), dos::error::none);
    const dos::listed_dir sub = dos::listed_directory(r);
    // The listing holds a shared lock only; mtools takes none.
    std::string where = "'" + image_.string() + "'";
    // mtools' @@offset suffix points it at the partition inside the disk image, so mtools changes
    // the same bytes the drive maps.
    if (GetParam().partitioned) where = "'" + image_.string() + "@@" + std::to_string(PARTITION_OFFSET) + "'";
    std::string out;
    ASSERT_EQ(run("mren -i " + where + " ::/SUB/H.TXT ::/SUB/OLD.TXT", &out), 0) << out;
    ASSERT_EQ(run("mcopy -i " + where + " '" + (tmp_ / "long.bin").string() + "' ::/SUB/H.TXT", &out), 0) << out;
    // The place the listing showed H.TXT at now holds OLD.TXT: the volume has
    // been read again since the listing, whose files are no longer known by
    // their places.
    dos::claim_conflict conflict;
    EXPECT_EQ(dos::delete_listed_file(sub, r, false, conflict), dos::error::directory_changed);
    settle();
    EXPECT_EQ(copy_out("::/SUB/H.TXT"), long_);
    EXPECT_EQ(copy_out("::/SUB/OLD.TXT"), "hello\r\n");
    expect_clean();
}

TEST_P(ImageDrive, RenameReplacesTheTargetInOneStep) {
    // Both files are written first, so the rename below has an existing target to replace.
    ASSERT_EQ(write_file("X:\\SUB\\DOSHELP.HLP", "old help"), dos::error::none);
    ASSERT_EQ(write_file("X:\\SUB\\DOSHELP.TMP", pattern_text(9000, 4)), dos::error::none);
    ASSERT_EQ(dos::rename_file("X:\\SUB\\DOSHELP.TMP", "X:\\SUB\\DOSHELP.HLP"), dos::error::none);
    EXPECT_EQ(dos::rename_file("X:\\SUB\\DOSHELP.TMP", "X:\\SUB\\OTHER"), dos::error::file_not_found);
    // Renaming onto a read-only file or onto a directory is refused rather than replacing it.
    EXPECT_EQ(dos::rename_file("X:\\A.TXT", "X:\\SUB\\R.TXT"), dos::error::access_denied);  // read-only target
    EXPECT_EQ(dos::rename_file("X:\\A.TXT", "X:\\SUB"), dos::error::access_denied);         // directory target
    ASSERT_EQ(dos::rename_file("X:\\A.TXT", "X:\\SUB\\DEEP\\MOVED.TXT"), dos::error::none);
    ASSERT_EQ(dos::rename_file("X:\\LONGFI~1.BIN", "X:\\SHORT.BIN"), dos::error::none);
    // Directories can be renamed too; the listing order below shows that renamed entries keep
    // their directory slots.
    ASSERT_EQ(dos::rename_file("X:\\EMPTY", "X:\\FULL"), dos::error::none);
    EXPECT_EQ(names_of(find_all("X:\\*.*", 0x16)), (std::vector<std::string>{"BIG.BIN", "SHORT.BIN", "SUB", "FULL"}));
    settle();
    EXPECT_EQ(copy_out("::/SUB/DOSHELP.HLP"), pattern_text(9000, 4));
    EXPECT_EQ(copy_out("::/SUB/DEEP/MOVED.TXT"), "hello\r\n");
    EXPECT_EQ(copy_out("::/SHORT.BIN"), long_);
    const std::string listing = mtools("mdir -a ::/SUB");
    EXPECT_EQ(listing.find("DOSHELP  TMP"), std::string::npos) << listing;
    expect_clean();
}

TEST_P(ImageDrive, SectorsAndFileSystemSeeTheSameBytes) {
    dos::disk_free df;
    ASSERT_EQ(dos::get_disk_free_space(DRIVE_X, df), dos::error::none);
    const std::size_t bps = df.bytes_per_sector;
    std::string sector(bps, '\0');
    ASSERT_EQ(dos::absolute_read(SECTOR_DRIVE_X, 0, 1, sector.data()), dos::error::none);
    // Sector 0 of the sector drive is the volume's boot sector even when it sits in a partition,
    // so sector numbers count from the volume's start, not the disk's.
    EXPECT_EQ(sector, read_host(volume_).substr(0, bps));  // the volume's boot sector
    const auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(sector[at]) |
                                     (static_cast<unsigned char>(sector[at + 1]) << 8));
    };
    std::uint32_t total = u16(0x13);
    // A zero 16-bit total means the 32-bit total at 0x20 is used, as in the 64 MB FAT16 format.
    if (total == 0) total = u16(0x20) | (u16(0x22) << 16);
    const unsigned reserved = u16(0x0E), fats = static_cast<unsigned char>(sector[0x10]), spf = u16(0x16);
    // On FAT12 and FAT16 the fixed root directory follows the reserved sectors and every FAT copy.
    const unsigned root_start = reserved + fats * spf;
    EXPECT_EQ(dos::absolute_read(SECTOR_DRIVE_X, total - 1, 1, sector.data()), dos::error::none);
    // The last sector can be read; one sector past the end, or a two-sector read hanging over it,
    // is refused.
    EXPECT_NE(dos::absolute_read(SECTOR_DRIVE_X, total, 1, sector.data()), dos::error::none);
    EXPECT_NE(dos::absolute_read(SECTOR_DRIVE_X, total - 1, 2, sector.data()), dos::error::none);
    EXPECT_NE(dos::absolute_write(SECTOR_DRIVE_X, total, 1, sector.data()), dos::error::none);

    // A root entry renamed below the file system is what the next search sees,
    // though the root was read (and kept) just before.
    EXPECT_EQ(names_of(find_all("X:\\?.TXT", 0)), (std::vector<std::string>{"A.TXT"}));
    ASSERT_EQ(dos::absolute_read(SECTOR_DRIVE_X, root_start, 1, sector.data()), dos::error::none);
    const auto at = sector.find("A       TXT");
    ASSERT_NE(at, std::string::npos);
    sector[at] = 'Q';
    ASSERT_EQ(dos::absolute_write(SECTOR_DRIVE_X, root_start, 1, sector.data()), dos::error::none);
    EXPECT_EQ(names_of(find_all("X:\\?.TXT", 0)), (std::vector<std::string>{"Q.TXT"}));

    // A cluster marked used in every FAT copy below the file system is no
    // longer counted free.
    // The last cluster of the volume is still free.
    const bool fat12 = df.total_clusters < 4085;
    // Data clusters are numbered from 2, so the highest one is total_clusters + 1.
    const auto cluster = static_cast<unsigned>(df.total_clusters + 1);
    // A FAT12 entry starts at byte n + n/2: for cluster 341, byte 511, which crosses a 512-byte
    // sector boundary. A FAT16 entry starts at byte 2n.
    const std::size_t offset = fat12 ? cluster + cluster / 2 : std::size_t{cluster} * 2;
    // Two sectors, so that a 12-bit entry across a sector boundary is whole.
    const unsigned fat_sector = static_cast<unsigned>(offset / bps);
    // A second sector is read only if the FAT has one after fat_sector.
    const unsigned span = fat_sector + 1 < spf ? 2 : 1;
    std::string fat(span * bps, '\0');
    ASSERT_EQ(dos::absolute_read(SECTOR_DRIVE_X, reserved + fat_sector, span, fat.data()), dos::error::none);
    const std::size_t off = offset % bps;
    const auto set_entry = [&](unsigned value) {
        if (fat12) {
            unsigned w = static_cast<unsigned char>(fat[off]) | (static_cast<unsigned char>(fat[off + 1]) << 8);
            // An odd cluster's entry is the upper 12 bits of the 16-bit word, and an even one's
            // the lower 12; the other cluster's nibble sharing the word is kept.
            w = (cluster & 1) ? ((w & 0xF) | (value << 4)) : ((w & 0xF000) | value);
            fat[off] = static_cast<char>(w & 0xFF);
            fat[off + 1] = static_cast<char>(w >> 8);
        } else {
            fat[off] = static_cast<char>(value & 0xFF);
            fat[off + 1] = static_cast<char>(value >> 8);
        }
    };
    // The end-of-chain value marks the cluster as used without linking it anywhere.
    set_entry(fat12 ? 0xFFF : 0xFFFF);
    // Every FAT copy gets the same sectors, so the copies agree and fsck.fat finds no mismatch.
    for (unsigned k = 0; k < fats; ++k)
        ASSERT_EQ(dos::absolute_write(SECTOR_DRIVE_X, reserved + k * spf + fat_sector, span, fat.data()), dos::error::none);
    dos::disk_free after;
    ASSERT_EQ(dos::get_disk_free_space(DRIVE_X, after), dos::error::none);
    EXPECT_EQ(after.free_clusters + 1, df.free_clusters);
    // Now free it again so the volume stays clean.
    set_entry(0);
    for (unsigned k = 0; k < fats; ++k)
        ASSERT_EQ(dos::absolute_write(SECTOR_DRIVE_X, reserved + k * spf + fat_sector, span, fat.data()), dos::error::none);
    ASSERT_EQ(dos::get_disk_free_space(DRIVE_X, after), dos::error::none);
    EXPECT_EQ(after.free_clusters, df.free_clusters);
    settle();
    EXPECT_NE(mtools("mdir ::/").find("Q        TXT"), std::string::npos);
    expect_clean();
}

// Test names get the format's name, for example ImageDrive.ReadsAndWritesFiles/floppy_fat12.
INSTANTIATE_TEST_SUITE_P(Formats, ImageDrive, ::testing::ValuesIn(FORMATS),
                         [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------- one floppy

class Floppy : public ::testing::Test {
protected:
    void SetUp() override {
        image_ = tmp_ / "floppy.img";
        ASSERT_EQ(run("mkfs.fat -C '" + image_.string() + "' 1440"), 0);
        write_host(tmp_ / "a.txt", "alpha");
        ASSERT_EQ(run("mcopy -i '" + image_.string() + "' '" + (tmp_ / "a.txt").string() + "' ::/A.TXT"), 0);
        ASSERT_EQ(run("mmd -i '" + image_.string() + "' ::/DIR"), 0);
    }
    void TearDown() override { unmap_x(); }
    scratch tmp_;
    fs::path image_;
};

TEST_F(Floppy, SubdirectoryGrowsAndRootFillsUp) {
    ASSERT_EQ(map_x(image_), 0);
    // 512-byte clusters hold 16 entries: DIR grows over several clusters.
    for (int k = 0; k < 40; ++k) ASSERT_EQ(write_file("X:\\DIR\\F" + std::to_string(k) + ".TXT", "x"), dos::error::none) << k;
    EXPECT_EQ(find_all("X:\\DIR\\*.*", 0).size(), 40u);
    // The root holds 224 entries (A.TXT and DIR take two) and never grows.
    int made = 0;
    dos::error rc = dos::error::none;
    while ((rc = write_file("X:\\R" + std::to_string(made) + ".TXT", "")) == dos::error::none) ++made;
    // When the fixed root has no free entry, creating a file fails with access_denied.
    EXPECT_EQ(rc, dos::error::access_denied);
    EXPECT_EQ(made, 222);
    unmap_x();
    std::string listing;
    ASSERT_EQ(run("mdir -i '" + image_.string() + "' ::/DIR", &listing), 0);
    EXPECT_NE(listing.find("42 files"), std::string::npos) << listing;
    std::string out;
    EXPECT_EQ(fsck(image_, &out), 0) << out;
}

TEST_F(Floppy, FullDiskFailsTheWriteAndKeepsTheVolumeClean) {
    ASSERT_EQ(map_x(image_), 0);
    dos::disk_free before;
    ASSERT_EQ(dos::get_disk_free_space(DRIVE_X, before), dos::error::none);
    const std::string huge = pattern_text(1500000, 5);
    dos::file f;
    ASSERT_EQ(dos::create_file("X:\\HUGE.BIN", f), dos::error::none);
    // The whole write fails on a full disk. The expectation on free clusters below requires that
    // the failed write leaves no cluster taken.
    EXPECT_EQ(f.write(huge.data(), huge.size()), dos::error::write_fault);
    // 1000 bytes take two 512-byte clusters, which is the drop expected in free clusters.
    ASSERT_EQ(f.write(huge.data(), 1000), dos::error::none);  // what fits still goes
    ASSERT_EQ(f.close(), dos::error::none);
    dos::disk_free after;
    ASSERT_EQ(dos::get_disk_free_space(DRIVE_X, after), dos::error::none);
    EXPECT_EQ(after.free_clusters, before.free_clusters - 2);
    unmap_x();
    std::string out;
    EXPECT_EQ(fsck(image_, &out), 0) << out;
}

TEST_F(Floppy, LongChainCrossesFatSectorBoundaries) {
    // 700 clusters: 12-bit entries 341-342 and 682-683 straddle FAT sectors.
    ASSERT_EQ(map_x(image_), 0);
    const std::string data = pattern_text(700 * 512 - 100, 6);
    ASSERT_EQ(write_file("X:\\DIR\\LONG.BIN", data), dos::error::none);
    std::string back;
    ASSERT_EQ(read_file("X:\\DIR\\LONG.BIN", back), dos::error::none);
    EXPECT_EQ(back, data);
    unmap_x();
    ASSERT_EQ(run("mcopy -i '" + image_.string() + "' ::/DIR/LONG.BIN '" + (tmp_ / "long.out").string() + "'"), 0);
    EXPECT_EQ(read_host(tmp_ / "long.out"), data);
    std::string out;
    EXPECT_EQ(fsck(image_, &out), 0) << out;
    ASSERT_EQ(map_x(image_), 0);
    EXPECT_EQ(dos::delete_file("X:\\DIR\\LONG.BIN"), dos::error::none);
    unmap_x();
    EXPECT_EQ(fsck(image_, &out), 0) << out;
    // After the delete, fsck.fat counts only the clusters of A.TXT and DIR as used.
    EXPECT_NE(out.find(" 2/2847 clusters"), std::string::npos) << out;  // A.TXT and DIR
}

TEST_F(Floppy, ReadOnlyImageRefusesEveryChange) {
    // With the image file read-only for everyone, every change must be refused while reads still
    // work.
    fs::permissions(image_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string before = read_host(image_);
    ASSERT_EQ(map_x(image_), 0);
    std::string data;
    ASSERT_EQ(read_file("X:\\A.TXT", data), dos::error::none);
    EXPECT_EQ(data, "alpha");
    EXPECT_EQ(dos::delete_file("X:\\A.TXT"), dos::error::access_denied);
    EXPECT_EQ(test_paths::remove_directory("X:\\DIR"), dos::error::access_denied);
    EXPECT_EQ(test_paths::set_file_attributes("X:\\A.TXT", 0x01), dos::error::access_denied);
    EXPECT_EQ(dos::rename_file("X:\\A.TXT", "X:\\B.TXT"), dos::error::access_denied);
    EXPECT_EQ(write_file("X:\\NEW.TXT", "x"), dos::error::access_denied);
    dos::file f;
    EXPECT_EQ(dos::open_file("X:\\A.TXT", dos::open_mode::read_write, f), dos::error::access_denied);
    std::string sector(512, '\0');
    ASSERT_EQ(dos::absolute_read(SECTOR_DRIVE_X, 19, 1, sector.data()), dos::error::none);
    EXPECT_EQ(dos::absolute_write(SECTOR_DRIVE_X, 19, 1, sector.data()), dos::error::access_denied);
    unmap_x();
    // The image is byte-identical afterwards, so no refused call wrote anything.
    EXPECT_EQ(read_host(image_), before);
}

// The image is locked when a drive first uses it, not when it is mapped:
// readers share it, a change takes it alone, and a drive that is never used
// blocks nobody.
TEST_F(Floppy, ImageIsLockedAtFirstUseSharedToReadAloneToChange) {
    // One case: what the first drive does before the second tries to read and then change the same
    // image.
    struct row {
        const char* first_use;   // what the first drive does
        bool second_may_read;
        bool second_may_change;
    };
    const row rows[] = {
        {"nothing", true, true},
        {"list", true, false},
        {"change", false, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.first_use);
        std::string why;
        // Both drives open the same image; mapping alone takes no lock, so both are made
        // successfully.
        auto first = dos::make_image_drive(image_.string(), 0, why);
        ASSERT_TRUE(first) << why;
        auto second = dos::make_image_drive(image_.string(), 0, why);
        ASSERT_TRUE(second) << why;
        std::vector<dos::dir_entry> items;
        // The root of a drive listed, and A.TXT's attributes set through it.
        const auto list_root = [&items](dos::drive& d) {
            std::shared_ptr<dos::drive_listing> root;
            if (dos::error rc = d.open_root(root); rc != dos::error::none) return rc;
            return root->list(items);
        };
        // prepare_change() comes before the attribute change. Whether the second drive's
        // prepare_change() is refused is what the table's second_may_change decides.
        const auto set_a = [](dos::drive& d, unsigned attributes) {
            if (dos::error rc = d.prepare_change(); rc != dos::error::none) return rc;
            std::shared_ptr<dos::drive_listing> root;
            if (dos::error rc = d.open_root(root); rc != dos::error::none) return rc;
            dos::dir_entry a;
            if (dos::error rc = root->find("A.TXT", dos::name_kind::typed, false, a); rc != dos::error::none) return rc;
            return root->set_attributes(a.ref, attributes);
        };
        const std::string what = r.first_use;
        if (what == "list") {
            ASSERT_EQ(list_root(*first), dos::error::none);
        }
        if (what == "change") {
            ASSERT_EQ(set_a(*first, 0), dos::error::none);
        }
        EXPECT_EQ(list_root(*second), r.second_may_read ? dos::error::none : dos::error::sharing_violation);
        EXPECT_EQ(set_a(*second, dos::ATTR_ARCHIVE), r.second_may_change ? dos::error::none : dos::error::sharing_violation);
        // Once the first drive is gone, the second may do anything.
        first.reset();
        EXPECT_EQ(set_a(*second, dos::ATTR_ARCHIVE), dos::error::none);
    }
}

TEST_F(Floppy, DeletedLongNameLeavesNoOrphanAndSlotsAreReused) {
    write_host(tmp_ / "l.txt", "long one");
    ASSERT_EQ(run("mcopy -i '" + image_.string() + "' '" + (tmp_ / "l.txt").string() +
                  "' '::/DIR/A rather long file name.text'"),
              0);
    ASSERT_EQ(map_x(image_), 0);
    const auto entries = find_all("X:\\DIR\\*.*", 0);
    ASSERT_EQ(entries.size(), 1u);
    // The file is deleted by the short name the listing reported, which must also remove its
    // long-name slots.
    ASSERT_EQ(dos::delete_file("X:\\DIR\\" + entries[0].name), dos::error::none);
    for (int k = 0; k < 5; ++k) ASSERT_EQ(write_file("X:\\DIR\\N" + std::to_string(k), "n"), dos::error::none);
    // Only the five new names are listed: no long-name slot of the deleted file is left over to
    // join onto them.
    EXPECT_EQ(names_of(find_all("X:\\DIR\\*.*", 0)), (std::vector<std::string>{"N0", "N1", "N2", "N3", "N4"}));
    unmap_x();
    std::string out;
    EXPECT_EQ(fsck(image_, &out), 0) << out;
}

}  // namespace
