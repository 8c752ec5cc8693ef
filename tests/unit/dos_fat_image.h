// Helpers of the image drive tests: FAT images made with mkfs.fat and filled
// with mtools, mapped as drive X: through the service layer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dos/dos.h"

namespace fat_test {

namespace fs = std::filesystem;

// A number that tells this test process's scratch files from another's.
inline unsigned process_tag() {
    static const unsigned tag = std::random_device{}();
    return tag;
}

// Runs a shell command; returns its exit status and, in out, what it printed
// (standard output and error together).
inline int run(const std::string& command, std::string* out = nullptr) {
    const fs::path capture = fs::temp_directory_path() /
                             ("fat_test_out_" + std::to_string(process_tag()) + ".txt");
    const std::string full = "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "
                             "MTOOLS_SKIP_CHECK=1 " + command +
                             " > '" + capture.string() + "' 2>&1";
    const int status = std::system(full.c_str());
    if (out) {
        std::ifstream in(capture, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        *out = text.str();
    }
    fs::remove(capture);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string read_host(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void write_host(const fs::path& p, const std::string& data) {
    std::ofstream(p, std::ios::binary) << data;
}

// Bytes that differ from position to position, so misplaced clusters show.
inline std::string pattern_text(std::size_t size, unsigned seed) {
    std::string s(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>('A' + (x >> 16) % 26);
    }
    return s;
}

// A scratch directory per test, removed at the end.
class scratch {
public:
    scratch() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (auto& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        dir_ = fs::temp_directory_path() / ("fat_test_" + std::to_string(process_tag()) + "_" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~scratch() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const fs::path& dir() const { return dir_; }
    fs::path operator/(const std::string& name) const { return dir_ / name; }

private:
    fs::path dir_;
};

// Maps DOSDRIVE_X to image (partition 0 = automatic) and restarts the layer;
// returns dos::start's result.
inline int map_x(const fs::path& image, int partition = 0) {
    ::unsetenv("DOSDRIVE_C");  // C: is the host root; nothing left from another test
    ::setenv("DOSDRIVE_X", image.c_str(), 1);
    if (partition)
        ::setenv("DOSDRIVE_X_PARTITION", std::to_string(partition).c_str(), 1);
    else
        ::unsetenv("DOSDRIVE_X_PARTITION");
    char name[] = "test";
    char* argv[] = {name, nullptr};
    return dos::start(1, argv);
}

// Releases drive X (and with it the image's lock), so mtools and fsck.fat
// can look at the image.
inline void unmap_x() {
    ::unsetenv("DOSDRIVE_C");
    ::unsetenv("DOSDRIVE_X");
    ::unsetenv("DOSDRIVE_X_PARTITION");
    char name[] = "test";
    char* argv[] = {name, nullptr};
    dos::start(1, argv);
}

constexpr int DRIVE_X = 24;        // 1 = A
constexpr int SECTOR_DRIVE_X = 23;  // 0 = A

inline std::vector<dos::find_record> find_all(const std::string& pattern, unsigned mask) {
    std::vector<dos::find_record> out;
    dos::find_record r;
    for (dos::error rc = dos::find_first(pattern, mask, r); rc == dos::error::none; rc = dos::find_next(r)) out.push_back(r);
    return out;
}

inline std::vector<std::string> names_of(const std::vector<dos::find_record>& records) {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r.name);
    return out;
}

inline dos::error write_file(const std::string& path, const std::string& data) {
    dos::file f;
    if (dos::error rc = dos::create_file(path, f); rc != dos::error::none) return rc;
    if (dos::error rc = f.write(data.data(), data.size()); rc != dos::error::none) return rc;
    return f.close();
}

inline dos::error read_file(const std::string& path, std::string& data) {
    data.clear();
    dos::file f;
    if (dos::error rc = dos::open_file(path, dos::open_mode::read, f); rc != dos::error::none) return rc;
    char buffer[1000];
    for (;;) {
        std::size_t got = 0;
        if (dos::error rc = f.read(buffer, sizeof buffer, got); rc != dos::error::none) return rc;
        if (got == 0) break;
        data.append(buffer, got);
    }
    return f.close();
}

// fsck.fat -n on the image: 0 when it finds nothing to repair.
inline int fsck(const fs::path& image, std::string* out = nullptr) {
    return run("fsck.fat -n '" + image.string() + "'", out);
}

}  // namespace fat_test
