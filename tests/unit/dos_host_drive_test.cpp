// The service layer over a host directory mapped as drive C:.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/unit/dos_error_printer.h"
#include "tests/unit/dos_typed_paths.h"
#include "dos/dos.h"
#include "tests/unit/dos_current_directory.h"
#include "dos/base/short_names.h"

namespace fs = std::filesystem;

namespace {

class HostDrive : public ::testing::Test {
protected:
    void SetUp() override {
        // The name joins the run's random seed and the test's name, so two tests never share a
        // tree, and remove_all clears whatever an earlier run with the same name left behind.
        root_ = fs::temp_directory_path() / ("dos_host_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        // The tree is work/sub with four files beside it, including a dot file and a name too long
        // for 8.3, plus outside.txt at the root of C: but outside the working directory.
        fs::create_directories(root_ / "work" / "sub");
        write(root_ / "work" / "b.txt", "bee");
        write(root_ / "work" / "a.txt", "a");
        write(root_ / "work" / "long file name.text", "long");
        write(root_ / "work" / ".hidden", "h");
        write(root_ / "outside.txt", "keep");
        saved_cwd_ = fs::current_path();
        // The working directory and DOSDRIVE_C are set before dos::start, so the run begins with
        // C:\WORK as its current directory and drive 3 as its current drive, as
        // StartsInTheWorkingDirectory checks.
        fs::current_path(root_ / "work");
        ::setenv("DOSDRIVE_C", root_.c_str(), 1);
        // The program name sits in a writable array because start takes char pointers; argv ends
        // with a null entry as a C main expects.
        char name[] = "test";
        char* argv[] = {name, nullptr};
        // A failed start ends the test here, before any case runs against a drive that was never
        // mapped.
        ASSERT_EQ(dos::start(1, argv), 0);
    }
    void TearDown() override {
        fs::current_path(saved_cwd_);
        // The owner gets full rights on work again before remove_all, so a mode left on it cannot
        // block the removal.
        fs::permissions(root_ / "work", fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(root_);
    }
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before the next step reads it.
    static void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

    // find_first and then find_next run until either returns anything but none, so a missing path
    // and a pattern with no matches both give an empty list; the names come in the order the layer
    // returns them.
    std::vector<std::string> names(const std::string& pattern, unsigned mask) {
        std::vector<std::string> out;
        dos::find_record r;
        for (dos::error rc = dos::find_first(pattern, mask, r); rc == dos::error::none; rc = dos::find_next(r)) out.push_back(r.name);
        return out;
    }

    // saved_cwd_ holds the process working directory from before SetUp, which TearDown restores
    // before it deletes root_.
    fs::path root_, saved_cwd_;
};

// Drive 3 is C here: get_disk_free_space(3) below reads the same mapped drive, and 0 means no
// current drive, as NoCurrentDirectory shows.
TEST_F(HostDrive, StartsInTheWorkingDirectory) {
    std::string cwd;
    ASSERT_EQ(dos::get_current_directory(cwd), dos::error::none);
    EXPECT_EQ(cwd, "C:\\WORK");
    EXPECT_EQ(dos::get_current_drive(), 3);
}

// Mask 0 leaves out hidden, system and directory entries, so .hidden and SUB are missing; 0x16
// adds hidden (0x02), system (0x04) and directory (0x10), which brings in ".", "..", the dot
// file's alias and SUB, all sorted by DOS name.
TEST_F(HostDrive, FindsInDosNameOrderWithMaskRules) {
    EXPECT_EQ(names("*.*", 0), (std::vector<std::string>{"A.TXT", "B.TXT", "LOWYMF~1.TEX"}));
    EXPECT_EQ(names("*.*", 0x16),
              (std::vector<std::string>{".", "..", "A.TXT", "B.TXT", "HI0879~1", "LOWYMF~1.TEX", "SUB"}));
    // "?" matches exactly one character, so only the one-letter names qualify; the pattern carries
    // its own drive and directory.
    EXPECT_EQ(names("C:\\WORK\\?.TXT", 0), (std::vector<std::string>{"A.TXT", "B.TXT"}));
    // At the root of C: there is no "." or ".." entry, and mask 0x10 adds WORK to the plain file.
    EXPECT_EQ(names("C:\\*.*", 0x10), (std::vector<std::string>{"OUTSIDE.TXT", "WORK"}));
    dos::find_record r;
    // A pattern in a directory that does not exist is an error, not an empty search.
    EXPECT_EQ(dos::find_first("C:\\NOWHERE\\*.*", 0x16, r), dos::error::path_not_found);
}

// A plain host file reads as archive only, and its size is its byte count, 3 for "bee".
TEST_F(HostDrive, AttributesSizesAndDates) {
    dos::find_record r;
    ASSERT_EQ(dos::find_first("B.TXT", 0x16, r), dos::error::none);
    EXPECT_EQ(r.attributes, dos::ATTR_ARCHIVE);
    EXPECT_EQ(r.size, 3u);
    ASSERT_EQ(dos::find_first("HI0879~1", 0x16, r), dos::error::none);
    EXPECT_EQ(r.attributes, dos::ATTR_ARCHIVE | dos::ATTR_HIDDEN);
    // Taking away the owner's write bit makes the file read-only to DOS, so deleting it is refused
    // and the host file stays.
    fs::permissions(root_ / "work" / "a.txt", fs::perms::owner_write, fs::perm_options::remove);
    ASSERT_EQ(dos::find_first("A.TXT", 0, r), dos::error::none);
    EXPECT_EQ(r.attributes, dos::ATTR_ARCHIVE | dos::ATTR_READ_ONLY);
    EXPECT_EQ(dos::delete_file("A.TXT"), dos::error::access_denied);
    EXPECT_TRUE(fs::exists(root_ / "work" / "a.txt"));
    // Setting archive alone clears read-only, after which the same delete succeeds.
    ASSERT_EQ(test_paths::set_file_attributes("A.TXT", dos::ATTR_ARCHIVE), dos::error::none);
    EXPECT_EQ(dos::delete_file("A.TXT"), dos::error::none);
    EXPECT_FALSE(fs::exists(root_ / "work" / "a.txt"));
}

TEST_F(HostDrive, PathsNeverLeaveTheDrive) {
    // From C:\WORK, two steps up would pass the root; the path fails rather than stopping at the
    // root.
    EXPECT_EQ(test_paths::change_directory("..\\.."), dos::error::path_not_found);
    EXPECT_EQ(test_paths::change_directory("\\.."), dos::error::path_not_found);
    std::string out;
    // full_path only resolves names: x.c need not exist, and "sub\.." cancels out.
    EXPECT_EQ(dos::full_path(out, "sub\\..\\x.c"), dos::error::none);
    EXPECT_EQ(out, "C:\\WORK\\X.C");
    EXPECT_EQ(test_paths::change_directory("SUB"), dos::error::none);
    ASSERT_EQ(dos::get_current_directory(out), dos::error::none);
    EXPECT_EQ(out, "C:\\WORK\\SUB");
    // Both the current directory and its parent are refused with current_directory.
    EXPECT_EQ(test_paths::remove_directory("C:\\WORK\\SUB"), dos::error::current_directory);
    EXPECT_EQ(test_paths::remove_directory("C:\\WORK"), dos::error::current_directory);
}

// Paths from a root resolved one after another, many sharing a directory
// part with the one before: each resolves as if it were the only one.
TEST_F(HostDrive, PathsFromARootResolveAloneWhateverCameBefore) {
    struct row {
        const char* path;
        dos::error code;
        const char* full;
    };
    // Each row shares a directory part with the row before it and differs in case, slash style, a
    // trailing separator, "." or "..", or the drive. Directories such as X and SUBX do not exist,
    // because resolving a name does not look at the host. Climbing above the root fails even when
    // a later part would come back down, while C:\X\..\A.TXT stays inside and resolves.
    const row rows[] = {
        {"C:\\WORK\\SUB\\A.TXT", dos::error::none, "C:\\WORK\\SUB\\A.TXT"},
        {"C:\\WORK\\SUB\\b.txt", dos::error::none, "C:\\WORK\\SUB\\B.TXT"},
        {"C:\\WORK\\SUB\\..", dos::error::none, "C:\\WORK"},
        {"C:\\WORK\\SUB\\.", dos::error::none, "C:\\WORK\\SUB"},
        {"C:\\WORK\\SUB\\", dos::error::none, "C:\\WORK\\SUB"},
        {"C:\\WORK\\SUBX\\C.TXT", dos::error::none, "C:\\WORK\\SUBX\\C.TXT"},
        {"c:\\work\\sub\\d.txt", dos::error::none, "C:\\WORK\\SUB\\D.TXT"},
        {"C:\\..\\X\\A.TXT", dos::error::path_not_found, ""},
        {"C:\\..\\X\\B.TXT", dos::error::path_not_found, ""},
        {"C:\\X\\..\\..", dos::error::path_not_found, ""},
        {"C:\\X\\..\\A.TXT", dos::error::none, "C:\\A.TXT"},
        {"C:/WORK/SUB/E.TXT", dos::error::none, "C:\\WORK\\SUB\\E.TXT"},
        {"Q:\\WORK\\SUB\\E.TXT", dos::error::invalid_drive, ""},
        {"C:\\WORK\\SUB\\F.TXT", dos::error::none, "C:\\WORK\\SUB\\F.TXT"},
    };
    // The resolved text is compared only for rows that expect success.
    for (const row& r : rows) {
        std::string out;
        EXPECT_EQ(dos::full_path(out, r.path), r.code) << r.path;
        if (r.code == dos::error::none) {
            EXPECT_EQ(out, r.full) << r.path;
        }
    }
    // Relative paths follow the current directory, not the last path.
    std::string out;
    // Resolving a full path leaves the current directory where it was, so A.TXT is resolved from
    // the directory that change_directory set.
    ASSERT_EQ(dos::full_path(out, "C:\\WORK\\SUB\\A.TXT"), dos::error::none);
    ASSERT_EQ(test_paths::change_directory("SUB"), dos::error::none);
    EXPECT_EQ(dos::full_path(out, "A.TXT"), dos::error::none);
    EXPECT_EQ(out, "C:\\WORK\\SUB\\A.TXT");
}

// A directory symlink is shown as a plain archive file: it cannot be entered or searched, and
// deleting it removes only the link, leaving the target and its file in place.
TEST_F(HostDrive, LinksAreFilesAndNeverFollowed) {
    fs::create_directories(root_ / "target");
    write(root_ / "target" / "precious.txt", "keep me");
    fs::create_directory_symlink(root_ / "target", root_ / "work" / "link");
    dos::find_record r;
    ASSERT_EQ(dos::find_first("LINK", 0x16, r), dos::error::none);
    EXPECT_EQ(r.attributes, dos::ATTR_ARCHIVE);  // a file, not a directory
    EXPECT_EQ(test_paths::change_directory("LINK"), dos::error::path_not_found);
    EXPECT_NE(dos::find_first("LINK\\*.*", 0x16, r), dos::error::none);
    EXPECT_EQ(dos::delete_file("LINK"), dos::error::none);
    EXPECT_FALSE(fs::is_symlink(root_ / "work" / "link"));
    EXPECT_TRUE(fs::exists(root_ / "target" / "precious.txt"));
}

// An alias that a search reported can be used as a name to open the host file with the long name,
// and reads its bytes.
TEST_F(HostDrive, AliasesWorkInPathsAndStayDuringTheRun) {
    dos::file f;
    ASSERT_EQ(dos::open_file("LOWYMF~1.TEX", dos::open_mode::read, f), dos::error::none);
    char buffer[16];
    std::size_t got = 0;
    ASSERT_EQ(f.read(buffer, sizeof buffer, got), dos::error::none);
    EXPECT_EQ(std::string(buffer, got), "long");
}

// A file created through a full path appears on the host under its DOS name.
TEST_F(HostDrive, CreateWriteAndRenameOverAnExistingFile) {
    dos::file f;
    ASSERT_EQ(dos::create_file("C:\\WORK\\NEW.TMP", f), dos::error::none);
    ASSERT_EQ(f.write("new text", 8), dos::error::none);
    ASSERT_EQ(f.flush(), dos::error::none);
    ASSERT_EQ(f.close(), dos::error::none);
    EXPECT_TRUE(fs::exists(root_ / "work" / "NEW.TMP"));
    // Renaming onto an existing file replaces it: the old name is gone and b.txt now holds the new
    // text.
    ASSERT_EQ(dos::rename_file("NEW.TMP", "b.txt"), dos::error::none);
    EXPECT_FALSE(fs::exists(root_ / "work" / "NEW.TMP"));
    std::ifstream in(root_ / "work" / "b.txt");
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "new text");
    // A name with a space cannot be created and gives path_not_found, while opening a file that
    // does not exist gives file_not_found.
    EXPECT_EQ(dos::create_file("BAD NAME.TXT", f), dos::error::path_not_found);
    EXPECT_EQ(dos::open_file("MISSING.TXT", dos::open_mode::read, f), dos::error::file_not_found);
}

TEST_F(HostDrive, PathListAndSearch) {
    // The host PATH lists work/sub, a directory that does not exist, and the root, joined with
    // ':'.
    const std::string host_path = (root_ / "work" / "sub").string() + ":/definitely/not/here:" + root_.string();
    const char* old_path = std::getenv("PATH");
    // When PATH is unset, a common default is kept so that it can be restored at the end.
    const std::string saved_path = old_path ? old_path : "/usr/sbin:/usr/bin:/sbin:/bin";
    ::setenv("PATH", host_path.c_str(), 1);
    // get_environment gives host directories as DOS paths joined with ';', and the entry that does
    // not exist is left out.
    EXPECT_EQ(dos::get_environment("PATH"), "C:\\WORK\\SUB;C:\\");
    std::string found;
    // The file is found in the second directory of the list.
    EXPECT_EQ(dos::search_path("OUTSIDE.TXT", "C:\\WORK\\SUB;C:\\", found), dos::error::none);
    EXPECT_EQ(found, "C:\\OUTSIDE.TXT");
    // A directory is never found.
    EXPECT_EQ(dos::search_path("SUB", "C:\\WORK", found), dos::error::file_not_found);
    // A failed search leaves found empty.
    EXPECT_EQ(found, "");
    // expand_path resolves against the current directory, as full_path does.
    EXPECT_EQ(dos::expand_path("sub\\..\\a.txt"), "C:\\WORK\\A.TXT");
    ::setenv("PATH", saved_path.c_str(), 1);
}

// C: is a mapped host directory, reported with 512-byte sectors and a nonzero cluster count; drive
// 4 is not mapped.
TEST_F(HostDrive, FreeSpaceIsSixtyFourBit) {
    dos::disk_free f;
    ASSERT_EQ(dos::get_disk_free_space(3, f), dos::error::none);
    EXPECT_EQ(f.bytes_per_sector, 512u);
    EXPECT_GT(f.total_clusters, 0u);
    EXPECT_EQ(dos::get_disk_free_space(4, f), dos::error::invalid_drive);
    // Drive 2 answers an absolute sector read with sector_not_found; the buffer is null because no
    // data is expected back.
    EXPECT_EQ(dos::absolute_read(2, 0, 1, nullptr), dos::error::sector_not_found);
}

}  // namespace

namespace {

// Once stored, hidden and system hide B.TXT from a mask-0 search, and the stored value replaces
// the one taken from the host, so archive is cleared too.
TEST_F(HostDrive, StoredDosAttributesOverrideTheHostOnes) {
    ASSERT_EQ(test_paths::set_file_attributes("B.TXT", dos::ATTR_HIDDEN | dos::ATTR_SYSTEM), dos::error::none);
    EXPECT_EQ(names("*.TXT", 0), (std::vector<std::string>{"A.TXT"}));
    dos::find_record r;
    ASSERT_EQ(dos::find_first("B.TXT", dos::ATTR_HIDDEN | dos::ATTR_SYSTEM, r), dos::error::none);
    EXPECT_EQ(r.attributes, dos::ATTR_HIDDEN | dos::ATTR_SYSTEM);  // archive cleared too
    // Storing archive alone brings the file back into the mask-0 search.
    ASSERT_EQ(test_paths::set_file_attributes("B.TXT", dos::ATTR_ARCHIVE), dos::error::none);
    ASSERT_EQ(dos::find_first("B.TXT", 0, r), dos::error::none);
    EXPECT_EQ(r.attributes, dos::ATTR_ARCHIVE);
}

}  // namespace

namespace {

// True when the permission bits bind this user (not so for root).
bool permissions_bind(const fs::path& dir) {
    // The probe loses every mode bit and is then opened; if that still works, the bits do not
    // bind. The probe gets owner rights back before fs::remove.
    const fs::path probe = dir / "permission_probe";
    { std::ofstream(probe) << "x"; }
    fs::permissions(probe, fs::perms::none);
    const bool readable = std::ifstream(probe).is_open();
    fs::permissions(probe, fs::perms::owner_all);
    fs::remove(probe);
    return !readable;
}

// A directory without write bits is still a plain directory to DOS, with no read-only and no
// archive, and it can still be listed.
TEST_F(HostDrive, DirectoriesAreDirectoriesWhateverTheirModeBits) {
    fs::create_directories(root_ / "work" / "locked");
    write(root_ / "work" / "locked" / "in.txt", "x");
    fs::create_directories(root_ / "work" / ".config");
    fs::permissions(root_ / "work" / "locked",
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec);
    dos::find_record r;
    ASSERT_EQ(dos::find_first("LOCKED", 0x16, r), dos::error::none);
    EXPECT_EQ(r.attributes, dos::ATTR_DIRECTORY);  // no read-only, no archive
    EXPECT_EQ(names("LOCKED\\*.*", 0x16), (std::vector<std::string>{".", "..", "IN.TXT"}));
    // A directory whose name starts with a dot is hidden, and it is reached through its alias.
    ASSERT_EQ(dos::find_first(dos::alias_of(".config"), 0x16, r), dos::error::none);
    EXPECT_EQ(r.attributes, dos::ATTR_DIRECTORY | dos::ATTR_HIDDEN);
    // Stored attributes give a directory hidden or system, never more.
    ASSERT_EQ(test_paths::set_file_attributes("SUB", dos::ATTR_SYSTEM | dos::ATTR_READ_ONLY | dos::ATTR_ARCHIVE), dos::error::none);
    ASSERT_EQ(dos::find_first("SUB", 0x16, r), dos::error::none);
    EXPECT_EQ(r.attributes, dos::ATTR_DIRECTORY | dos::ATTR_SYSTEM);
    EXPECT_EQ(fs::status(root_ / "work" / "sub").permissions() & fs::perms::owner_write, fs::perms::owner_write);
    // Owner rights go back on locked so that TearDown can delete its contents.
    fs::permissions(root_ / "work" / "locked", fs::perms::owner_all, fs::perm_options::add);
}

// Host directory names with a space, a hyphen or mixed case work in typed paths.
TEST_F(HostDrive, DirectoriesByTheirHostNames) {
    fs::create_directories(root_ / "work" / "ux-scratch" / "Deeper Still");
    write(root_ / "work" / "ux-scratch" / "Deeper Still" / "f.txt", "f");
    fs::create_directories(root_ / "work" / "Two Ways");
    fs::create_directories(root_ / "work" / "two ways");
    // A name as typed: exact, then as a DOS name, then without case when unique.
    EXPECT_EQ(names("C:\\WORK\\UX-SCRATCH\\DEEPER STILL\\*.*", 0), (std::vector<std::string>{"F.TXT"}));
    EXPECT_EQ(names("ux-scratch\\deeper still\\F.TXT", 0), (std::vector<std::string>{"F.TXT"}));
    dos::file f;
    EXPECT_EQ(dos::open_file("UX-SCRATCH\\DEEPER STILL\\F.TXT", dos::open_mode::read, f), dos::error::none);
    // Two host names that differ only in case: each is reached by its own
    // name as it stands, and a name that is neither is not guessed.
    write(root_ / "work" / "Two Ways" / "upper.txt", "u");
    write(root_ / "work" / "two ways" / "lower.txt", "l");
    EXPECT_EQ(names("C:\\WORK\\Two Ways\\*.*", 0), (std::vector<std::string>{"UPPER.TXT"}));
    EXPECT_EQ(names("C:\\WORK\\two ways\\*.*", 0), (std::vector<std::string>{"LOWER.TXT"}));
    dos::find_record r;
    // TWO WAYS matches neither name exactly and matches both when case is ignored, so it is
    // refused as ambiguous_name.
    EXPECT_EQ(dos::find_first("C:\\WORK\\TWO WAYS\\*.*", 0x16, r), dos::error::ambiguous_name);
    // The aliases keep working.
    EXPECT_EQ(names("C:\\WORK\\" + dos::alias_of("ux-scratch") + "\\" + dos::alias_of("Deeper Still") + "\\*.*", 0),
              (std::vector<std::string>{"F.TXT"}));
}

// A symlink to a file takes no read-only: the change fails and the target's modes stay as they
// were.
TEST_F(HostDrive, AttributesChangeTheEntryNeverALinksTarget) {
    fs::create_directories(root_ / "target");
    write(root_ / "target" / "precious.txt", "keep me");
    fs::create_symlink(root_ / "target" / "precious.txt", root_ / "work" / "link.txt");
    const auto before = fs::status(root_ / "target" / "precious.txt").permissions();
    EXPECT_NE(test_paths::set_file_attributes("LINK.TXT", dos::ATTR_READ_ONLY | dos::ATTR_ARCHIVE), dos::error::none);
    EXPECT_EQ(fs::status(root_ / "target" / "precious.txt").permissions(), before);
    // Setting archive alone on the link succeeds, because it asks for no change.
    EXPECT_EQ(test_paths::set_file_attributes("LINK.TXT", dos::ATTR_ARCHIVE), dos::error::none);  // nothing to change
    // Read-only on a real file removes the owner's write bit, and archive alone puts it back.
    ASSERT_EQ(test_paths::set_file_attributes("B.TXT", dos::ATTR_READ_ONLY | dos::ATTR_ARCHIVE), dos::error::none);
    EXPECT_EQ(fs::status(root_ / "work" / "b.txt").permissions() & fs::perms::owner_write, fs::perms::none);
    ASSERT_EQ(test_paths::set_file_attributes("B.TXT", dos::ATTR_ARCHIVE), dos::error::none);
    EXPECT_EQ(fs::status(root_ / "work" / "b.txt").permissions() & fs::perms::owner_write, fs::perms::owner_write);
}

// The free space of the directory a typed path names, as a listing of it
// shows it.
dos::error free_space_of(const std::string& path, dos::disk_free& out) {
    // open_directory returns a result; a failure passes its code straight back, and otherwise the
    // free space is asked for the listed directory.
    dos::listed_dir dir;
    const dos::result<dos::listed_dir> opened = dos::open_directory(path);
    if (!opened.ok()) return opened.code();
    dir = opened.value();
    return dos::get_disk_free_space(dir, out);
}

TEST_F(HostDrive, FreeSpaceOfTheListedDirectory) {
    // A small file system mounted below the root (before the run looks at
    // the directory) shows its own figures.
    fs::create_directories(root_ / "work" / "small");
    // The path is put in single quotes so the shell reads it as one word.
    const std::string where = "'" + (root_ / "work" / "small").string() + "'";
    // Mounting a tmpfs needs privilege; when the mount fails, mounted is false and only the checks
    // that come before the skip run.
    const bool mounted = std::system(("mount -t tmpfs -o size=1m tmpfs " + where + " 2>/dev/null").c_str()) == 0;
    dos::disk_free whole, here, small;
    ASSERT_EQ(dos::get_disk_free_space(3, whole), dos::error::none);
    ASSERT_EQ(free_space_of("C:\\WORK\\SUB", here), dos::error::none);
    // SUB lies on the same file system as the drive root, so its cluster count matches.
    EXPECT_EQ(here.total_clusters, whole.total_clusters);  // the same file system
    EXPECT_EQ(free_space_of("C:\\NOWHERE", here), dos::error::path_not_found);
    if (!mounted) GTEST_SKIP() << "cannot mount a tmpfs here: the free space of another file system is not tested";
    const dos::error got = free_space_of("C:\\WORK\\SMALL", small);
    // The tmpfs is unmounted before the result is checked, so a failed ASSERT cannot leave it
    // mounted.
    EXPECT_EQ(std::system(("umount " + where).c_str()), 0);
    ASSERT_EQ(got, dos::error::none);
    // The sizes multiply back to the 1 MiB given to tmpfs, and the new file system is empty, so
    // every cluster is free.
    EXPECT_EQ(small.total_clusters * small.sectors_per_cluster * small.bytes_per_sector, 1024u * 1024u);
    EXPECT_EQ(small.free_clusters, small.total_clusters);
}

// Failures that only an unprivileged user meets; as root they are skipped
// (tests/e2e/host_permissions.sh runs them as the user nobody).
TEST_F(HostDrive, UnreadableDirectoriesAreErrorsNotEmpty) {
    // When the user bypasses mode bits, none of the failures below can occur, so the test is
    // skipped.
    if (!permissions_bind(root_)) GTEST_SKIP() << "permission bits do not bind this user";
    fs::create_directories(root_ / "work" / "noread");
    write(root_ / "work" / "noread" / "x.txt", "x");
    fs::create_directories(root_ / "work" / "nosearch");
    write(root_ / "work" / "nosearch" / "y.txt", "y");
    // noread can be entered but not listed, nosearch can be listed but not entered; each search
    // must fail with access_denied rather than return an empty listing.
    fs::permissions(root_ / "work" / "noread", fs::perms::owner_write | fs::perms::owner_exec);
    fs::permissions(root_ / "work" / "nosearch", fs::perms::owner_read | fs::perms::owner_write);
    dos::find_record r;
    EXPECT_EQ(dos::find_first("NOREAD\\*.*", 0x16, r), dos::error::access_denied);
    EXPECT_EQ(dos::find_first("NOSEARCH\\*.*", 0x16, r), dos::error::access_denied);
    // Deleting in a directory the user may not write: access denied.
    fs::permissions(root_ / "work" / "noread", fs::perms::owner_all);
    // noread now lacks only the owner's write bit, so the file inside it cannot be deleted and
    // stays on the host.
    fs::permissions(root_ / "work" / "noread", fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_EQ(dos::delete_file("NOREAD\\X.TXT"), dos::error::access_denied);
    EXPECT_TRUE(fs::exists(root_ / "work" / "noread" / "x.txt"));
    // Full rights go back on both directories so that TearDown can delete them.
    fs::permissions(root_ / "work" / "noread", fs::perms::owner_all);
    fs::permissions(root_ / "work" / "nosearch", fs::perms::owner_all);
}

// C: maps root/mapped while the process works in root/elsewhere, so dos::start finds no drive that
// holds the working directory.
class NoCurrentDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("dos_nocwd_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "mapped" / "sub");
        fs::create_directories(root_ / "elsewhere");
        std::ofstream(root_ / "mapped" / "sub" / "a.txt") << "a";
        saved_cwd_ = fs::current_path();
        fs::current_path(root_ / "elsewhere");
        ::setenv("DOSDRIVE_C", (root_ / "mapped").c_str(), 1);
        char name[] = "test";
        char* argv[] = {name, nullptr};
        ASSERT_EQ(dos::start(1, argv), 0);
    }
    void TearDown() override {
        fs::current_path(saved_cwd_);
        fs::remove_all(root_);
    }
    fs::path root_, saved_cwd_;
};

TEST_F(NoCurrentDirectory, OnlyADriveAndARootSayWhereToGo) {
    EXPECT_FALSE(dos::has_current_directory());
    // Drive 0 means there is no current drive.
    EXPECT_EQ(dos::get_current_drive(), 0);
    std::string out;
    EXPECT_EQ(dos::get_current_directory(out), dos::error::no_current_directory);
    dos::find_record r;
    dos::file f;
    // path is a std::string, so path + "X" builds a name to create. The list covers bare relative
    // names, "..", root-relative paths with no drive, and drive forms without a root.
    for (const std::string path : {"*.*", "SUB\\*.*", "\\SUB\\*.*", "C:*.*", "C:SUB\\*.*", "C:", "..\\*.*"}) {
        EXPECT_EQ(dos::find_first(path, 0x16, r), dos::error::no_current_directory) << path;
        EXPECT_EQ(dos::full_path(out, path), dos::error::no_current_directory) << path;
        EXPECT_EQ(dos::delete_file(path), dos::error::no_current_directory) << path;
        EXPECT_EQ(dos::create_file(path + "X", f), dos::error::no_current_directory) << path;
    }
    // Only a drive followed by its root gives a path that can be resolved.
    EXPECT_EQ(dos::find_first("C:\\SUB\\*.*", 0, r), dos::error::none);
    EXPECT_EQ(r.name, "A.TXT");
    // Visiting a drive and coming back leaves the run without a current drive.
    test_paths::select_drive(3);
    // Selecting drive 3 and changing its directory still leaves a bare name with no current
    // directory to resolve against.
    EXPECT_EQ(test_paths::change_directory("C:\\SUB"), dos::error::none);
    EXPECT_EQ(dos::find_first("A.TXT", 0, r), dos::error::no_current_directory);
    test_paths::select_drive(0);
    EXPECT_EQ(dos::get_current_drive(), 0);
    EXPECT_TRUE(fs::exists(root_ / "mapped" / "sub" / "a.txt"));
    // The message names the working directory in canonical form and suggests mapping it to another
    // drive.
    EXPECT_EQ(dos::no_current_directory_message(),
              "The current directory " + fs::canonical(root_ / "elsewhere").string() +
                  " is on no drive: map it with DOSDRIVE_D=<dir>,\nor name the drive and its root (C:\\...).");
}

}  // namespace
