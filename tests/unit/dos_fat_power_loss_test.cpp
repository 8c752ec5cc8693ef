// Power loss on image drives: every write and flush of a run is recorded,
// then replayed onto the pristine image as a power cut would leave it: all
// writes before the last flush barrier, and a random subset of the sectors
// written since. fsck.fat -n may find nothing but lost clusters, FAT copies
// that differ while the first is intact, or a chain longer than its file;
// files the run did not select stay byte-identical, and DOSHELP.HLP holds
// the old or the new text. The same replay without the barriers must find
// damage, so the judge can fail. On FAT32 the FSInfo sector joins the
// judged state, and a second run on each replayed image must complete and
// add no damage of its own.
//
// The judged replays (FatPowerCut, the two judge tests) run fsck.fat and
// mtools on every replayed image; each command's cut points come in slices
// that ctest runs side by side. The sanitizer build leaves them out (they
// judge with outside programs what the plain build judges alike) and runs
// the tests that drive the FAT engine itself over replayed images
// (FatPowerCutSecondRun, and the end mark test).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string_view>

#include "tests/unit/dos_error_printer.h"
#include "tests/unit/dos_fat_paths.h"
#include "dos/base/name_match.h"
#include "dos/fat/directory.h"
#include "dos/fat/volume.h"
#include "tests/unit/dos_fat_image.h"
#include "tests/unit/dos_fat_memory_device.h"

using namespace fat_test;

namespace {

constexpr std::size_t SECTOR = 512;

struct tree {
    fs::path src;                          // host copy of everything on the image
    std::string old_help, new_help;
};

// del/ holds directories of *.DAT (selected) and *.KEP files, some with long
// names, and directories of *.DAT only (removed once empty); keep/ and
// DOSHELP.HLP are never selected.
// The volume format: mkfs.fat options and the size in KiB.
struct format {
    const char* name;
    const char* mkfs;
    int kib;
};

const format fat16{"FAT16", "-F 16 -s 1", 16384};
// 64 MB of 512-byte clusters: 129,022 clusters, FAT32 by the cluster count.
const format fat32{"FAT32", "-F 32 -s 1", 65536};

tree make_tree(const scratch& tmp, const fs::path& image, const format& fmt = fat16) {
    tree t;
    t.src = tmp / "src";
    for (int d = 1; d <= 8; ++d) {
        const fs::path dir = t.src / "del" / ("d" + std::to_string(d));
        fs::create_directories(dir);
        for (int f = 1; f <= 24; ++f)
            write_host(dir / ("f" + std::to_string(f) + ".dat"), pattern_text((f * 977 + d * 131) % 5000 + 1, d * 100 + f));
        if (d % 3 != 0) {
            write_host(dir / "k1.kep", pattern_text(700 * d, d));
            write_host(dir / "A long name to keep.kep", pattern_text(2500, d + 50));
        }
        write_host(dir / "A long name for a data file.dat", pattern_text(3000, d + 70));
    }
    fs::create_directories(t.src / "keep");
    for (int f = 1; f <= 10; ++f) write_host(t.src / "keep" / ("file" + std::to_string(f) + ".txt"), pattern_text(f * 321, f + 500));
    t.old_help = pattern_text(9000, 900);
    t.new_help = pattern_text(23000, 901);
    write_host(t.src / "DOSHELP.HLP", t.old_help);
    EXPECT_EQ(run(std::string("mkfs.fat ") + fmt.mkfs + " -C '" + image.string() + "' " + std::to_string(fmt.kib)), 0);
    EXPECT_EQ(run("mcopy -s -i '" + image.string() + "' '" + (t.src / "del").string() + "' '" +
                  (t.src / "keep").string() + "' '" + (t.src / "DOSHELP.HLP").string() + "' ::/"), 0);
    EXPECT_EQ(fsck(image), 0);
    return t;
}

std::unique_ptr<dos::fat::volume> mount(const std::string& image, device_record& record) {
    std::string why;
    auto v = dos::fat::volume::mount(std::make_unique<memory_device>(image, record), why);
    EXPECT_NE(v, nullptr) << why;
    return v;
}

std::string upper_case(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool ends_with_dat(const std::string& name) { return name.size() > 4 && name.substr(name.size() - 4) == ".DAT"; }

// What "vrem X:\DEL\...*.DAT" does: every *.DAT below DEL deleted, and each
// directory it empties removed.
void delete_selected(dos::fat::volume& v, const dos::drive_path& dir) {
    std::vector<dos::dir_entry> items;
    ASSERT_EQ(fat_paths::list(v, dir, items), dos::error::none);
    for (const auto& it : items) {
        if (it.name == "." || it.name == "..") continue;
        dos::drive_path path = dir;
        path.push_back(it.name);
        if (it.attributes & dos::ATTR_DIRECTORY) {
            delete_selected(v, path);
            const dos::error rc = fat_paths::remove_directory(v, path);
            ASSERT_TRUE(rc == dos::error::none || rc == dos::error::access_denied) << rc;
        } else if (ends_with_dat(it.name)) {
            ASSERT_EQ(fat_paths::remove_file(v, path), dos::error::none) << it.name;
        }
    }
}

// What topicin does to the help file: the new text into a temporary file,
// closed, then renamed over the old one.
void replace_help(dos::fat::volume& v, const std::string& text) {
    dos::fat::file_state f;
    ASSERT_EQ(v.create({"DOSHELP.TMP"}, f), dos::error::none);
    for (std::size_t at = 0; at < text.size(); at += 4096)
        ASSERT_EQ(v.file_write(f, text.data() + at, std::min<std::size_t>(4096, text.size() - at)), dos::error::none);
    ASSERT_EQ(v.sync(), dos::error::none);
    ASSERT_EQ(v.rename({"DOSHELP.TMP"}, {"DOSHELP.HLP"}), dos::error::none);
}

// The writes of a run cut into sector pieces, each tagged with the number
// of flush barriers before it.
struct piece {
    std::uint64_t at;
    std::string bytes;
    int epoch;
};

std::vector<piece> pieces_of(const std::vector<device_event>& events) {
    std::vector<piece> out;
    int epoch = 0;
    for (const auto& e : events) {
        if (e.flush) {
            ++epoch;
            continue;
        }
        for (std::size_t off = 0; off < e.bytes.size();) {
            const std::uint64_t at = e.at + off;
            const std::size_t n = std::min<std::size_t>(e.bytes.size() - off, SECTOR - at % SECTOR);
            out.push_back({at, e.bytes.substr(off, n), epoch});
            off += n;
        }
    }
    return out;
}

// The image after a power cut before piece cut: every piece of an earlier
// epoch, and a random subset of the pieces of the cut's epoch (all epochs
// when barriers is false).
std::string replay(const std::string& pristine, const std::vector<piece>& pieces, std::size_t cut, bool barriers,
                   std::mt19937& random) {
    std::string image = pristine;
    const int last = cut < pieces.size() ? pieces[cut].epoch : (pieces.empty() ? 0 : pieces.back().epoch + 1);
    for (std::size_t k = 0; k < cut; ++k) {
        const bool settled = barriers && pieces[k].epoch < last;
        if (settled || random() % 2 == 0) image.replace(pieces[k].at, pieces[k].bytes.size(), pieces[k].bytes);
    }
    return image;
}

// The image as a run on it left it: every write in order.
std::string after_second_run(const device_record& record, std::string image) {
    for (const auto& e : record.events)
        if (!e.flush) image.replace(e.at, e.bytes.size(), e.bytes);
    return image;
}

// On FAT32, what is wrong with the FSInfo free count: it must be "unknown"
// or the number of free entries in the first FAT as it is on disk.
std::string fsinfo_fault(const std::string& image) {
    const auto u8 = [&](std::size_t at) { return std::uint64_t(std::uint8_t(image[at])); };
    const auto u16 = [&](std::size_t at) { return u8(at) | u8(at + 1) << 8; };
    const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (u16(22) != 0) return "";  // a 16-bit FAT size: no FSInfo
    const std::uint64_t sectors = u16(19) != 0 ? u16(19) : u32(32);
    const std::uint64_t fat = u16(14), fat_sectors = u32(36), data = fat + u8(16) * fat_sectors;
    const std::uint64_t clusters = (sectors - data) / u8(13);
    std::uint64_t free = 0;
    for (std::uint64_t c = 2; c < clusters + 2; ++c)
        if ((u32(fat * SECTOR + c * 4) & 0x0FFFFFFF) == 0) ++free;
    const std::uint64_t stored = u32(u16(48) * SECTOR + 488);
    if (stored == 0xFFFFFFFF || stored == free) return "";
    return "FSInfo free count " + std::to_string(stored) + ", the FAT has " + std::to_string(free) + " free\n";
}

// The lines of fsck.fat's output, read by plain string tests: <regex> costs
// much per line, and g++ 12 reports false "may be used uninitialized"
// warnings inside it in the sanitizer build.
bool starts_with(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

// Reads the decimal number at text[at...] into value; returns where it ends,
// or npos when no digit is there (or it is too long to hold).
std::size_t read_number(std::string_view text, std::size_t at, long long& value) {
    std::size_t end = at;
    value = 0;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9' && end - at < 18) value = value * 10 + (text[end++] - '0');
    if (end == at || (end < text.size() && text[end] >= '0' && text[end] <= '9')) return std::string_view::npos;
    return end;
}

// "Reclaimed N unused cluster(s) ...": N.
std::optional<long long> reclaimed_clusters(std::string_view line) {
    constexpr std::string_view start = "Reclaimed ";
    long long n = 0;
    if (!starts_with(line, start)) return std::nullopt;
    const std::size_t end = read_number(line, start.size(), n);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view rest = line.substr(end);
    if (!starts_with(rest, " unused cluster ") && !starts_with(rest, " unused clusters ")) return std::nullopt;
    return n;
}

// "Free cluster summary uninitialized (should be N)".
bool is_unknown_free_count(std::string_view line) {
    constexpr std::string_view start = "Free cluster summary uninitialized (should be ";
    long long n = 0;
    if (!starts_with(line, start)) return false;
    const std::size_t end = read_number(line, start.size(), n);
    return end != std::string_view::npos && line.substr(end) == ")";
}

// "Free cluster summary wrong (STORED vs. really TRUE)": the two counts.
std::optional<std::pair<long long, long long>> wrong_free_count(std::string_view line) {
    constexpr std::string_view start = "Free cluster summary wrong (";
    constexpr std::string_view middle = " vs. really ";
    long long stored = 0, really = 0;
    if (!starts_with(line, start)) return std::nullopt;
    std::size_t end = read_number(line, start.size(), stored);
    if (end == std::string_view::npos || !starts_with(line.substr(end), middle)) return std::nullopt;
    end = read_number(line, end + middle.size(), really);
    if (end == std::string_view::npos || line.substr(end) != ")") return std::nullopt;
    return std::make_pair(stored, really);
}

// A line of fsck.fat -n that reports nothing wrong, or one of the allowed
// outcomes: its banner, the summary, reclaimed lost clusters, FAT copies
// that differ while the first is intact.
bool allowed_fsck_line(std::string_view line) {
    if (line.empty() || starts_with(line, "fsck.fat ") || starts_with(line, "Checking ") ||
        starts_with(line, "Starting check") || line == "Leaving filesystem unchanged." ||
        starts_with(line, "FATs differ but appear to be intact.") || line.find("Using first FAT") != std::string_view::npos ||
        reclaimed_clusters(line))
        return true;
    // The summary: "<path>replay.img: N files, ...".
    constexpr std::string_view image = "replay.img: ";
    const std::size_t at = line.find(image);
    if (at == std::string_view::npos) return false;
    long long files = 0;
    const std::size_t end = read_number(line, at + image.size(), files);
    return end != std::string_view::npos && starts_with(line.substr(end), " files, ");
}

// Empty when fsck.fat finds nothing outside the allowed outcomes and the
// files are as they must be; else what is wrong. With complete, the command
// has finished: no selected file is left, or the help file is the new text.
std::string judge(const scratch& tmp, const std::string& image_bytes, const tree& t, bool help_replaced,
                  bool complete = false) {
    const fs::path img = tmp / "replay.img";
    write_host(img, image_bytes);
    std::string report = fsinfo_fault(image_bytes);
    std::string out;
    fsck(img, &out);
    std::istringstream lines(out);
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);) all.push_back(line);
    // The FSInfo free count of FAT32 may be "unknown", or true for the FAT
    // as it is on disk, which fsinfo_fault judges above: fsck.fat's figure
    // also counts what its own repairs free (lost clusters reclaimed, a
    // chain trimmed to its file), so it may differ from a true count.
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string& line = all[i];
        if (is_unknown_free_count(line)) continue;
        if (wrong_free_count(line)) {
            if (i + 1 < all.size() && all[i + 1] == "  Auto-correcting.") ++i;
            continue;
        }
        // A chain longer than its file is trimmed to it: allowed, with the
        // path line before it and the line after it.
        if (line.find("cluster chain length is > ") != std::string::npos) continue;
        if (i + 1 < all.size() && all[i + 1].find("cluster chain length is > ") != std::string::npos) continue;
        if (i > 0 && all[i - 1].find("cluster chain length is > ") != std::string::npos) continue;
        if (!allowed_fsck_line(line)) report += "fsck: " + line + "\n";
    }
    const fs::path copy = tmp / "replay_out";
    fs::remove_all(copy);
    fs::create_directories(copy);
    if (run("mcopy -s -n -i '" + img.string() + "' ::/ '" + copy.string() + "'") != 0) report += "mcopy failed\n";
    // Every file on the image is an original (the help file: old or new).
    for (const auto& e : fs::recursive_directory_iterator(copy)) {
        if (!e.is_regular_file()) continue;
        const std::string rel = fs::relative(e.path(), copy).string();
        const std::string data = read_host(e.path());
        if (rel == "DOSHELP.TMP") {
            if (complete) report += "DOSHELP.TMP left\n";
            continue;
        }
        if (complete && !help_replaced && ends_with_dat(upper_case(rel))) report += "not deleted: " + rel + "\n";
        if (rel == "DOSHELP.HLP") {
            if (complete && help_replaced && data != t.new_help) report += "DOSHELP.HLP not replaced\n";
            if (data != t.old_help && !(help_replaced && data == t.new_help)) report += "DOSHELP.HLP damaged\n";
            continue;
        }
        if (!fs::exists(t.src / rel) || read_host(t.src / rel) != data) report += "changed: " + rel + "\n";
    }
    // Every file that was not selected is still there.
    for (const auto& e : fs::recursive_directory_iterator(t.src)) {
        if (!e.is_regular_file()) continue;
        std::string rel = fs::relative(e.path(), t.src).string();
        if (ends_with_dat(upper_case(rel)) || rel == "DOSHELP.HLP") continue;
        if (!fs::exists(copy / rel)) report += "missing: " + rel + "\n";
    }
    if (!fs::exists(copy / "DOSHELP.HLP")) report += "DOSHELP.HLP missing\n";
    return report;
}

// The cut point k of cuts spread over a run's pieces.
std::size_t cut_point(std::size_t pieces, int k, int cuts) {
    return pieces * static_cast<std::size_t>(k) / static_cast<std::size_t>(cuts);
}

// Each cut point picks its subset of the pieces since the last barrier
// with a generator of its own, so a slice of the cut points replays them
// as the whole run of them does.
std::mt19937 cut_random(int k) { return std::mt19937(12345u + static_cast<unsigned>(k)); }

// Runs a change on a recording device and judges replays at cut points
// spread over all of its writes; returns how many replays were damaged.
int damaged_replays(const scratch& tmp, const tree& t, const std::string& pristine, bool help_replaced,
                    const std::vector<device_event>& events, bool barriers, int cuts, std::string& first_report) {
    const auto pieces = pieces_of(events);
    int damaged = 0;
    for (int k = 0; k <= cuts; ++k) {
        const std::size_t cut = cut_point(pieces.size(), k, cuts);
        std::mt19937 random = cut_random(k);
        const std::string report = judge(tmp, replay(pristine, pieces, cut, barriers, random), t, help_replaced);
        if (!report.empty()) {
            ++damaged;
            if (first_report.empty())
                first_report = "cut " + std::to_string(cut) + " of " + std::to_string(pieces.size()) + ":\n" + report;
        }
    }
    return damaged;
}

struct command_case {
    const char* name;
    bool help_replaced;
    void (*change)(dos::fat::volume&, const std::string& new_help);
};

const command_case delete_tree{"DeleteATree", false,
                               [](dos::fat::volume& v, const std::string&) { delete_selected(v, {"DEL"}); }};
const command_case replace_help_file{"ReplaceTheHelpFile", true,
                                     [](dos::fat::volume& v, const std::string& text) { replace_help(v, text); }};

// A command run on a recording device over a fresh volume of a format.
struct recorded_run {
    scratch& tmp;
    tree t;
    std::string pristine;
    device_record record;
    std::vector<piece> pieces;
};

void record_run(const format& fmt, const command_case& c, recorded_run& r) {
    r.t = make_tree(r.tmp, r.tmp / "pristine.img", fmt);
    r.pristine = read_host(r.tmp / "pristine.img");
    {
        auto v = mount(r.pristine, r.record);
        ASSERT_NE(v, nullptr);
        c.change(*v, r.t.new_help);
        ASSERT_EQ(v->sync(), dos::error::none);
    }
    r.pieces = pieces_of(r.record.events);
}

// The command run again on a replayed image; empty when it mounts, completes
// and syncs, else what failed. after (unless null) receives the image it
// leaves.
std::string run_again(const command_case& c, const std::string& image, const std::string& new_help, std::string* after) {
    device_record again;
    {
        std::string why;
        auto v = dos::fat::volume::mount(std::make_unique<memory_device>(image, again), why);
        if (v == nullptr) return "second run: no mount: " + why + "\n";
        c.change(*v, new_help);
        if (::testing::Test::HasFatalFailure()) return "second run: the command fails\n";
        if (v->sync() != dos::error::none) return "second run: sync fails\n";
    }
    if (after != nullptr) *after = after_second_run(again, image);
    return "";
}

// One part of the power-cut trials: a command on a format, its cut points
// first..last of cuts spread over its writes. With second_run, the command
// runs again on every replayed image: it must complete and leave nothing but
// the damage the cut allowed, with the whole selection deleted or the new
// help text in place.
struct cut_slice {
    const char* name;
    const format* fmt;
    const command_case* command;
    int cuts;
    int first;
    int last;
    bool second_run;
};

// A slice is shown by its name in test output.
void PrintTo(const cut_slice& slice, std::ostream* out) { *out << slice.name; }

class FatPowerCut : public ::testing::TestWithParam<cut_slice> {};

TEST_P(FatPowerCut, ReplayedCutsLeaveOnlyAllowedDamage) {
    const cut_slice& p = GetParam();
    const command_case& c = *p.command;
    scratch tmp;
    recorded_run r{tmp, {}, {}, {}, {}};
    record_run(*p.fmt, c, r);
    if (HasFatalFailure()) return;
    const long barriers = std::count_if(r.record.events.begin(), r.record.events.end(), [](const auto& e) { return e.flush; });
    // A batch of changes takes a handful of barriers, not one per file.
    EXPECT_LE(barriers, 20) << "barriers";
    // The undisturbed run is judged too (by the first slice): nothing may be
    // wrong at its end.
    if (p.first == 0) {
        std::mt19937 random(1);
        EXPECT_EQ(judge(tmp, replay(r.pristine, r.pieces, r.pieces.size(), true, random), r.t, c.help_replaced), "");
    }
    std::string report;
    int damaged = 0;
    for (int k = p.first; k <= p.last; ++k) {
        const std::size_t cut = cut_point(r.pieces.size(), k, p.cuts);
        std::mt19937 random = cut_random(k);
        const std::string image = replay(r.pristine, r.pieces, cut, true, random);
        std::string found = judge(tmp, image, r.t, c.help_replaced);
        if (found.empty() && p.second_run) {
            std::string after;
            found = run_again(c, image, r.t.new_help, &after);
            if (found.empty()) found = judge(tmp, after, r.t, c.help_replaced, true);
            if (!found.empty()) found = "after the second run:\n" + found;
        }
        if (!found.empty()) {
            ++damaged;
            if (report.empty()) report = "cut " + std::to_string(cut) + " of " + std::to_string(r.pieces.size()) + ":\n" + found;
        }
    }
    EXPECT_EQ(damaged, 0) << report;
}

// FAT16: 40 cut points of each command. FAT32: 30 of each, with a second
// run on every replayed image, in three slices.
const cut_slice cut_slices[] = {
    {"Fat16DeleteATree", &fat16, &delete_tree, 40, 0, 40, false},
    {"Fat16ReplaceTheHelpFile", &fat16, &replace_help_file, 40, 0, 40, false},
    {"Fat32DeleteATreeCuts0To10", &fat32, &delete_tree, 30, 0, 10, true},
    {"Fat32DeleteATreeCuts11To20", &fat32, &delete_tree, 30, 11, 20, true},
    {"Fat32DeleteATreeCuts21To30", &fat32, &delete_tree, 30, 21, 30, true},
    {"Fat32ReplaceTheHelpFileCuts0To10", &fat32, &replace_help_file, 30, 0, 10, true},
    {"Fat32ReplaceTheHelpFileCuts11To20", &fat32, &replace_help_file, 30, 11, 20, true},
    {"Fat32ReplaceTheHelpFileCuts21To30", &fat32, &replace_help_file, 30, 21, 30, true},
};

INSTANTIATE_TEST_SUITE_P(Slices, FatPowerCut, ::testing::ValuesIn(cut_slices),
                         [](const ::testing::TestParamInfo<cut_slice>& slice) { return std::string(slice.param.name); });

// The FAT engine over every replayed image of a command on a format: a
// second run of the command mounts it, completes and syncs. (The judged
// trials above check what such runs leave on FAT32; this is the part of
// them the sanitizer build runs, the engine reading volumes as power cuts
// leave them, on FAT16 too.)
struct engine_case {
    const char* name;
    const format* fmt;
    const command_case* command;
    int cuts;
};

void PrintTo(const engine_case& c, std::ostream* out) { *out << c.name; }

class FatPowerCutSecondRun : public ::testing::TestWithParam<engine_case> {};

TEST_P(FatPowerCutSecondRun, MountsCompletesAndSyncsOnEveryReplayedImage) {
    const engine_case& p = GetParam();
    scratch tmp;
    recorded_run r{tmp, {}, {}, {}, {}};
    record_run(*p.fmt, *p.command, r);
    if (HasFatalFailure()) return;
    for (int k = 0; k <= p.cuts; ++k) {
        const std::size_t cut = cut_point(r.pieces.size(), k, p.cuts);
        std::mt19937 random = cut_random(k);
        EXPECT_EQ(run_again(*p.command, replay(r.pristine, r.pieces, cut, true, random), r.t.new_help, nullptr), "")
            << "cut " << cut << " of " << r.pieces.size();
        if (HasFatalFailure()) return;
    }
}

const engine_case engine_cases[] = {
    {"Fat16DeleteATree", &fat16, &delete_tree, 40},
    {"Fat16ReplaceTheHelpFile", &fat16, &replace_help_file, 40},
    {"Fat32DeleteATree", &fat32, &delete_tree, 30},
    {"Fat32ReplaceTheHelpFile", &fat32, &replace_help_file, 30},
};

INSTANTIATE_TEST_SUITE_P(Commands, FatPowerCutSecondRun, ::testing::ValuesIn(engine_cases),
                         [](const ::testing::TestParamInfo<engine_case>& c) { return std::string(c.param.name); });

// The judge of the FSInfo free count: with a lost cluster on disk, a count
// true for the FAT as it is and "unknown" pass; one off by another cluster
// does not.
TEST(FatPowerLoss, Fat32JudgeTellsATrueFreeCountFromAWrongOne) {
    scratch tmp;
    const tree t = make_tree(tmp, tmp / "pristine.img", fat32);
    std::string image = read_host(tmp / "pristine.img");
    const auto u16 = [&](std::size_t at) { return std::size_t(std::uint8_t(image[at])) | std::size_t(std::uint8_t(image[at + 1])) << 8; };
    const auto u32_at = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int b = 0; b < 4; ++b) image[at + b] = static_cast<char>(v >> (8 * b));
    };
    const std::size_t fat = u16(14) * SECTOR, fat_bytes = u32_at(36) * SECTOR, fsinfo = u16(48) * SECTOR;
    const std::uint32_t free_count = static_cast<std::uint32_t>(u32_at(fsinfo + 488));
    ASSERT_EQ(u32_at(fsinfo), 0x41615252u);
    ASSERT_EQ(judge(tmp, image, t, false), "");
    // A cluster near the end, free on the fresh volume, ends a chain of its
    // own in both FATs: a lost cluster.
    const std::size_t entry = 120000 * 4;
    ASSERT_EQ(u32_at(fat + entry), 0u);
    put32(fat + entry, 0x0FFFFFFF);
    put32(fat + fat_bytes + entry, 0x0FFFFFFF);
    const struct {
        std::uint32_t count;
        bool passes;
    } counts[] = {{free_count - 1, true}, {0xFFFFFFFFu, true}, {free_count - 2, false}, {free_count, false}};
    for (const auto& c : counts) {
        put32(fsinfo + 488, c.count);
        const std::string report = judge(tmp, image, t, false);
        EXPECT_EQ(report.empty(), c.passes) << c.count << ": " << report;
    }
}

// Without the barriers the same replays find damage: the judge can fail.
TEST(FatPowerLoss, WithoutBarriersTheReplaysFindDamage) {
    const auto& c = delete_tree;
    scratch tmp;
    const tree t = make_tree(tmp, tmp / "pristine.img");
    const std::string pristine = read_host(tmp / "pristine.img");
    device_record record;
    {
        auto v = mount(pristine, record);
        ASSERT_NE(v, nullptr);
        c.change(*v, t.new_help);
        ASSERT_EQ(v->sync(), dos::error::none);
    }
    std::string report;
    EXPECT_GT(damaged_replays(tmp, t, pristine, c.help_replaced, record.events, false, 30, report), 0);
}

// A directory whose end mark is the last entry of its first cluster, with
// stale entries after it in its second cluster (their clusters free, as a
// delete elsewhere left them). A new file takes the end mark's slot, and
// the end mark moves one slot on. Whatever subset of the run's writes since
// its last barrier a power cut keeps, no stale entry is ever live: the end
// mark reaches the disk before the entry that takes its place. Without the
// barriers the replays do find stale entries live, so the check can fail.
TEST(FatPowerLoss, EndMarkReachesTheDiskBeforeTheEntryThatTakesItsPlace) {
    scratch tmp;
    const fs::path img = tmp / "end.img";
    ASSERT_EQ(run("mkfs.fat -F 16 -s 1 -C '" + img.string() + "' 16384"), 0);
    fs::create_directories(tmp / "sub");
    for (int f = 1; f <= 20; ++f) write_host(tmp / "sub" / ("F" + std::to_string(f) + ".TXT"), "file " + std::to_string(f));
    ASSERT_EQ(run("mcopy -s -i '" + img.string() + "' '" + (tmp / "sub").string() + "' ::/SUB"), 0);
    std::string bytes = read_host(img);
    const auto u16 = [&](std::size_t at) {
        return unsigned(std::uint8_t(bytes[at])) | unsigned(std::uint8_t(bytes[at + 1])) << 8;
    };
    const std::size_t fat = u16(14) * SECTOR, fats = std::uint8_t(bytes[16]), spf = u16(22);
    const std::size_t data = (u16(14) + fats * spf + u16(17) * 32 / SECTOR) * SECTOR;
    const auto set_fat = [&](unsigned c, unsigned v) {
        for (std::size_t k = 0; k < fats; ++k) {
            bytes[fat + k * spf * SECTOR + 2 * c] = char(v & 0xFF);
            bytes[fat + k * spf * SECTOR + 2 * c + 1] = char(v >> 8);
        }
    };
    // SUB is the first thing on the volume: cluster 2, then one more.
    const unsigned second = u16(fat + 4);
    ASSERT_GE(second, 3u);
    ASSERT_LT(second, 0xFFF8u);
    const auto entry_at = [&](std::size_t i) { return data + (i < 16 ? 0 : (second - 2) * SECTOR) + 32 * (i % 16); };
    std::vector<std::string> stale;
    for (std::size_t i = 15; i < 22; ++i) {
        const std::size_t e = entry_at(i);
        if (i > 15) stale.push_back(upper_case(bytes.substr(e, 11)));
        for (unsigned c = u16(e + 26); c >= 2 && c < 0xFFF8;) {
            const unsigned next = u16(fat + 2 * c);
            set_fat(c, 0);
            c = next;
        }
    }
    bytes[entry_at(15)] = 0;  // the end mark, with stale entries after it
    const std::string pristine = bytes;

    device_record record;
    {
        auto v = mount(pristine, record);
        ASSERT_NE(v, nullptr);
        dos::fat::file_state f;
        ASSERT_EQ(v->create({"SUB", "NEW.TXT"}, f), dos::error::none);
        ASSERT_EQ(v->file_write(f, "new", 3), dos::error::none);
        ASSERT_EQ(v->sync(), dos::error::none);
    }
    const auto pieces = pieces_of(record.events);
    // The stale names live in the DOS view of a replayed image.
    const auto live_stale = [&](const std::string& image) {
        device_record none;
        std::string why;
        auto v = dos::fat::volume::mount(std::make_unique<memory_device>(image, none), why);
        std::vector<dos::dir_entry> items;
        if (v == nullptr || fat_paths::list(*v, {"SUB"}, items) != dos::error::none) return 0;
        int live = 0;
        for (const auto& it : items) {
            std::string name11 = it.name.substr(0, it.name.find('.'));
            name11.resize(8, ' ');
            if (it.name.find('.') != std::string::npos) name11 += it.name.substr(it.name.find('.') + 1);
            name11.resize(11, ' ');
            live += static_cast<int>(std::count(stale.begin(), stale.end(), name11));
        }
        return live;
    };
    const auto damaged = [&](bool barriers) {
        std::mt19937 random(777);
        int found = 0;
        for (int trial = 0; trial < 8; ++trial)
            for (std::size_t cut = 0; cut <= pieces.size(); ++cut)
                found += live_stale(replay(pristine, pieces, cut, barriers, random)) > 0 ? 1 : 0;
        return found;
    };
    std::mt19937 whole(1);
    EXPECT_EQ(live_stale(replay(pristine, pieces, pieces.size(), true, whole)), 0);
    EXPECT_EQ(damaged(true), 0);
    EXPECT_GT(damaged(false), 0);
}

// ---------------------------------------------------------------- a long name across two clusters
//
// A floppy directory LFN of 20 files long-named "a long file name number
// N.txt" (three long-name slots and the 8.3 entry each, 16 entries to a
// cluster): the slots of files 4, 8, 12, 16 and 20 lie in two clusters.
// "vrem --long-names 'A:\LFN\a long file name number 1*'" deletes 1 and
// 10 to 19 (12 and 16 among them). A cut of that run, wherever it falls and
// whatever part of its unflushed writes it keeps, leaves every 8.3 entry
// either live with its whole long name or deleted (its slots then orphans,
// which no listing shows); the same run again then deletes every file the
// first one was to delete, and marks the orphans it finds in the directory.

constexpr const char* LONG_PATTERN = "a long file name number 1*";

std::string long_file_name(int n) { return "a long file name number " + std::to_string(n) + ".txt"; }

struct long_name_volume {
    std::string pristine;
    std::map<std::string, std::string> long_of;  // 8.3 name -> long name, as the pristine volume lists them
    std::vector<std::string> selected;           // the 8.3 names the pattern selects
};

long_name_volume make_long_name_volume(const scratch& tmp) {
    long_name_volume out;
    const fs::path img = tmp / "lfn.img";
    EXPECT_EQ(run("mkfs.fat -C '" + img.string() + "' 1440"), 0);
    EXPECT_EQ(run("mmd -i '" + img.string() + "' ::LFN"), 0);
    fs::create_directories(tmp / "src");
    for (int n = 1; n <= 20; ++n) {
        const fs::path file = tmp / "src" / long_file_name(n);
        write_host(file, pattern_text(700 + 37 * n, 300 + n));
        EXPECT_EQ(run("mcopy -i '" + img.string() + "' '" + file.string() + "' ::LFN/"), 0);
    }
    out.pristine = read_host(img);
    return out;
}

// The entries of LFN on image as the engine lists them; false when the
// volume cannot be mounted or the directory read.
bool list_long_names(const std::string& image, std::vector<dos::dir_entry>& items) {
    device_record none;
    std::string why;
    auto v = dos::fat::volume::mount(std::make_unique<memory_device>(image, none), why);
    return v != nullptr && fat_paths::list(*v, {"LFN"}, items) == dos::error::none;
}

// The run: every file of LFN whose long name or 8.3 name answers to the
// pattern, deleted as the entry listed. Returns how many were deleted;
// failed receives what failed ("" when nothing did).
int delete_long_pattern(dos::fat::volume& v, std::string& failed) {
    int deleted = 0;
    failed.clear();
    fat_paths::reading where;
    std::unique_ptr<dos::listing_cursor> cursor;
    if (v.prepare_change() != dos::error::none || fat_paths::open(v, {"LFN"}, 1, where) != dos::error::none ||
        v.open_list(where, dos::list_request{}, cursor) != dos::error::none) {
        failed = "LFN cannot be listed\n";
        return 0;
    }
    std::vector<dos::dir_entry> chosen;
    const dos::long_pattern pattern(LONG_PATTERN);
    dos::error rc = dos::error::none;
    for (dos::dir_entry item; (rc = cursor->next(item)) == dos::error::none; item = dos::dir_entry{})
        if (item.name != "." && item.name != ".." && pattern.matches_entry(item.name, item.long_name.str()))
            chosen.push_back(item);
    if (rc != dos::error::no_more_files) failed += "LFN cannot be read whole\n";
    for (const dos::dir_entry& item : chosen) {
        dos::claim_conflict conflict;
        if (const dos::error del = v.remove_listed_file(where, item.ref, conflict); del != dos::error::none)
            failed += item.name + " cannot be deleted: error " + std::to_string(static_cast<int>(del)) + "\n";
        else
            ++deleted;
    }
    return deleted;
}

// LFN as a replayed image holds it, raw: the directory and the long-name
// slots in it that belong to no live entry (orphans).
std::size_t orphan_slots(const std::string& image) {
    const auto u8 = [&](std::size_t at) { return unsigned(std::uint8_t(image[at])); };
    const auto u16 = [&](std::size_t at) { return u8(at) | u8(at + 1) << 8; };
    const std::size_t bps = u16(11), spc = u8(13), fat = u16(14) * bps, fats = u8(16), spf = u16(22);
    const std::size_t root = fat + fats * spf * bps, data = root + u16(17) * 32, cluster_bytes = bps * spc;
    unsigned cluster = 0;
    for (std::size_t e = root; e < data; e += 32)
        if (image.compare(e, 11, "LFN        ") == 0) cluster = u16(e + 26);
    dos::fat::directory d;
    d.block_bytes = static_cast<std::uint32_t>(cluster_bytes);
    for (int guard = 0; cluster >= 2 && cluster < 0xFF8 && guard < 64; ++guard) {
        const std::size_t at = data + (cluster - 2) * cluster_bytes;
        d.blocks.push_back(at);
        d.data.insert(d.data.end(), image.begin() + static_cast<std::ptrdiff_t>(at),
                      image.begin() + static_cast<std::ptrdiff_t>(at + cluster_bytes));
        const unsigned pair = u16(fat + cluster * 3 / 2);
        cluster = cluster & 1 ? pair >> 4 : pair & 0xFFF;  // FAT12
    }
    std::size_t orphans = 0;
    for (std::size_t i = 0; i < d.count() && d.entry(i)[0] != 0; ++i)
        if (dos::fat::is_orphan_slot(d, i)) ++orphans;
    return orphans;
}

// What is wrong with a replayed image: a listed entry of the volume with
// part of its long name, or none where it had one; then, after the run
// again, a file the run was to delete still there, a file it was not to
// delete gone, or orphans left in a directory it deleted in. "" when
// nothing is.
std::string long_name_damage(const long_name_volume& lv, const std::string& image) {
    std::vector<dos::dir_entry> items;
    if (!list_long_names(image, items)) return "the volume or LFN cannot be read\n";
    std::string report;
    for (const dos::dir_entry& it : items) {
        const auto known = lv.long_of.find(it.name);
        if (known != lv.long_of.end() && it.long_name.str() != known->second)
            report += it.name + " is live with the long name '" + it.long_name.str() + "'\n";
    }
    if (!report.empty()) return report;
    device_record again;
    std::string after;
    {
        std::string why;
        auto v = dos::fat::volume::mount(std::make_unique<memory_device>(image, again), why);
        if (v == nullptr) return "second run: no mount: " + why + "\n";
        std::string failed;
        const int deleted = delete_long_pattern(*v, failed);
        if (!failed.empty()) return "second run: " + failed;
        if (v->sync() != dos::error::none) return "second run: sync fails\n";
        after = after_second_run(again, image);
        if (deleted > 0 && orphan_slots(after) != 0)
            report += std::to_string(orphan_slots(after)) + " orphan slots left by a run that deleted in LFN\n";
    }
    if (!list_long_names(after, items)) return "after the second run, LFN cannot be read\n";
    std::map<std::string, std::string> live;
    for (const dos::dir_entry& it : items) live[it.name] = it.long_name;
    for (const auto& [name, long_name] : lv.long_of) {
        const bool chosen = std::count(lv.selected.begin(), lv.selected.end(), name) != 0;
        if (chosen && live.count(name) != 0) report += "after the second run, " + name + " is still there\n";
        if (!chosen && (live.count(name) == 0 || live[name] != long_name))
            report += "after the second run, " + name + " (" + long_name + ") is not whole\n";
    }
    return report;
}

class FatPowerCutLongName : public ::testing::Test {
protected:
    void SetUp() override {
        lv_ = make_long_name_volume(tmp_);
        std::vector<dos::dir_entry> items;
        ASSERT_TRUE(list_long_names(lv_.pristine, items));
        const dos::long_pattern pattern(LONG_PATTERN);
        for (const dos::dir_entry& it : items) {
            if (it.name == "." || it.name == "..") continue;
            lv_.long_of[it.name] = it.long_name;
            if (pattern.matches_entry(it.name, it.long_name.str())) lv_.selected.push_back(it.name);
        }
        ASSERT_EQ(lv_.long_of.size(), 20u);
        ASSERT_EQ(lv_.selected.size(), 11u);  // 1 and 10 to 19
        // Files 12 and 16, deleted, have slots in two clusters.
        const std::size_t cluster_entries = 512 / 32;
        for (const int n : {12, 16}) {
            const std::size_t first_slot = 2 + 4 * (n - 1), entry = first_slot + 3;
            ASSERT_NE(first_slot / cluster_entries, entry / cluster_entries) << n;
        }
        {
            auto v = mount(lv_.pristine, record_);
            ASSERT_NE(v, nullptr);
            std::string failed;
            ASSERT_EQ(delete_long_pattern(*v, failed), 11);
            ASSERT_EQ(failed, "");
            ASSERT_EQ(v->sync(), dos::error::none);
        }
        pieces_ = pieces_of(record_.events);
    }

    // The replays: for each cut between two pieces, and after the last,
    // trials different subsets of the pieces since the last barrier (or
    // since the start, without barriers). Returns the first report of damage
    // and counts the damaged replays.
    std::string replays(bool barriers, int trials, const std::function<std::string(const std::string&)>& judge,
                        int& damaged) {
        std::mt19937 random(4242);
        std::string first;
        damaged = 0;
        for (int trial = 0; trial < trials; ++trial)
            for (std::size_t cut = 0; cut <= pieces_.size(); ++cut) {
                const std::string found = judge(replay(lv_.pristine, pieces_, cut, barriers, random));
                if (found.empty()) continue;
                ++damaged;
                if (first.empty())
                    first = "cut " + std::to_string(cut) + " of " + std::to_string(pieces_.size()) + ":\n" + found;
            }
        return first;
    }

    scratch tmp_;
    long_name_volume lv_;
    device_record record_;
    std::vector<piece> pieces_;
};

TEST_F(FatPowerCutLongName, EveryCutLeavesWholeLongNamesAndTheRunAgainFinishes) {
    const auto judge = [this](const std::string& image) { return long_name_damage(lv_, image); };
    int damaged = 0;
    EXPECT_EQ(replays(true, 12, judge, damaged), "");
    EXPECT_EQ(damaged, 0);
    // Without the barriers the same replays find live entries with part of
    // their long name: the judge can fail.
    replays(false, 12, judge, damaged);
    EXPECT_GT(damaged, 0);
}

// The same replays judged by the outside tools: mdir shows every live file
// with its whole long name, and fsck.fat finds nothing but what a cut may
// leave (lost clusters, long-name slots of no entry). Without the barriers
// the judges find damage.
TEST_F(FatPowerCutLongName, MtoolsAndFsckFindWholeLongNamesAtEveryCut) {
    const fs::path img = tmp_ / "cut.img";
    const auto judge = [&](const std::string& image) {
        write_host(img, image);
        std::string listing, report;
        run("mdir -i '" + img.string() + "' ::LFN", &listing);
        std::istringstream lines(listing);
        for (std::string line; std::getline(lines, line);) {
            for (const auto& [name, long_name] : lv_.long_of) {
                const std::string base = name.substr(0, name.find('.'));
                if (line.compare(0, base.size() + 1, base + " ") != 0) continue;
                if (line.size() < long_name.size() || line.compare(line.size() - long_name.size(), long_name.size(), long_name) != 0)
                    report += "mdir: " + line + "\n";
            }
        }
        std::string fsck_out;
        fsck(img, &fsck_out);
        std::istringstream findings(fsck_out);
        bool orphan = false, fragment = false;
        for (std::string line; std::getline(findings, line);) {
            if (starts_with(line, "Orphaned long file name part")) { orphan = true; continue; }
            if (orphan && line == "  Auto-deleting.") { orphan = false; continue; }
            if (starts_with(line, "Long filename fragment")) { fragment = true; continue; }
            if (fragment && (starts_with(line, "  (Maybe the start bit") || line == "  Not auto-correcting this.")) continue;
            if (line.empty() || starts_with(line, "fsck.fat ") || starts_with(line, "Reclaimed ") ||
                starts_with(line, "Leaving filesystem unchanged") || line.find(" files, ") != std::string::npos ||
                starts_with(line, "FATs differ but appear to be intact") || line.find("Using first FAT") != std::string::npos)
                continue;
            report += "fsck.fat: " + line + "\n";
        }
        return report;
    };
    int damaged = 0;
    EXPECT_EQ(replays(true, 3, judge, damaged), "");
    EXPECT_EQ(damaged, 0);
    // Without the barriers they find a live file with part of its name.
    replays(false, 3, judge, damaged);
    EXPECT_GT(damaged, 0);
}

}  // namespace
