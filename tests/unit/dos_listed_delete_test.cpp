// Deleting the files a directory listing showed, by the listing itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/unit/dos_error_printer.h"
#include "dos/dos.h"
#include "tests/unit/dos_current_directory.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own tree. work holds two short-named files and one long-named file. elsewhere
// holds an a.txt with the same name whose content must survive every test, so a delete that
// reached the wrong directory shows up as a changed or missing precious file.
class ListedDelete : public ::testing::Test {
protected:
    void SetUp() override {
        // The root name joins the run's random seed and the test name, so no two tests share a
        // tree, and remove_all clears anything a run with the same seed left behind.
        root_ = fs::temp_directory_path() /
                ("dos_listed_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "work");
        fs::create_directories(root_ / "elsewhere");
        write(root_ / "work" / "a.txt", "a");
        write(root_ / "work" / "b.txt", "b");
        write(root_ / "work" / "long file name.text", "long");
        write(root_ / "elsewhere" / "a.txt", "precious");
        // The process directory moves into the tree and is put back in TearDown. DOSDRIVE_C is set
        // just after this and before dos::start, and the tests then reach root_/work as C:\WORK.
        saved_cwd_ = fs::current_path();
        fs::current_path(root_);
        ::setenv("DOSDRIVE_C", root_.c_str(), 1);
        char name[] = "test";
        // argv is shaped like main's arguments: one name followed by a null terminator, matching
        // the argc of 1.
        char* argv[] = {name, nullptr};
        // An ASSERT in SetUp stops the test here, so no test body runs against a layer that failed
        // to start.
        ASSERT_EQ(dos::start(1, argv), 0);
    }
    void TearDown() override {
        // The old directory is restored before the tree is removed, so the process is never left
        // inside a deleted directory.
        fs::current_path(saved_cwd_);
        fs::remove_all(root_);
    }
    // The temporary stream is flushed and closed at the end of the full expression, so the text is
    // on disk before the next step.
    static void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
    static std::string read(const fs::path& p) {
        std::ifstream in(p);
        // A file that cannot be opened reads as an empty string, so comparing against expected
        // text also catches a missing file.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Lists C:\WORK and keeps the listing and the entries it gave.
    struct listing {
        // dir is the handle taken from the first search record; records holds every record from
        // find_first and each successful find_next.
        dos::listed_dir dir;
        std::vector<dos::find_record> records;
        // Looks up an entry by exact listed name. It throws for an absent name, so asking for an
        // entry the listing never gave fails the test instead of passing a default record.
        const dos::find_record& operator[](const std::string& name) const {
            for (const auto& r : records)
                if (r.name == name) return r;
            throw std::runtime_error("not listed: " + name);
        }
    };
    // The record is pushed before each find_next call, so the first record is kept and the final
    // failing one is not.
    static listing list_work() {
        listing out;
        dos::find_record r;
        // EXPECT rather than ASSERT, because ASSERT can only return from functions that return
        // void.
        dos::error rc = dos::find_first("C:\\WORK\\*.*", 0x16, r);
        EXPECT_EQ(rc, dos::error::none);
        out.dir = dos::listed_directory(r);
        for (; rc == dos::error::none; rc = dos::find_next(r)) out.records.push_back(r);
        return out;
    }
    // A fresh conflict object is made for each call, and its contents are not inspected.
    static dos::error remove(const listing& l, const std::string& name) {
        dos::claim_conflict conflict;
        return dos::delete_listed_file(l.dir, l[name], false, conflict);
    }

    fs::path root_, saved_cwd_;
};

// The long-named file is deleted through its short alias. The a.txt of the same name in elsewhere,
// and b.txt, must stay.
TEST_F(ListedDelete, DeletesExactlyTheEntryListedAliasesIncluded) {
    const listing l = list_work();
    ASSERT_TRUE(l.dir.is_open());
    EXPECT_EQ(remove(l, "LOWYMF~1.TEX"), dos::error::none);
    EXPECT_FALSE(fs::exists(root_ / "work" / "long file name.text"));
    EXPECT_EQ(remove(l, "A.TXT"), dos::error::none);
    EXPECT_FALSE(fs::exists(root_ / "work" / "a.txt"));
    EXPECT_TRUE(fs::exists(root_ / "work" / "b.txt"));
    EXPECT_EQ(read(root_ / "elsewhere" / "a.txt"), "precious");
    // Gone already, and never listed.
    EXPECT_EQ(remove(l, "A.TXT"), dos::error::file_not_found);
    // Built by hand with only a name set; operator[] would throw for a name the listing lacks.
    dos::dir_entry never;
    never.name = "C.TXT";
    dos::claim_conflict conflict;
    EXPECT_EQ(dos::delete_listed_file(l.dir, never, false, conflict), dos::error::file_not_found);
    // The deletions are what later searches see.
    dos::find_record r;
    // Mask 0 returns B.TXT first and then nothing more, so neither "." nor ".." is returned by
    // this search, and both deletions are visible to it.
    ASSERT_EQ(dos::find_first("C:\\WORK\\*.*", 0, r), dos::error::none);
    EXPECT_EQ(r.name, "B.TXT");
    EXPECT_EQ(dos::find_next(r), dos::error::no_more_files);
}

// A file with every write bit removed, and a subdirectory, are both refused with access_denied
// through the delete call.
TEST_F(ListedDelete, RefusesReadOnlyFilesAndDirectories) {
    fs::create_directory(root_ / "work" / "sub");
    fs::permissions(root_ / "work" / "a.txt", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const listing l = list_work();
    EXPECT_EQ(remove(l, "A.TXT"), dos::error::access_denied);
    EXPECT_TRUE(fs::exists(root_ / "work" / "a.txt"));
    EXPECT_EQ(remove(l, "SUB"), dos::error::access_denied);
    EXPECT_TRUE(fs::is_directory(root_ / "work" / "sub"));
    // Made writable after the listing: judged on what is there now.
    fs::permissions(root_ / "work" / "a.txt", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(remove(l, "A.TXT"), dos::error::none);
    EXPECT_FALSE(fs::exists(root_ / "work" / "a.txt"));
}

// In each case the listed file is moved aside and replaced under its old name. The delete must
// answer directory_changed, leave the replacement, and touch neither the link's target nor the
// moved file.
TEST_F(ListedDelete, AnEntryReplacedAfterTheListingIsLeftAndReported) {
    const fs::path a = root_ / "work" / "a.txt";
    const fs::path target = root_ / "elsewhere" / "a.txt";
    struct replacement {
        const char* what;
        std::function<void()> make;
        std::function<bool()> still_there;
    };
    const replacement cases[] = {
        {"a link to another file", [&] { fs::create_symlink(target, a); }, [&] { return fs::is_symlink(a); }},
        {"a directory", [&] { fs::create_directory(a); }, [&] { return fs::is_directory(a); }},
        {"another file", [&] { write(a, "new"); }, [&] { return read(a) == "new"; }},
    };
    for (const replacement& c : cases) {
        SCOPED_TRACE(c.what);
        // Recreated on every pass, because the previous pass removed the replacement. The rename
        // below replaces the aside.txt left by the previous pass.
        write(a, "listed");
        const listing l = list_work();
        // The listed file is moved aside, as a program that saves by
        // renaming leaves it; its place is taken by something else.
        fs::rename(a, root_ / "aside.txt");
        c.make();
        EXPECT_EQ(remove(l, "A.TXT"), dos::error::directory_changed);
        EXPECT_TRUE(c.still_there());
        EXPECT_EQ(read(target), "precious");
        EXPECT_EQ(read(root_ / "aside.txt"), "listed");
        // remove_all on a symlink removes only the link, so elsewhere/a.txt keeps its content for
        // the next pass.
        fs::remove_all(a);
    }
}

TEST_F(ListedDelete, TheListedDirectoryIsUsedWhereverItMoved) {
    // The listed directory moves away and its old path becomes a link to, or
    // the name of, another directory holding a file of the same name: the
    // file listed goes from the directory listed, held by its handle, and
    // nothing where the old path leads now is touched.
    // Both made before the first listing: a run keeps the names it has read.
    for (const char* name : {"w1", "w2"}) {
        // Two directories, one per case, so the second case does not list a name the first one
        // moved away.
        fs::create_directory(root_ / name);
        write(root_ / name / "a.txt", "a");
    }
    for (const bool as_link : {true, false}) {
        SCOPED_TRACE(as_link ? "a link" : "another directory");
        const std::string name = as_link ? "w1" : "w2";
        const fs::path dir = root_ / name;
        listing l;
        dos::find_record r;
        // Built inline rather than with list_work because the directory differs per case.
        dos::error rc = dos::find_first("C:\\" + name + "\\*.*", 0x16, r);
        ASSERT_EQ(rc, dos::error::none);
        l.dir = dos::listed_directory(r);
        for (; rc == dos::error::none; rc = dos::find_next(r)) l.records.push_back(r);
        const fs::path moved = root_ / (name + ".moved");
        // The listed directory is moved, and its old path becomes either a link to elsewhere or a
        // fresh directory holding an a.txt with other content.
        fs::rename(dir, moved);
        if (as_link) {
            fs::create_directory_symlink(root_ / "elsewhere", dir);
        } else {
            fs::create_directory(dir);
            write(dir / "a.txt", "precious too");
        }
        // Success with the file gone from the moved directory shows the delete went through the
        // listing's handle, not through the path C:\W1 or C:\W2.
        EXPECT_EQ(remove(l, "A.TXT"), dos::error::none);
        EXPECT_FALSE(fs::exists(moved / "a.txt"));
        EXPECT_EQ(read(root_ / "elsewhere" / "a.txt"), "precious");
        if (!as_link) {
            EXPECT_EQ(read(dir / "a.txt"), "precious too");
        }
    }
}

// A walk holds the listings of a whole branch: between them they hold a few
// dozen descriptors at most, so a branch deeper than the descriptors a
// process may open still works.
TEST_F(ListedDelete, ListingsHoldNoDescriptor) {
    // Few descriptors for this test, many listings held.
    struct rlimit saved {};
    // The soft descriptor limit is lowered to 128 for this test, while 500 search records are held
    // below.
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit few = saved;
    few.rlim_cur = 128;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
    // The destructor restores the saved limit when the test body leaves, including early returns
    // from a failing ASSERT.
    struct restore {
        rlimit limit;
        ~restore() { ::setrlimit(RLIMIT_NOFILE, &limit); }
    } restore_at_end{saved};
    std::vector<dos::find_record> held;
    // If each held record kept a descriptor open, find_first would fail before k reached 500.
    // Streaming k names the pass that failed.
    for (int k = 0; k < 500; ++k) {
        dos::find_record r;
        ASSERT_EQ(dos::find_first("C:\\WORK\\*.*", 0x16, r), dos::error::none) << k;
        held.push_back(r);
    }
    // With all 500 records still held, a listing and a delete must still succeed.
    const listing l = list_work();
    EXPECT_EQ(remove(l, "A.TXT"), dos::error::none);
}

TEST_F(ListedDelete, WithoutAListingNothingIsDeleted) {
    dos::dir_entry a;
    a.name = "A.TXT";
    dos::claim_conflict conflict;
    // A default-constructed listing is rejected with invalid_handle, and the file on disk is kept.
    EXPECT_EQ(dos::delete_listed_file(dos::listed_dir{}, a, false, conflict), dos::error::invalid_handle);
    EXPECT_TRUE(fs::exists(root_ / "work" / "a.txt"));
}

// Removing the subdirectories a listing showed, and telling from a listing
// that its directory has been emptied.
class ListedRemove : public ListedDelete {
protected:
    // Removes the subdirectory l showed as name: entered as the entry
    // listed, then removed through l as that entry.
    static dos::error remove_dir(const listing& l, const std::string& name, const dos::entry_ref* ref = nullptr) {
        // When ref is given, the entry is built from it and the name, so names that were never
        // listed can be tried without operator[] throwing.
        dos::find_record entered;
        dos::dir_entry listed;
        if (ref != nullptr) {
            listed.name = name;
            listed.ref = *ref;
        } else {
            listed = l[name];
        }
        // The listed entry is entered first. Any error from that step, such as path_not_found for
        // a file or a missing directory, is returned unchanged and nothing is removed.
        if (dos::error err = dos::find_first_in(l.dir, listed, 0x16, entered); err != dos::error::none) return err;
        dos::claim_conflict conflict;
        dos::error overwrite_failure = dos::error::none;
        // Removal goes through a handle taken from the record of the entered directory, not
        // through a path. The conflict and overwrite_failure values are discarded.
        return dos::remove_listed_directory(dos::listed_directory(entered), nullptr, conflict, overwrite_failure);
    }
    static listing list(const std::string& pattern) {
        listing out;
        dos::find_record r;
        dos::error rc = dos::find_first(pattern, 0x16, r);
        EXPECT_EQ(rc, dos::error::none);
        out.dir = dos::listed_directory(r);
        for (; rc == dos::error::none; rc = dos::find_next(r)) out.records.push_back(r);
        return out;
    }
    static bool is_empty(const listing& l) {
        // Starts false, so a call that fails reads as not empty as well as failing the EXPECT.
        bool empty = false;
        EXPECT_EQ(dos::listed_directory_is_empty(l.dir, true, empty), dos::error::none);
        return empty;
    }
};

TEST_F(ListedRemove, RemovesExactlyTheListedDirectoryAndKnowsWhenOneIsEmptied) {
    fs::create_directory(root_ / "work" / "sub");
    fs::create_directory(root_ / "work" / "other");
    fs::create_directory(root_ / "work" / "Long Directory");
    fs::create_directory(root_ / "elsewhere" / "sub");
    write(root_ / "work" / "other" / "kept.txt", "kept");
    const listing work = list_work();
    EXPECT_FALSE(is_empty(work));

    const listing other = list("C:\\WORK\\OTHER\\*.*");
    EXPECT_FALSE(is_empty(other));
    // OTHER still holds kept.txt, so removal is refused and the file is kept.
    EXPECT_EQ(remove_dir(work, "OTHER"), dos::error::access_denied);  // not empty
    EXPECT_EQ(read(root_ / "work" / "other" / "kept.txt"), "kept");
    ASSERT_EQ(remove(other, "KEPT.TXT"), dos::error::none);
    // A listing made before the deletion reports the directory as empty now, so emptiness is
    // judged on the current state.
    EXPECT_TRUE(is_empty(other));

    EXPECT_EQ(remove_dir(work, "SUB"), dos::error::none);
    EXPECT_FALSE(fs::exists(root_ / "work" / "sub"));
    // Only the sub under work is removed; the sub of the same name under elsewhere stays.
    EXPECT_TRUE(fs::is_directory(root_ / "elsewhere" / "sub"));
    const dos::entry_ref nothing{};
    EXPECT_EQ(remove_dir(work, "NOSUCH", &nothing), dos::error::path_not_found);  // never listed
    std::string alias;
    // Scans for a directory record whose name holds '~'. sub and other have short names, so the
    // alias found belongs to Long Directory.
    for (const auto& r : work.records)
        if (r.name.find('~') != std::string::npos && (r.attributes & dos::ATTR_DIRECTORY)) alias = r.name;
    ASSERT_FALSE(alias.empty());
    EXPECT_EQ(remove_dir(work, alias), dos::error::none);
    EXPECT_FALSE(fs::exists(root_ / "work" / "Long Directory"));
    EXPECT_EQ(remove_dir(work, "OTHER"), dos::error::none);
    // The first call empties and removes OTHER; the second finds no such entry and returns
    // path_not_found.
    EXPECT_EQ(remove_dir(work, "OTHER"), dos::error::path_not_found);  // removed already

    // Emptied through its own listing only when the files go as well.
    EXPECT_FALSE(is_empty(work));
    for (const char* name : {"A.TXT", "B.TXT", "LOWYMF~1.TEX"}) ASSERT_EQ(remove(work, name), dos::error::none) << name;
    EXPECT_TRUE(is_empty(work));
    EXPECT_TRUE(fs::is_empty(root_ / "work"));
    // What later searches see agrees.
    dos::find_record r;
    // A search of the emptied directory returns only "." and "..", then no_more_files.
    ASSERT_EQ(dos::find_first("C:\\WORK\\*.*", 0x16, r), dos::error::none);
    EXPECT_EQ(r.name, ".");
    ASSERT_EQ(dos::find_next(r), dos::error::none);
    EXPECT_EQ(r.name, "..");
    EXPECT_EQ(dos::find_next(r), dos::error::no_more_files);
}

// Each replacement takes the old name after the listed subdirectory is moved aside. Even a new
// empty directory is refused with directory_changed, and the moved original stays.
TEST_F(ListedRemove, AnEntryThatIsNoLongerTheListedDirectoryIsLeft) {
    const fs::path sub = root_ / "work" / "sub";
    const fs::path target = root_ / "elsewhere" / "empty";
    fs::create_directory(target);
    struct replacement {
        const char* what;
        std::function<void()> make;
        std::function<bool()> still_there;
    };
    const replacement cases[] = {
        {"a link to an empty directory", [&] { fs::create_directory_symlink(target, sub); },
         [&] { return fs::is_symlink(sub); }},
        {"a file", [&] { write(sub, "new"); }, [&] { return read(sub) == "new"; }},
        {"another empty directory", [&] { fs::create_directory(sub); }, [&] { return fs::is_directory(sub); }},
    };
    for (const replacement& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directory(sub);
        const listing l = list_work();
        fs::rename(sub, root_ / "aside");
        c.make();
        EXPECT_EQ(remove_dir(l, "SUB"), dos::error::directory_changed);
        EXPECT_TRUE(c.still_there());
        EXPECT_TRUE(fs::is_directory(target));
        EXPECT_TRUE(fs::is_directory(root_ / "aside"));
        // Both the replacement and the aside directory are cleared, so every pass starts with sub
        // absent and aside absent.
        fs::remove_all(sub);
        fs::remove_all(root_ / "aside");
    }
    // A file the listing showed is no directory to enter or remove.
    const listing l = list_work();
    // Entering fails for a listed file, so remove_dir returns path_not_found before any removal is
    // tried.
    EXPECT_EQ(remove_dir(l, "A.TXT"), dos::error::path_not_found);
    EXPECT_TRUE(fs::exists(root_ / "work" / "a.txt"));
}

TEST_F(ListedRemove, TheCurrentDirectoryAndItsAncestorsStay) {
    fs::create_directories(root_ / "work" / "sub" / "deep");
    const listing work = list_work();
    const listing sub = list("C:\\WORK\\SUB\\*.*");
    // From DEEP, both DEEP and its parent SUB are refused. SUB is also non-empty, yet the answer
    // is current_directory, so that check wins over the emptiness check.
    ASSERT_EQ(test_paths::change_directory("C:\\WORK\\SUB\\DEEP"), dos::error::none);
    EXPECT_EQ(remove_dir(sub, "DEEP"), dos::error::current_directory);
    EXPECT_EQ(remove_dir(work, "SUB"), dos::error::current_directory);
    EXPECT_TRUE(fs::is_directory(root_ / "work" / "sub" / "deep"));
    ASSERT_EQ(test_paths::change_directory("C:\\WORK"), dos::error::none);
    // Once the process directory is C:\WORK again, the same listing removes DEEP.
    EXPECT_EQ(remove_dir(sub, "DEEP"), dos::error::none);
    EXPECT_FALSE(fs::exists(root_ / "work" / "sub" / "deep"));
}

TEST_F(ListedRemove, ADirectoryTheHostWillNotLetGoIsRefusedAndKept) {
    fs::create_directory(root_ / "work" / "sub");
    const listing l = list_work();
    // The directory that holds it made unchangeable: its write permission
    // taken away, or (for root, whom permissions do not stop) the host's
    // immutable flag set.
    const fs::path work = root_ / "work";
    int fd = -1;
    unsigned long flags = 0;
    // Root is not stopped by permission bits, so for root the immutable flag on work is used
    // instead.
    if (::geteuid() == 0) {
        fd = ::open(work.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(fd, 0);
        // The descriptor is closed before skipping, because GTEST_SKIP returns from the test.
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
            ::close(fd);
            GTEST_SKIP() << "the file system keeps no immutable flag";
        }
        // The old flags are kept in flags so the same descriptor can put them back after the
        // attempt.
        const unsigned long immutable = flags | FS_IMMUTABLE_FL;
        if (::ioctl(fd, FS_IOC_SETFLAGS, &immutable) != 0) {
            ::close(fd);
            GTEST_SKIP() << "the immutable flag cannot be set here";
        }
    } else {
        fs::permissions(work, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
    // The result is stored and the tree made writable before any check, so a failed expectation
    // does not leave work locked for the next steps or for TearDown.
    const dos::error rc = remove_dir(l, "SUB");
    if (fd >= 0) {
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        ::close(fd);
    } else {
        fs::permissions(work, fs::perms::owner_write, fs::perm_options::add);
    }
    // Refused by the host, the removal reports access_denied and the directory stays.
    EXPECT_EQ(rc, dos::error::access_denied);
    EXPECT_TRUE(fs::is_directory(root_ / "work" / "sub"));
    // Allowed again, the same listing removes it.
    EXPECT_EQ(remove_dir(l, "SUB"), dos::error::none);
    EXPECT_FALSE(fs::exists(root_ / "work" / "sub"));
}

TEST_F(ListedRemove, WithoutAListingNothingIsRemovedOrKnown) {
    fs::create_directory(root_ / "work" / "sub");
    bool empty = true;
    dos::claim_conflict conflict;
    dos::error overwrite_failure = dos::error::none;
    // A default-constructed listing is rejected with invalid_handle by both the removal and the
    // emptiness query, and sub is kept.
    EXPECT_EQ(dos::remove_listed_directory(dos::listed_dir{}, nullptr, conflict, overwrite_failure),
              dos::error::invalid_handle);
    EXPECT_EQ(dos::listed_directory_is_empty(dos::listed_dir{}, true, empty), dos::error::invalid_handle);
    EXPECT_TRUE(fs::is_directory(root_ / "work" / "sub"));
}

}  // namespace
