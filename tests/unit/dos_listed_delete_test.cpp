// Deleting the files a directory listing showed, by the listing itself.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "dos/dos.h"

namespace fs = std::filesystem;

namespace {

class ListedDelete : public ::testing::Test {
protected:
    void SetUp() override {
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
        saved_cwd_ = fs::current_path();
        fs::current_path(root_);
        ::setenv("DOSDRIVE_C", root_.c_str(), 1);
        char name[] = "test";
        char* argv[] = {name, nullptr};
        ASSERT_EQ(dos::start(1, argv), 0);
    }
    void TearDown() override {
        fs::current_path(saved_cwd_);
        fs::remove_all(root_);
    }
    static void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
    static std::string read(const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Lists C:\WORK and keeps the listing and the entries it gave.
    struct listing {
        dos::listed_dir dir;
        std::vector<dos::find_record> records;
        const dos::find_record& operator[](const std::string& name) const {
            for (const auto& r : records)
                if (r.name == name) return r;
            throw std::runtime_error("not listed: " + name);
        }
    };
    static listing list_work() {
        listing out;
        dos::find_record r;
        int rc = dos::find_first("C:\\WORK\\*.*", 0x16, r);
        EXPECT_EQ(rc, 0);
        out.dir = dos::listed_directory(r);
        for (; rc == 0; rc = dos::find_next(r)) out.records.push_back(r);
        return out;
    }
    static int remove(const listing& l, const std::string& name) {
        const dos::find_record& r = l[name];
        return dos::delete_listed_file(l.dir, name, r.device, r.node);
    }

    fs::path root_, saved_cwd_;
};

TEST_F(ListedDelete, DeletesExactlyTheEntryListedAliasesIncluded) {
    const listing l = list_work();
    ASSERT_TRUE(l.dir.is_open());
    EXPECT_EQ(remove(l, "LOWYMF~1.TEX"), 0);
    EXPECT_FALSE(fs::exists(root_ / "work" / "long file name.text"));
    EXPECT_EQ(remove(l, "A.TXT"), 0);
    EXPECT_FALSE(fs::exists(root_ / "work" / "a.txt"));
    EXPECT_TRUE(fs::exists(root_ / "work" / "b.txt"));
    EXPECT_EQ(read(root_ / "elsewhere" / "a.txt"), "precious");
    // Gone already, and never listed.
    EXPECT_EQ(remove(l, "A.TXT"), dos::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(dos::delete_listed_file(l.dir, "C.TXT", 0, 0), dos::ERROR_FILE_NOT_FOUND);
    // The deletions are what later searches see.
    dos::find_record r;
    ASSERT_EQ(dos::find_first("C:\\WORK\\*.*", 0, r), 0);
    EXPECT_EQ(r.name, "B.TXT");
    EXPECT_EQ(dos::find_next(r), dos::ERROR_NO_MORE_FILES);
}

TEST_F(ListedDelete, RefusesReadOnlyFilesAndDirectories) {
    fs::create_directory(root_ / "work" / "sub");
    fs::permissions(root_ / "work" / "a.txt", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const listing l = list_work();
    EXPECT_EQ(remove(l, "A.TXT"), dos::ERROR_ACCESS_DENIED);
    EXPECT_TRUE(fs::exists(root_ / "work" / "a.txt"));
    EXPECT_EQ(remove(l, "SUB"), dos::ERROR_ACCESS_DENIED);
    EXPECT_TRUE(fs::is_directory(root_ / "work" / "sub"));
    // Made writable after the listing: judged on what is there now.
    fs::permissions(root_ / "work" / "a.txt", fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(remove(l, "A.TXT"), 0);
    EXPECT_FALSE(fs::exists(root_ / "work" / "a.txt"));
}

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
        write(a, "listed");
        const listing l = list_work();
        // The listed file is moved aside, as a program that saves by
        // renaming leaves it; its place is taken by something else.
        fs::rename(a, root_ / "aside.txt");
        c.make();
        EXPECT_EQ(remove(l, "A.TXT"), dos::ERROR_ACCESS_DENIED);
        EXPECT_TRUE(c.still_there());
        EXPECT_EQ(read(target), "precious");
        EXPECT_EQ(read(root_ / "aside.txt"), "listed");
        fs::remove_all(a);
    }
}

TEST_F(ListedDelete, DeletesInTheDirectoryListedEvenWhenItsPathNowLeadsElsewhere) {
    const listing l = list_work();
    // The listed directory moves away and its old path becomes a link to
    // another directory holding a file of the same name.
    fs::rename(root_ / "work", root_ / "moved");
    fs::create_directory_symlink(root_ / "elsewhere", root_ / "work");
    EXPECT_EQ(remove(l, "A.TXT"), 0);
    EXPECT_FALSE(fs::exists(root_ / "moved" / "a.txt"));
    EXPECT_EQ(read(root_ / "elsewhere" / "a.txt"), "precious");
}

TEST_F(ListedDelete, WithoutAListingNothingIsDeleted) {
    EXPECT_EQ(dos::delete_listed_file(dos::listed_dir{}, "A.TXT", 0, 0), dos::ERROR_INVALID_HANDLE);
    EXPECT_TRUE(fs::exists(root_ / "work" / "a.txt"));
}

}  // namespace
