// Replacing a file on an image drive, as topicin replaces DOSHELP.HLP: the
// new file goes into the 512-byte piece of the directory that holds the one
// it replaces, so that the rename over it is one write; the old chain is
// then released step by step; a file that grows over several write-backs is
// extended a FAT piece at a time. Power cuts after every write (replayed
// from the writes recorded, random subsets of what was not flushed) leave
// the old or the new file under the name, fsck.fat's allowed outcomes, and
// two clusters lost at most: on FAT12 (whose entries may lie across two
// pieces), FAT16 and FAT32, with the old file's chain scattered over the FAT.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <random>

#include "tests/unit/dos_error_printer.h"
#include "dos/fat/volume.h"
#include "tests/unit/dos_fat_image.h"
#include "tests/unit/dos_fat_memory_device.h"
#include "tests/unit/dos_fat_power_cut_replay.h"

using namespace fat_test;

namespace {

struct format {
    const char* name;
    const char* mkfs;
    int kib;
};

const format formats[] = {
    {"FAT12", "-F 12 -s 1", 1440},
    {"FAT16", "-F 16 -s 1", 16384},
    {"FAT32", "-F 32 -s 1", 36864},
};

std::unique_ptr<dos::fat::volume> mount(const std::string& image, device_record& record) {
    std::string why;
    auto v = dos::fat::volume::mount(std::make_unique<memory_device>(image, record), why);
    EXPECT_NE(v, nullptr) << why;
    return v;
}

dos::error write_whole(dos::fat::volume& v, const dos::drive_path& path, const std::string& text, std::size_t chunk) {
    dos::fat::file_state f;
    if (dos::error rc = v.create(path, f); rc != dos::error::none) return rc;
    for (std::size_t at = 0; at < text.size(); at += chunk) {
        if (dos::error rc = v.file_write(f, text.data() + at, std::min(chunk, text.size() - at)); rc != dos::error::none) return rc;
        // Each chunk its own write-back: the file grows over several.
        if (dos::error rc = v.sync(); rc != dos::error::none) return rc;
    }
    return v.sync();
}

std::string read_whole(dos::fat::volume& v, const dos::drive_path& path) {
    dos::fat::file_state f;
    if (v.open(path, dos::open_mode::read, f) != dos::error::none) return "<none>";
    std::uint64_t size = 0;
    (void)v.file_size(f, size);
    std::string text(static_cast<std::size_t>(size), '\0');
    std::size_t got = 0;
    if (v.file_read(f, text.data(), text.size(), got) != dos::error::none || got != text.size()) return "<unreadable>";
    return text;
}

// A volume whose DOSHELP.HLP (old) has its clusters scattered: after a file
// of 310 clusters, 60 files of one cluster each were written, every other
// one deleted, and the help file copied into the holes and on. On FAT12 its
// chain passes cluster 341, whose 12-bit entry lies across two pieces.
struct fixture {
    std::string image;
    std::string old_text, new_text;
};

fixture scattered_volume(const scratch& tmp, const format& fmt) {
    fixture fx;
    const fs::path img = tmp / "v.img";
    EXPECT_EQ(run(std::string("mkfs.fat ") + fmt.mkfs + " -C '" + img.string() + "' " + std::to_string(fmt.kib)), 0);
    write_host(tmp / "FIRST.DAT", pattern_text(310 * 512, 999));
    std::string files = " '" + (tmp / "FIRST.DAT").string() + "'";
    for (int k = 0; k < 60; ++k) {
        const fs::path f = tmp / ("S" + std::to_string(k) + ".DAT");
        write_host(f, pattern_text(400, 1000 + k));
        files += " '" + f.string() + "'";
    }
    EXPECT_EQ(run("mcopy -i '" + img.string() + "'" + files + " ::/"), 0);
    for (int k = 0; k < 60; k += 2) EXPECT_EQ(run("mdel -i '" + img.string() + "' ::/S" + std::to_string(k) + ".DAT"), 0);
    fx.old_text = pattern_text(40 * 512 + 100, 7);
    fx.new_text = pattern_text(52 * 512 + 300, 8);
    write_host(tmp / "DOSHELP.HLP", fx.old_text);
    EXPECT_EQ(run("mcopy -i '" + img.string() + "' '" + (tmp / "DOSHELP.HLP").string() + "' ::/"), 0);
    EXPECT_EQ(fsck(img), 0);
    fx.image = read_host(img);
    return fx;
}

// The byte position of the entry of name in the root directory.
std::uint64_t entry_position(dos::fat::volume& v, const std::string& name) {
    dos::fat::file_state f;
    if (v.open({name}, dos::open_mode::read, f) != dos::error::none) return 0;
    return f.entry_position;
}

// The root holds F0.DAT to F39.DAT, DOSHELP.HLP (entry 40, in the third
// piece of 16 entries) and F41.DAT; F5.DAT and F41.DAT are deleted. The
// first free entry is the fifth; DOSHELP.TMP takes the one beside
// DOSHELP.HLP, another new file the first free one.
TEST(FatReplace, ANewFileGoesIntoThePieceOfItsNamesake) {
    scratch tmp;
    const fs::path img = tmp / "names.img";
    ASSERT_EQ(run("mkfs.fat -F 16 -C '" + img.string() + "' 16384"), 0);
    std::string files;
    for (int k = 0; k <= 41; ++k) {
        const std::string name = k == 40 ? "DOSHELP.HLP" : "F" + std::to_string(k) + ".DAT";
        write_host(tmp / name, "x");
        files += " '" + (tmp / name).string() + "'";
    }
    ASSERT_EQ(run("mcopy -i '" + img.string() + "'" + files + " ::/"), 0);
    ASSERT_EQ(run("mdel -i '" + img.string() + "' ::/F5.DAT ::/F41.DAT"), 0);
    device_record record;
    auto v = mount(read_host(img), record);
    ASSERT_NE(v, nullptr);
    const std::uint64_t hlp = entry_position(*v, "DOSHELP.HLP");
    ASSERT_EQ(hlp % (16 * 32), 8u * 32) << "DOSHELP.HLP is entry 40";
    ASSERT_EQ(write_whole(*v, {"DOSHELP.TMP"}, "new", 4096), dos::error::none);
    EXPECT_EQ(entry_position(*v, "DOSHELP.TMP"), hlp + 32);
    ASSERT_EQ(write_whole(*v, {"OTHER.TXT"}, "other", 4096), dos::error::none);
    EXPECT_EQ(entry_position(*v, "OTHER.TXT"), hlp - 35 * 32) << "the first free entry";
}

TEST(FatReplace, TheRenameOverTheNamesakeIsOneWrite) {
    for (const format& fmt : formats) {
        SCOPED_TRACE(fmt.name);
        scratch tmp;
        const fixture fx = scattered_volume(tmp, fmt);
        device_record record;
        auto v = mount(fx.image, record);
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(write_whole(*v, {"DOSHELP.TMP"}, fx.new_text, 4096), dos::error::none);
        const std::uint64_t hlp = entry_position(*v, "DOSHELP.HLP"), tmp_at = entry_position(*v, "DOSHELP.TMP");
        EXPECT_EQ(hlp / 512, tmp_at / 512);
        const std::size_t first = record.events.size();
        ASSERT_EQ(v->rename({"DOSHELP.TMP"}, {"DOSHELP.HLP"}), dos::error::none);
        ASSERT_EQ(v->sync(), dos::error::none);
        // The rename's first write holds both entries: the swap.
        ASSERT_LT(first, record.events.size());
        const device_event& swap = record.events[first];
        EXPECT_FALSE(swap.flush);
        EXPECT_LE(swap.at, std::min(hlp, tmp_at));
        EXPECT_GE(swap.at + swap.bytes.size(), std::max(hlp, tmp_at) + 32);
        EXPECT_EQ(swap.at / 512, (swap.at + swap.bytes.size() - 1) / 512);
        EXPECT_EQ(read_whole(*v, {"DOSHELP.HLP"}), fx.new_text);
        EXPECT_EQ(read_whole(*v, {"DOSHELP.TMP"}), "<none>");
    }
}

// When DOSHELP.HLP's piece has no free entry, DOSHELP.TMP goes to the first
// free one and the rename takes writes of its own: it still replaces it.
TEST(FatReplace, WithoutRoomBesideItTheRenameStillReplacesTheFile) {
    scratch tmp;
    const fs::path img = tmp / "full.img";
    ASSERT_EQ(run("mkfs.fat -F 16 -C '" + img.string() + "' 16384"), 0);
    std::string files;
    for (int k = 0; k < 15; ++k) {
        write_host(tmp / ("F" + std::to_string(k) + ".DAT"), "x");
        files += " '" + (tmp / ("F" + std::to_string(k) + ".DAT")).string() + "'";
    }
    write_host(tmp / "DOSHELP.HLP", pattern_text(5000, 3));
    ASSERT_EQ(run("mcopy -i '" + img.string() + "'" + files + " '" + (tmp / "DOSHELP.HLP").string() + "' ::/"), 0);
    device_record record;
    auto v = mount(read_host(img), record);
    ASSERT_NE(v, nullptr);
    const std::string text = pattern_text(7000, 4);
    ASSERT_EQ(write_whole(*v, {"DOSHELP.TMP"}, text, 4096), dos::error::none);
    EXPECT_NE(entry_position(*v, "DOSHELP.HLP") / 512, entry_position(*v, "DOSHELP.TMP") / 512);
    ASSERT_EQ(v->rename({"DOSHELP.TMP"}, {"DOSHELP.HLP"}), dos::error::none);
    ASSERT_EQ(v->sync(), dos::error::none);
    EXPECT_EQ(read_whole(*v, {"DOSHELP.HLP"}), text);
    write_host(img, with_writes(record, read_host(img)));
    std::string out;
    EXPECT_EQ(fsck(img, &out), 0) << out;
}

// Power cuts after every write of: DOSHELP.TMP written over several
// write-backs (its chain extended piece by piece), then renamed over the
// scattered DOSHELP.HLP (one write), whose chain is then released step by
// step. Each image: fsck.fat's allowed outcomes only, two clusters lost at
// most, DOSHELP.HLP the old or the new text; and a second replace on it
// completes. Without the piece order, the same replays find damage.
TEST(FatReplace, PowerCutsAfterEveryWriteLoseTwoClustersAtMost) {
    for (const format& fmt : formats) {
        SCOPED_TRACE(fmt.name);
        scratch tmp;
        const fixture fx = scattered_volume(tmp, fmt);
        device_record record;
        {
            auto v = mount(fx.image, record);
            ASSERT_NE(v, nullptr);
            ASSERT_EQ(write_whole(*v, {"DOSHELP.TMP"}, fx.new_text, 8192), dos::error::none);
            ASSERT_EQ(v->rename({"DOSHELP.TMP"}, {"DOSHELP.HLP"}), dos::error::none);
            ASSERT_EQ(v->sync(), dos::error::none);
        }
        const std::vector<cut_piece> pieces = cut_pieces(record.events);
        const std::size_t writes = pieces.empty() ? 0 : pieces.back().write + 1;
        std::mt19937 random(fmt.kib);
        long most_lost = 0;
        int new_text = 0;
        for (std::size_t cut = 0; cut <= writes; ++cut) {
            for (int draw = 0; draw < 2; ++draw) {
                SCOPED_TRACE("cut after write " + std::to_string(cut) + " of " + std::to_string(writes));
                const std::string image = after_cut(fx.image, pieces, cut, random);
                const fs::path img = tmp / "cut.img";
                write_host(img, image);
                long lost = 0;
                ASSERT_EQ(fsck_objections(img, lost), "");
                EXPECT_LE(lost, 2);
                most_lost = std::max(most_lost, lost);
                device_record again;
                auto v = mount(image, again);
                ASSERT_NE(v, nullptr);
                const std::string hlp = read_whole(*v, {"DOSHELP.HLP"});
                ASSERT_TRUE(hlp == fx.old_text || hlp == fx.new_text);
                new_text += hlp == fx.new_text ? 1 : 0;
                // The second run: the working file (whatever a cut left of
                // it) replaced, renamed over, released.
                ASSERT_EQ(write_whole(*v, {"DOSHELP.TMP"}, fx.new_text, 8192), dos::error::none);
                ASSERT_EQ(v->rename({"DOSHELP.TMP"}, {"DOSHELP.HLP"}), dos::error::none);
                ASSERT_EQ(v->sync(), dos::error::none);
                EXPECT_EQ(read_whole(*v, {"DOSHELP.HLP"}), fx.new_text);
                v.reset();
                write_host(img, with_writes(again, image));
                long lost_after = 0;
                ASSERT_EQ(fsck_objections(img, lost_after), "");
                EXPECT_LE(lost_after, lost) << "the second run loses nothing of its own";
            }
        }
        EXPECT_GT(new_text, 0);
        std::cout << fmt.name << ": " << writes << " writes, " << (writes + 1) * 2 << " power cuts, at most "
                  << most_lost << " clusters lost\n";
        // The judge can fail: the same writes with no flush between them
        // (any subset of them on the disk) leave damage or more lost.
        int harmed = 0;
        for (std::size_t cut = 0; cut <= writes; ++cut) {
            const fs::path img = tmp / "cut.img";
            write_host(img, after_cut(fx.image, pieces, cut, random, false));
            long lost = 0;
            if (!fsck_objections(img, lost).empty() || lost > 2) ++harmed;
        }
        EXPECT_GT(harmed, 0);
    }
}

}  // namespace
