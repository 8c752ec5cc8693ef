// The secure overwrite's operations on image drives mapped as A:: a file's
// whole allocation, the clusters of a removed directory however many, and
// chains that loop.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/unit/dos_error_printer.h"
#include "tests/unit/dos_typed_paths.h"
#include "dos/dos.h"
#include "tests/unit/dos_fat_image.h"
#include "tests/unit/vrem_image_mapping.h"
#include "vrem/fat_access.h"
#include "vrem/secure.h"
#include "vrem/settings.h"

using namespace fat_test;

namespace {


// The overwrite's operations for what a typed path names, found as the walk
// finds it: the directory opened, the file taken from its listing.
dos::error overwrite_file(vrem::secure_state& state, const std::string& path) {
    dos::listed_dir dir;
    dos::find_record entry;
    if (dos::error err = test_paths::find_listed(path, dir, entry); err != dos::error::none) return err;
    return vrem::overwrite_file(state, dir, entry, path);
}

// Removes the directory a typed path names, its clusters overwritten with
// the passes of state once it is gone: the removal's result, and what
// failed of the overwrite in overwrite_failure.
dos::error remove_directory_securely(vrem::secure_state& state, const std::string& path, dos::error& overwrite_failure) {
    dos::listed_dir dir;
    const dos::result<dos::listed_dir> opened = dos::open_directory(path);
    if (!opened.ok()) return opened.code();
    dir = opened.value();
    if (dos::error err = dos::prepare_change(dir); err != dos::error::none) return err;
    vrem::pass_schedule schedule(state);
    dos::claim_conflict conflict;
    return dos::remove_listed_directory(dir, &schedule, conflict, overwrite_failure);
}

dos::error scrub_directory(vrem::secure_state& state, const std::string& path) {
    dos::listed_dir dir;
    const dos::result<dos::listed_dir> opened = dos::open_directory(path);
    if (!opened.ok()) return opened.code();
    dir = opened.value();
    return vrem::scrub_directory(state, dir, path);
}

// The overwrite settings of a command line: passes and patterns.
vrem::delete_settings set_passes(int passes, std::vector<std::uint8_t> patterns = {}) {
    vrem::delete_settings settings;
    settings.secure_passes = passes;
    settings.pattern_count = static_cast<int>(patterns.size());
    for (std::size_t i = 0; i < patterns.size(); ++i) settings.patterns[i] = patterns[i];
    return settings;
}

// The overwrite's state for drive A: with those settings; the set-up must
// let the run go on.
vrem::secure_state secure_setup(char letter, const vrem::delete_settings& settings) {
    vrem::secure_state state;
    EXPECT_FALSE(vrem::secure_setup(letter, settings, state).ends_run());
    return state;
}

// The bytes of one cluster, read from the image file.
std::string raw_cluster(const fs::path& image, std::uint32_t data_start, std::uint32_t cluster_bytes,
                        std::uint32_t cluster) {
    std::ifstream in(image, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(std::uint64_t{data_start} * 512 + std::uint64_t{cluster - 2} * cluster_bytes));
    std::string out(cluster_bytes, '\0');
    in.read(out.data(), static_cast<std::streamsize>(out.size()));
    return out;
}

std::uint32_t data_start_of(const fs::path& image) {
    std::ifstream in(image, std::ios::binary);
    unsigned char b[24];
    in.read(reinterpret_cast<char*>(b), sizeof b);
    const unsigned reserved = b[14] | (b[15] << 8), fats = b[16], roots = b[17] | (b[18] << 8),
                   spf = b[22] | (b[23] << 8);
    return reserved + fats * spf + roots * 32 / 512;
}

// ---------------------------------------------------------------- files

// A file of 1 byte on a volume of 2048-byte clusters is overwritten as a
// whole cluster: all 2048 bytes hold the last pass's byte, and the file
// keeps its size until it is deleted.
TEST(SecureFile, OneByteFileIsOverwrittenAsAWholeCluster) {
    struct row {
        int passes;
        std::vector<std::uint8_t> patterns;
        char last;
    };
    const row rows[] = {{1, {}, '\xF6'}, {3, {}, '\xF6'}, {2, {0, 255}, '\xFF'}, {4, {7}, '\x07'}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.passes);
        scratch tmp;
        const fs::path img = tmp / "v.img";
        ASSERT_EQ(run("mkfs.fat -F 16 -s 4 -S 512 -C " + quoted(img) + " 20480"), 0);
        write_host(tmp / "one", "x");
        write_host(tmp / "next", pattern_text(2048, 5));
        ASSERT_EQ(run("mcopy -i " + quoted(img) + " " + quoted(tmp / "one") + " ::/ONE.TXT"), 0);
        ASSERT_EQ(run("mcopy -i " + quoted(img) + " " + quoted(tmp / "next") + " ::/NEXT.TXT"), 0);
        const auto chain = chain_by_mtools(img, "::/ONE.TXT");
        ASSERT_EQ(chain.size(), 1u);
        map_a(img);
        vrem::secure_state state = secure_setup('A', set_passes(r.passes, r.patterns));
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(overwrite_file(state, "A:\\ONE.TXT"), dos::error::none);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        // The entry is left as it was: the file keeps its size.
        std::string data;
        ASSERT_EQ(read_file("A:\\ONE.TXT", data), dos::error::none);
        EXPECT_EQ(data, std::string(1, r.last));
        // The file in the next cluster is untouched.
        ASSERT_EQ(read_file("A:\\NEXT.TXT", data), dos::error::none);
        EXPECT_EQ(data, pattern_text(2048, 5));
        unmap_all();
        // The whole cluster, not only the byte the size covers.
        EXPECT_EQ(raw_cluster(img, data_start_of(img), 2048, chain[0]), std::string(2048, r.last));
        EXPECT_EQ(fsck(img), 0);
    }
}

TEST(SecureFile, EmptyAndMissingFiles) {
    scratch tmp;
    const fs::path img = tmp / "floppy.img";
    ASSERT_EQ(run("mkfs.fat -C " + quoted(img) + " 1440"), 0);
    write_host(tmp / "empty", "");
    write_host(tmp / "gone", "gone");
    ASSERT_EQ(run("mcopy -i " + quoted(img) + " " + quoted(tmp / "empty") + " ::/EMPTY.TXT"), 0);
    ASSERT_EQ(run("mcopy -i " + quoted(img) + " " + quoted(tmp / "gone") + " ::/GONE.TXT"), 0);
    map_a(img);
    vrem::secure_state state = secure_setup('A', set_passes(3));
    // GONE.TXT is listed, then deleted before its overwrite.
    dos::listed_dir root;
    dos::find_record gone;
    ASSERT_EQ(test_paths::find_listed("A:\\GONE.TXT", root, gone), dos::error::none);
    ASSERT_EQ(test_paths::delete_file("A:\\GONE.TXT"), dos::error::none);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(overwrite_file(state, "A:\\EMPTY.TXT"), dos::error::none);
    EXPECT_EQ(vrem::overwrite_file(state, root, gone, "A:\\GONE.TXT"), dos::error::file_not_found);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Error overwriting file A:\\GONE.TXT: file not found\n");
    std::string data = "?";
    ASSERT_EQ(read_file("A:\\EMPTY.TXT", data), dos::error::none);
    EXPECT_EQ(data, "");
    unmap_all();
}

// ---------------------------------------------------------------- removed directories

// A removed directory of 20 clusters or more is overwritten whole, without a
// message: every sector of every cluster of its chain.
TEST(SecureDirectory, RemovedDirectoryIsOverwrittenWhole) {
    struct row {
        int files;
        std::size_t clusters;  // 16 entries a cluster, "." and ".." included
    };
    for (const row r : {row{310, 20}, row{330, 21}, row{400, 26}}) {
        const int files = r.files;
        SCOPED_TRACE(files);
        scratch tmp;
        const fs::path img = tmp / "floppy.img";
        ASSERT_EQ(run("mkfs.fat -C " + quoted(img) + " 1440"), 0);
        ASSERT_EQ(run("mmd -i " + quoted(img) + " ::/BIG"), 0);
        fs::create_directories(tmp / "many");
        for (int i = 0; i < files; ++i) write_host(tmp / "many" / ("F" + std::to_string(i) + ".TXT"), "x");
        ASSERT_EQ(run("mcopy -i " + quoted(img) + " " + quoted(tmp / "many") + "/* ::/BIG/"), 0);
        ASSERT_EQ(run("mdel -i " + quoted(img) + " '::/BIG/*'"), 0);
        const auto chain = chain_by_mtools(img, "::/BIG");
        ASSERT_EQ(chain.size(), r.clusters);
        map_a(img);
        vrem::secure_state state = secure_setup('A', set_passes(1));
        ::testing::internal::CaptureStderr();
        dos::error overwrite_failure = dos::error::general_failure;
        EXPECT_EQ(remove_directory_securely(state, "A:\\BIG", overwrite_failure), dos::error::none);
        EXPECT_EQ(overwrite_failure, dos::error::none);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        unmap_all();
        const std::uint32_t data_start = data_start_of(img);
        for (std::uint32_t c : chain) EXPECT_EQ(raw_cluster(img, data_start, 512, c), std::string(512, '\xF6')) << c;
        EXPECT_EQ(fsck(img), 0);
    }
}

// A directory whose chain loops back on itself: the scrub stops with the
// message instead of running on, and the directory is not removed (its
// chain cannot be known whole).
TEST(SecureDirectory, LoopingChainStopsWithTheMessage) {
    scratch tmp;
    const fs::path img = tmp / "floppy.img";
    ASSERT_EQ(run("mkfs.fat -C " + quoted(img) + " 1440"), 0);
    ASSERT_EQ(run("mmd -i " + quoted(img) + " ::/LOOP"), 0);
    fs::create_directories(tmp / "many");
    // "." and ".." and 30 entries fill exactly two clusters: no end entry.
    for (int i = 0; i < 30; ++i) write_host(tmp / "many" / ("F" + std::to_string(i) + ".TXT"), "");
    ASSERT_EQ(run("mcopy -i " + quoted(img) + " " + quoted(tmp / "many") + "/* ::/LOOP/"), 0);
    const auto chain = chain_by_mtools(img, "::/LOOP");
    ASSERT_EQ(chain.size(), 2u);
    {
        // The second cluster's FAT12 entry points back at the first, in both FATs.
        std::fstream io(img, std::ios::binary | std::ios::in | std::ios::out);
        for (std::uint32_t fat : {512u, 512u * 10}) {
            const std::uint32_t c = chain[1], at = fat + c + c / 2;
            unsigned char b[2];
            io.seekg(at);
            io.read(reinterpret_cast<char*>(b), 2);
            unsigned word = b[0] | (b[1] << 8);
            word = (c & 1) ? ((word & 0x000F) | (chain[0] << 4)) : ((word & 0xF000) | chain[0]);
            io.seekp(at);
            io.put(static_cast<char>(word & 0xFF)).put(static_cast<char>(word >> 8));
        }
    }
    map_a(img);
    vrem::secure_state state = secure_setup('A', set_passes(1));
    ::testing::internal::CaptureStderr();
    EXPECT_NE(scrub_directory(state, "A:\\LOOP"), dos::error::none);
    dos::error overwrite_failure = dos::error::none;
    EXPECT_EQ(remove_directory_securely(state, "A:\\LOOP", overwrite_failure), dos::error::read_fault);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error overwriting directory A:\\LOOP\n");
    unmap_all();
}

// A directory that is gone since it was reached is reported and nothing is
// written.
TEST(SecureDirectory, MissingDirectoryIsReported) {
    scratch tmp;
    const fs::path img = tmp / "floppy.img";
    ASSERT_EQ(run("mkfs.fat -C " + quoted(img) + " 1440"), 0);
    ASSERT_EQ(run("mmd -i " + quoted(img) + " ::/GONE"), 0);
    map_a(img);
    vrem::secure_state state = secure_setup('A', set_passes(2));
    dos::listed_dir gone;
    const dos::result<dos::listed_dir> opened = dos::open_directory("A:\\GONE");
    ASSERT_EQ(opened.code(), dos::error::none);
    gone = opened.value();
    ASSERT_EQ(test_paths::remove_directory("A:\\GONE"), dos::error::none);
    ASSERT_EQ(dos::write_back_drives(), dos::error::none);
    const std::string before = read_host(img);
    ::testing::internal::CaptureStderr();
    EXPECT_NE(vrem::scrub_directory(state, gone, "A:\\GONE"), dos::error::none);
    vrem::pass_schedule schedule(state);
    dos::claim_conflict conflict;
    dos::error overwrite_failure = dos::error::none;
    EXPECT_EQ(dos::remove_listed_directory(gone, &schedule, conflict, overwrite_failure), dos::error::path_not_found);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error overwriting directory A:\\GONE\n");
    unmap_all();
    EXPECT_EQ(read_host(img), before);
}

}  // namespace

namespace {

// ---------------------------------------------------------------- deleted entries

// A scrubbed entry ends as E5h, ten blanks and zeros from the attribute on:
// the creation time and last-access date (0Ch-15h) go with the rest. Live
// entries beside it are untouched.
TEST(SecureScrub, DeletedEntryEndsBlankFromItsAttributeOn) {
    for (int passes : {1, 3}) {
        SCOPED_TRACE(passes);
        scratch tmp;
        const fs::path img = tmp / "floppy.img";
        ASSERT_EQ(run("mkfs.fat -C " + quoted(img) + " 1440"), 0);
        write_host(tmp / "a", pattern_text(700, 1));
        write_host(tmp / "b", pattern_text(300, 2));
        ASSERT_EQ(run("mcopy -i " + quoted(img) + " " + quoted(tmp / "a") + " ::/GONE.TXT"), 0);
        ASSERT_EQ(run("mcopy -i " + quoted(img) + " " + quoted(tmp / "b") + " ::/STAYS.TXT"), 0);
        ASSERT_EQ(run("mdel -i " + quoted(img) + " ::/GONE.TXT"), 0);
        const std::uint32_t root = data_start_of(img) - 14;  // 224 root entries: 14 sectors
        const std::string before = read_host(img).substr(std::size_t{root} * 512, 64);
        ASSERT_EQ(static_cast<unsigned char>(before[0]), 0xE5u);
        map_a(img);
        vrem::secure_state state = secure_setup('A', set_passes(passes));
        EXPECT_EQ(scrub_directory(state, "A:\\"), dos::error::none);
        unmap_all();
        const std::string after = read_host(img).substr(std::size_t{root} * 512, 64);
        EXPECT_EQ(after.substr(0, 32), "\xE5" + std::string(10, ' ') + std::string(21, '\0'));
        EXPECT_EQ(after.substr(32), before.substr(32));
        EXPECT_EQ(fsck(img), 0);
    }
}

}  // namespace
