// Mapping a FAT image as drive A: for the tests of vrem's sector-level code.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <cstdint>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "tests/unit/dos_fat_image.h"
#include "vrem/fat_access.h"

// Maps drive A: to image (every drive is mounted anew).
inline void map_a(const std::filesystem::path& image) {
    ::unsetenv("DOSDRIVE_C");
    ::setenv("DOSDRIVE_A", image.c_str(), 1);
    char name[] = "test";
    char* argv[] = {name, nullptr};
    ASSERT_EQ(dos::start(1, argv), 0);
}

// Releases the image (and its lock) for mtools and direct reads.
inline void unmap_all() {
    for (const char* v : {"DOSDRIVE_A", "DOSDRIVE_N", "DOSDRIVE_C"}) ::unsetenv(v);
    char name[] = "test";
    char* argv[] = {name, nullptr};
    dos::start(1, argv);
}

inline std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// The clusters of a file or directory in chain order, as mshowfat reports them.
inline std::vector<std::uint32_t> chain_by_mtools(const std::filesystem::path& image, const std::string& path) {
    std::string out;
    EXPECT_EQ(fat_test::run("mshowfat -i " + quoted(image) + " '" + path + "'", &out), 0) << out;
    std::vector<std::uint32_t> chain;
    std::size_t at = 0;
    while ((at = out.find('<', at)) != std::string::npos) {
        const std::size_t end = out.find('>', at);
        const std::string range = out.substr(at + 1, end - at - 1);
        const std::size_t dash = range.find('-');
        const std::uint32_t a = static_cast<std::uint32_t>(std::stoul(range.substr(0, dash)));
        const std::uint32_t b = dash == std::string::npos ? a : static_cast<std::uint32_t>(std::stoul(range.substr(dash + 1)));
        for (std::uint32_t c = a; c <= b; ++c) chain.push_back(c);
        at = end;
    }
    return chain;
}
