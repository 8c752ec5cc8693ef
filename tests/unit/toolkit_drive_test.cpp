// File-specs, name matching and directory scans on a scratch directory tree
// mapped as drive C: (current directory C:\WORK) and a second tree as D:.
#include <gtest/gtest.h>

#include "tests/unit/dos_error_printer.h"
#include "tests/unit/capture_output.h"
#include "tests/unit/dos_typed_paths.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "toolkit/dir_scan.h"
#include "toolkit/dos_path.h"
#include "toolkit/file_spec.h"
#include "toolkit/pager.h"

namespace fs = std::filesystem;

namespace {

// The root of the scratch tree for the whole suite. saved_cwd holds the directory to return to in
// TearDownTestSuite.
fs::path scratch;
fs::path saved_cwd;

// Writes size bytes of 'x', then sets the modification time to day plus hour, read as UTC. Because
// TZ is UTC, the scans see these as the files' DOS date and time.
void make_file(const fs::path& path, std::size_t size, std::chrono::sys_days day, int hour) {
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    const auto moment = std::chrono::sys_seconds(day) + std::chrono::hours(hour);
    fs::last_write_time(path, std::chrono::file_clock::from_sys(moment));
}

// get_dir with a pattern text: the number of entries, or minus the DOS
// error code of a directory that could not be read.
int scan(const std::string& dir, unsigned mask, toolkit::sort_order order, const std::string& pattern, int& named_dir,
         toolkit::dir_list& entries) {
    toolkit::dir_scan out;
    dos::listed_dir held;
    const dos::result<dos::listed_dir> opened = dos::open_directory(dir);
    // If the directory cannot be opened, the result is minus its DOS error code, which keeps it
    // apart from any count of entries.
    if (!opened.ok()) return -dos::code_of(opened.code());
    held = opened.value();
    const dos::error r = toolkit::get_dir(held, dir, mask, order, toolkit::compile_name_pattern(pattern), out);
    entries = out.entries;
    // named_dir becomes the index into entries that get_dir reports, or -1 when it reports none.
    named_dir = out.named_dir ? static_cast<int>(*out.named_dir) : -1;
    return r == dos::error::none ? static_cast<int>(entries.size()) : -dos::code_of(r);
}

std::string current_place() {
    std::string dir;
    if (dos::get_current_directory(dir) != dos::error::none) return "none";
    // '@' is the character just before 'A', so drive number 3 gives 'C' and the result reads, for
    // example, "C|C:\WORK".
    return std::string(1, static_cast<char>('@' + dos::get_current_drive())) + "|" + dir;
}

class DriveTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        using namespace std::chrono;
        setenv("TZ", "UTC", 1);
        std::random_device random;
        // A random suffix gives each run its own scratch directory under the system temporary
        // directory.
        scratch = fs::temp_directory_path() / ("toolkit_drive_" + std::to_string(random()));
        const fs::path c = scratch / "c";
        const fs::path d = scratch / "d";
        fs::create_directories(c / "WORK" / "TEMP");
        fs::create_directories(c / "WORK" / "SUB");
        fs::create_directories(c / "A");
        fs::create_directories(c / "EMPTY");
        fs::create_directories(c / "N1" / "ADIR");
        fs::create_directories(c / "N1" / "TEMP");
        fs::create_directories(c / "N2" / "TEMP");
        fs::create_directories(c / "N3");
        fs::create_directories(c / "N4" / "TEMP");
        fs::create_directories(d / "SUB");

        // A C++20 calendar literal. Most files share this day, so the ordering tests depend on the
        // hour and the size.
        const sys_days may1 = 2020y / May / 1;
        make_file(c / "WORK" / "PROG.C", 300, may1, 10);
        make_file(c / "WORK" / "A.TXT", 300, may1, 10);
        make_file(c / "WORK" / "B.TXT", 300, may1, 10);
        make_file(c / "WORK" / "B", 1000, may1, 12);
        make_file(c / "WORK" / "README", 10, 2021y / January / 1, 9);
        make_file(c / "WORK" / "A-B.TXT", 5, 2019y / January / 1, 0);
        make_file(c / "WORK" / "TEMP" / "X.DAT", 1, may1, 0);
        make_file(c / "A" / "F.C", 1, may1, 0);
        make_file(c / "N1" / "OTHER.TXT", 1, may1, 0);
        make_file(c / "N2" / "TEMP.DAT", 1, may1, 0);
        make_file(c / "N3" / "TEMP", 1, may1, 0);
        make_file(d / "D.TXT", 1, may1, 0);
        fs::create_directories(c / "ORDER");
        // Names picked so that their order hinges on "-", "." and a missing extension.
        for (const char* name : {"B", "B-1.TXT", "B.TXT", "ABCDEFG", "ABCDEFG-.TXT", "ABCDEFGG.TXT", "ABCDEFGH",
                                 "ABCDEFGH.TXT"})
            make_file(c / "ORDER" / name, 1, may1, 0);
        fs::create_directories(c / "MANY");
        for (int i = 0; i < 60; ++i) {
            const std::string name = "F" + std::to_string(100 + i) + ".DAT";
            // Every third file is 2 bytes and every odd-numbered file is stamped at hour 1. This
            // gives long runs of equal keys for the stability checks.
            make_file(c / "MANY" / name, i % 3 == 0 ? 2 : 1, may1, i % 2);
        }

        // All DOSDRIVE_ variables are removed first, so that only C and D are mapped while the
        // suite runs.
        for (char letter = 'A'; letter <= 'Z'; ++letter) {
            const std::string variable = std::string("DOSDRIVE_") + letter;
            unsetenv(variable.c_str());
            unsetenv((variable + "_PARTITION").c_str());
        }
        setenv("DOSDRIVE_C", c.c_str(), 1);
        setenv("DOSDRIVE_D", d.c_str(), 1);
        saved_cwd = fs::current_path();
        // The process directory becomes c/WORK before dos::start, so the DOS layer starts with
        // C:\WORK as its current directory.
        fs::current_path(c / "WORK");
        char name[] = "toolkit";
        char* argv[] = {name, nullptr};
        ASSERT_EQ(dos::start(1, argv), 0);
        // A directory with the system bit (stored as DOS software stores it)
        // is no plain directory.
        ASSERT_EQ(test_paths::set_file_attributes("C:\\N4\\TEMP", dos::ATTR_SYSTEM), dos::error::none);
    }

    // The old directory is restored before the tree is removed, so the process is not left inside
    // a deleted directory.
    static void TearDownTestSuite() {
        fs::current_path(saved_cwd);
        fs::remove_all(scratch);
    }

    void SetUp() override {
        toolkit::reset_pager();
        // Paging is off, so the output that is captured never stops for a keypress.
        toolkit::set_paging(false);
        // Every test must begin at C:\WORK on drive C; a test that moved it would fail here.
        ASSERT_EQ(current_place(), "C|C:\\WORK");
    }
};

struct spec_case {
    const char* spec;
    // Nonzero asks parse_file_spec for an exact name. As the table shows, "TEMP" then becomes
    // "TEMP." in place of "TEMP.*".
    int exact_name;
    const char* dir_path;
    int recursive;
    const char* pattern;
};

TEST_F(DriveTest, ParsesFileSpecs) {
    // A "..." suffix turns on recursion from the directory before it. "." and ".." are resolved
    // against C:\WORK, and lower case is upper-cased.
    const std::vector<spec_case> cases = {
        {"*.c", 0, "C:\\WORK", 0, "*.C"},
        {"...", 0, "C:\\WORK", 1, "*.*"},
        {"C:\\A...\\*.C", 0, "C:\\A", 1, "*.C"},
        {"c:\\a\\...\\*.c", 0, "C:\\A", 1, "*.C"},
        {"C:\\...", 0, "C:\\", 1, "*.*"},
        {"\\...", 0, "C:\\", 1, "*.*"},
        {"..\\...", 0, "C:\\", 1, "*.*"},
        {"TEMP...\\SUB\\*.DAT", 0, "C:\\WORK\\TEMP", 1, "*.DAT"},
        {"\\*.c", 0, "C:\\", 0, "*.C"},
        {"C:", 0, "C:\\WORK", 0, "*.*"},
        {"C:*.TXT", 0, "C:\\WORK", 0, "*.TXT"},
        {"..", 0, "C:\\", 0, "*.*"},
        {"..*.C", 0, "C:\\", 0, "*.C"},
        {"..\\A\\*.C", 0, "C:\\A", 0, "*.C"},
        {"..\\WORK\\TEMP\\..\\SUB", 0, "C:\\WORK", 0, "SUB.*"},
        {"TEMP", 0, "C:\\WORK", 0, "TEMP.*"},
        {"TEMP", 1, "C:\\WORK", 0, "TEMP."},
        {"TEMP\\", 0, "C:\\WORK\\TEMP", 0, "*.*"},
        {"TEMP\\", 1, "C:\\WORK\\TEMP", 0, "."},
        {"temp\\x.dat", 1, "C:\\WORK\\TEMP", 0, "X.DAT"},
        {".", 0, "C:\\WORK", 0, "*.*"},
        {"", 0, "C:\\WORK", 0, "*.*"},
        {"", 1, "C:\\WORK", 0, "."},
        {"D:", 0, "D:\\", 0, "*.*"},
        {"d:\\sub\\*.*", 0, "D:\\SUB", 0, "*.*"},
        {"D:\\", 0, "D:\\", 0, "*.*"},
        {"????????.???", 0, "C:\\WORK", 0, "????????.???"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        toolkit::file_spec spec;
        EXPECT_FALSE(
            toolkit::parse_file_spec(c.spec, c.exact_name != 0, toolkit::debug_report::none, spec).ends_run());
        EXPECT_EQ(spec.dir_path, c.dir_path);
        EXPECT_EQ(spec.recursive, c.recursive != 0);
        EXPECT_EQ(spec.pattern.text(), c.pattern);
        // The visit leaves no trace on the current drive and directories.
        EXPECT_EQ(current_place(), "C|C:\\WORK");
        std::string d_dir;
        // Drive 4 is D (numbered the same way current_place counts). Parsing a D: spec must leave
        // D's current directory at its root.
        EXPECT_EQ(dos::get_current_directory(4, d_dir), dos::error::none);
        EXPECT_EQ(d_dir, "D:\\");
    }
}

TEST_F(DriveTest, PatternHasNoPieceLimit) {
    // Each "?" and the "." is its own piece: 8 + 1 + 3 = 12.
    EXPECT_EQ(toolkit::compile_name_pattern("????????.???").pieces.size(), 12u);
    const std::string literal(40, 'L');
    const toolkit::name_pattern p = toolkit::compile_name_pattern("*" + literal + "?");
    // A run of 40 literal letters stays one piece between "*" and "?", so long names are not cut
    // into parts.
    ASSERT_EQ(p.pieces.size(), 3u);
    EXPECT_EQ(p.pieces[1], literal);
}

TEST_F(DriveTest, ResolveDirectoryReportsAndRestores) {
    using result = toolkit::directory_lookup::result;
    std::string out;
    dos::listed_dir held;
    EXPECT_EQ(toolkit::resolve_directory("D:\\SUB", out, held).found, result::found);
    EXPECT_EQ(out, "D:\\SUB");
    EXPECT_EQ(toolkit::resolve_directory("..", out, held).found, result::found);
    EXPECT_EQ(out, "C:\\");
    EXPECT_EQ(toolkit::resolve_directory("D:", out, held).found, result::found);
    EXPECT_EQ(out, "D:\\");
    EXPECT_EQ(toolkit::resolve_directory("NOSUCH", out, held).found, result::missing);
    EXPECT_EQ(toolkit::resolve_directory("D:\\NOSUCH", out, held).found, result::missing);
    // README is a file, so a lookup for it as a directory reports missing.
    EXPECT_EQ(toolkit::resolve_directory("README", out, held).found, result::missing);  // a file, not a directory
    testing::internal::CaptureStderr();
    const toolkit::directory_lookup unknown_drive = toolkit::resolve_directory("Q:\\", out, held);
    // An unknown drive prints its failure to stderr and is reported as missing. It does not end
    // the run.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failure to select drive Q\n");
    EXPECT_EQ(unknown_drive.found, result::missing);
    EXPECT_FALSE(unknown_drive.step.ends_run());
    EXPECT_EQ(current_place(), "C|C:\\WORK");
}

// What parse_file_spec says on both streams, in the order a terminal shows
// them, and the status the run ends with (-1 when it goes on).
struct parse_outcome {
    std::string output;
    // Stays -1 unless the step ends the run, in which case it holds the exit status.
    int status = -1;
    bool operator==(const parse_outcome&) const = default;
};

// Lets gtest print both fields when an EXPECT_EQ on two outcomes fails.
std::ostream& operator<<(std::ostream& out, const parse_outcome& o) {
    return out << "{\"" << o.output << "\", status " << o.status << "}";
}

parse_outcome parse_to_end(const char* spec, toolkit::debug_report debug) {
    parse_outcome outcome;
    toolkit::file_spec parsed;
    // Both streams go into one string in the order they were written, so a stderr line and a
    // stdout line can be checked in sequence.
    outcome.output = capture_both([&] {
        const toolkit::run_step step = toolkit::parse_file_spec(spec, false, debug, parsed);
        if (step.ends_run()) outcome.status = step.status();
    });
    return outcome;
}

TEST_F(DriveTest, MissingDirectoryEndsTheRun) {
    const auto none = toolkit::debug_report::none;
    // An unknown drive prints two lines, first the drive failure and then the missing directory,
    // and ends with status 1.
    EXPECT_EQ(parse_to_end("Q:x", none),
              (parse_outcome{"Failure to select drive Q\nDirectory \"Q:\" not found.\n", 1}));
    EXPECT_EQ(parse_to_end("nosuch\\*.*", none), (parse_outcome{"Directory \"NOSUCH\" not found.\n", 1}));
    EXPECT_EQ(parse_to_end("README\\", none), (parse_outcome{"Directory \"README\" not found.\n", 1}));
    EXPECT_EQ(parse_to_end("D:\\NONE...", none), (parse_outcome{"Directory \"D:\\NONE\" not found.\n", 1}));
}

TEST_F(DriveTest, DebugPathReportsAndEnds) {
    const auto path = toolkit::debug_report::path;
    // The recursion line is printed only for a recursive spec. The debug report ends the run with
    // status 1.
    EXPECT_EQ(parse_to_end("TEMP...", path),
              (parse_outcome{"\nRecursive flag set\ndir_path = 'C:\\WORK\\TEMP'\nfilename = '*.*'\n", 1}));
    EXPECT_EQ(parse_to_end("D:", path), (parse_outcome{"\ndir_path = 'D:\\'\nfilename = '*.*'\n", 1}));
}

// Short names that keep the match table in columns.
constexpr auto NONE = toolkit::match_result::none;
constexpr auto WILD = toolkit::match_result::wildcard;
constexpr auto EXACT = toolkit::match_result::exact;

struct match_case {
    const char* pattern;
    const char* name;
    toolkit::match_result result;
};

TEST_F(DriveTest, MatchesNames) {
    // "TEMP.*" against "TEMP." counts as exact, while "*.*" against "README." is only a wildcard
    // match. A "?" must match one character: "A?" does not match "A".
    const std::vector<match_case> cases = {
        {"*.C", "PROG.C", WILD},
        {"*.C", "PROG.CC", NONE},
        {"*.C", "PROG.H", NONE},
        {"TEMP.*", "TEMP.", EXACT},
        {"TEMP.*", "TEMP.DAT", WILD},
        {"TEMP.", "TEMP.", EXACT},
        {"TEMP.", "TEMP.DAT", NONE},
        {"TEMP.", "TEMPO.", NONE},
        {"*A?.TXT", "ABAC.TXT", NONE},
        {"*A?.TXT", "XAB.TXT", WILD},
        {"*.*", "README.", WILD},
        {"????????.???", "ABCDEFGH.TXT", WILD},
        {"????????.???", "A.C", NONE},
        {"A?", "A", NONE},
        {"A.?", "A.", NONE},
        {"A*?", "AB", WILD},
        {"A*?", "A", NONE},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.TXT", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.TXT", EXACT},
        {"*", "X.", WILD},
        {".", ".", EXACT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " vs " + c.name);
        EXPECT_EQ(toolkit::match_name(toolkit::compile_name_pattern(c.pattern), c.name), c.result);
    }
}

std::vector<std::string> names_of(const toolkit::dir_list& entries) {
    std::vector<std::string> names;
    // "(u)" marks an entry kept although it does not match, so the expected lists can show both
    // kinds.
    for (const auto& e : entries) names.push_back(e.name + (e.unmatched ? "(u)" : ""));
    return names;
}

using name_list = std::vector<std::string>;

TEST_F(DriveTest, ScansInTheThreeOrders) {
    std::string pattern = "*.*";
    toolkit::dir_list entries;
    int named_dir = 99;

    // Mask 0x10, the DOS directory attribute, adds SUB and TEMP to the six files, in name order.
    EXPECT_EQ(scan("C:\\WORK", 0x10, toolkit::sort_order::by_name, pattern, named_dir, entries), 8);
    EXPECT_EQ(names_of(entries),
              (name_list{"A-B.TXT", "A.TXT", "B", "B.TXT", "PROG.C", "README", "SUB", "TEMP"}));
    EXPECT_EQ(named_dir, -1);
    EXPECT_EQ(entries[0].size, 5);
    // Index 6 is SUB in the name order above, so its attributes are exactly the directory bit.
    EXPECT_EQ(entries[6].attributes, 0x10);

    // Equal dates and times keep the drive's order (A.TXT, B.TXT, PROG.C).
    EXPECT_EQ(scan("C:\\WORK", 0, toolkit::sort_order::by_date, pattern, named_dir, entries), 6);
    // Newest first: README (2021), B (12:00), the three files at 10:00 in drive order, then
    // A-B.TXT (2019). Mask 0 leaves out the directories.
    EXPECT_EQ(names_of(entries), (name_list{"README", "B", "A.TXT", "B.TXT", "PROG.C", "A-B.TXT"}));
    EXPECT_EQ(entries[0].date, ((2021 - 1980) << 9) | (1 << 5) | 1);
    EXPECT_EQ(entries[0].time, 9 << 11);

    EXPECT_EQ(scan("C:\\WORK\\", 0, toolkit::sort_order::by_size, pattern, named_dir, entries), 6);
    // Largest first: B (1000 bytes), the three 300-byte files, README (10), A-B.TXT (5). The
    // trailing backslash on the directory is accepted.
    EXPECT_EQ(names_of(entries), (name_list{"B", "A.TXT", "B.TXT", "PROG.C", "README", "A-B.TXT"}));
}

TEST_F(DriveTest, EqualKeysKeepDriveOrderInLongLists) {
    std::string pattern = "*.*";
    toolkit::dir_list entries;
    int named_dir = 0;
    ASSERT_EQ(scan("C:\\MANY", 0, toolkit::sort_order::by_size, pattern, named_dir, entries), 60);
    name_list expected;
    // The 2-byte files come first and then the 1-byte ones. Within each size, files keep their
    // F100..F159 order, so the sort is stable over 60 entries.
    for (int i = 0; i < 60; i += 3) expected.push_back("F" + std::to_string(100 + i) + ".DAT");
    for (int i = 0; i < 60; ++i) {
        if (i % 3 != 0) expected.push_back("F" + std::to_string(100 + i) + ".DAT");
    }
    EXPECT_EQ(names_of(entries), expected);

    ASSERT_EQ(scan("C:\\MANY", 0, toolkit::sort_order::by_date, pattern, named_dir, entries), 60);
    expected.clear();
    // The files stamped at hour 1 (odd i) are newer and come first. Each half keeps its ascending
    // order.
    for (int i = 1; i < 60; i += 2) expected.push_back("F" + std::to_string(100 + i) + ".DAT");
    for (int i = 0; i < 60; i += 2) expected.push_back("F" + std::to_string(100 + i) + ".DAT");
    EXPECT_EQ(names_of(entries), expected);
}

TEST_F(DriveTest, KeepsUnmatchedPlainDirectoriesForDescent) {
    toolkit::dir_list entries;
    int named_dir = 0;
    std::string pattern = "*.C";
    EXPECT_EQ(scan("C:\\WORK", 0x10, toolkit::sort_order::by_name, pattern, named_dir, entries), 3);
    // Unmatched plain directories are kept, marked unmatched, so that a recursive scan can still
    // descend into them.
    EXPECT_EQ(names_of(entries), (name_list{"PROG.C", "SUB(u)", "TEMP(u)"}));
    EXPECT_EQ(named_dir, -1);

    pattern = "NOTHING.*";
    EXPECT_EQ(scan("C:\\WORK", 0x10, toolkit::sort_order::by_name, pattern, named_dir, entries), 2);
    EXPECT_EQ(names_of(entries), (name_list{"SUB(u)", "TEMP(u)"}));
    EXPECT_EQ(named_dir, -1);

    // A directory that is not plain is kept only when it matches.
    EXPECT_EQ(scan("C:\\N4", 0x10, toolkit::sort_order::by_name, pattern, named_dir, entries), 0);
}

TEST_F(DriveTest, EmptyDirectoryGivesNothing) {
    std::string pattern = "*.*";
    // Starts with three entries so the test can show that a scan clears the list rather than
    // appending to it.
    toolkit::dir_list entries(3);
    int named_dir = 0;
    EXPECT_EQ(scan("C:\\EMPTY", 0x16, toolkit::sort_order::by_name, pattern, named_dir, entries), 0);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(named_dir, -1);
    // A directory that is not there is no empty one: its reader hears why.
    EXPECT_EQ(scan("C:\\NOSUCH", 0x16, toolkit::sort_order::by_name, pattern, named_dir, entries),
              -dos::code_of(dos::error::path_not_found));
}

struct named_case {
    const char* dir;
    const char* pattern;
    name_list names;
    int named_dir;
};

TEST_F(DriveTest, NamedDirectoryOnlyForOneExactPlainDirectory) {
    // named_dir is an index into names. In N1, TEMP is at index 1 after ADIR. A second match
    // (TEMP.DAT), a file named TEMP, a system directory or a wildcard-only match each give -1.
    const std::vector<named_case> cases = {
        {"C:\\N1", "TEMP.", {"ADIR(u)", "TEMP"}, 1},
        {"C:\\N2", "TEMP.", {"TEMP"}, 0},
        {"C:\\N2", "TEMP.*", {"TEMP", "TEMP.DAT"}, -1},
        {"C:\\N3", "TEMP.", {"TEMP"}, -1},
        {"C:\\N4", "TEMP.", {"TEMP"}, -1},
        {"C:\\WORK", "T*.*", {"SUB(u)", "TEMP"}, -1},
        {"C:\\WORK", "TEMP.*", {"SUB(u)", "TEMP"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.dir) + " " + c.pattern);
        toolkit::dir_list entries;
        int named_dir = 99;
        (void)scan(c.dir, 0x16, toolkit::sort_order::by_name, c.pattern, named_dir, entries);
        EXPECT_EQ(names_of(entries), c.names);
        EXPECT_EQ(named_dir, c.named_dir);
    }
}

TEST_F(DriveTest, JoinsEntryPaths) {
    EXPECT_EQ(toolkit::join_entry_path("C:\\", "TEMP"), "C:\\TEMP");
    EXPECT_EQ(toolkit::join_entry_path("C:\\WORK", "READ.ME"), "C:\\WORK\\READ.ME");
    // The result is upper-cased, and a trailing backslash on the directory is not doubled.
    EXPECT_EQ(toolkit::join_entry_path("c:\\work\\", "x.c"), "C:\\WORK\\X.C");
    // A 120-character directory name is joined whole, with no length limit applied.
    const std::string deep = "C:\\" + std::string(120, 'D');
    EXPECT_EQ(toolkit::join_entry_path(deep, "SUB"), deep + "\\SUB");
}

TEST_F(DriveTest, JoinsDosPaths) {
    EXPECT_EQ(toolkit::join_dos_path("C:\\", "A.TXT"), "C:\\A.TXT");
    // A bare drive joins without a backslash, so the name stays relative to that drive's current
    // directory.
    EXPECT_EQ(toolkit::join_dos_path("C:", "A.TXT"), "C:A.TXT");
    EXPECT_EQ(toolkit::join_dos_path("C:\\TEMP", "README."), "C:\\TEMP\\README.");
    std::string deep = "C:";
    // Thirty levels of 13 characters each: a long path is joined whole.
    for (int i = 0; i < 30; ++i) deep += "\\DIRECTRY.EXT";
    EXPECT_EQ(toolkit::join_dos_path(deep, "FILE.TXT"), deep + "\\FILE.TXT");
}

// A name without extension is matched and ordered with a final ".", and
// said without it where a DOS name is meant.
TEST_F(DriveTest, DottedNamesBothWays) {
    // A name without an extension gains a final "." and loses it again. Names that already have an
    // extension, or "TEMP.*", stay as they are.
    EXPECT_EQ(toolkit::dotted_name("README"), "README.");
    EXPECT_EQ(toolkit::dotted_name("A.TXT"), "A.TXT");
    EXPECT_EQ(toolkit::undotted_name("README."), "README");
    EXPECT_EQ(toolkit::undotted_name("A.TXT"), "A.TXT");
    EXPECT_EQ(toolkit::undotted_name("TEMP.*"), "TEMP.*");
    std::string buffer = "left over";
    // The overload that takes a buffer overwrites what was in it and returns the same text.
    EXPECT_EQ(toolkit::dotted_name("B", buffer), "B.");
    EXPECT_EQ(buffer, "B.");
}

TEST_F(DriveTest, NameOrderCountsTheDotOfANameWithoutExtension) {
    toolkit::dir_list entries;
    int named_dir = 0;
    // "*.*" is passed as a literal here, not through a string variable as in the scans above.
    ASSERT_EQ(scan("C:\\ORDER", 0, toolkit::sort_order::by_name, "*.*", named_dir, entries), 8);
    // "B" is ordered as "B.": after "B-1.TXT" ("-" is below "."); likewise
    // "ABCDEFG" after "ABCDEFG-.TXT" and before "ABCDEFGG.TXT".
    EXPECT_EQ(names_of(entries), (name_list{"ABCDEFG-.TXT", "ABCDEFG", "ABCDEFGG.TXT", "ABCDEFGH", "ABCDEFGH.TXT",
                                            "B-1.TXT", "B", "B.TXT"}));
    // "*." selects the names without extension, "B." the one of them.
    EXPECT_EQ(scan("C:\\ORDER", 0, toolkit::sort_order::by_name, "*.", named_dir, entries), 3);
    // "*." keeps only the three names without an extension, and "B." keeps only B.
    EXPECT_EQ(names_of(entries), (name_list{"ABCDEFG", "ABCDEFGH", "B"}));
    EXPECT_EQ(scan("C:\\ORDER", 0, toolkit::sort_order::by_name, "B.", named_dir, entries), 1);
    EXPECT_EQ(names_of(entries), (name_list{"B"}));
}

}  // namespace
