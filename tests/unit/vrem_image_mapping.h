// Mapping a FAT image as drive A: for the tests of vrem's sector-level code.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "dos/dos.h"
#include "vrem/fat_access.h"

// Maps drive A: to image and forgets every layout and cache of FAT access.
inline void map_a(const std::filesystem::path& image) {
    ::unsetenv("DOSDRIVE_C");
    ::setenv("DOSDRIVE_A", image.c_str(), 1);
    char name[] = "test";
    char* argv[] = {name, nullptr};
    ASSERT_EQ(dos::start(1, argv), 0);
    vrem::reset_fat_access();
}

// Releases the image (and its lock) for mtools and direct reads.
inline void unmap_all() {
    for (const char* v : {"DOSDRIVE_A", "DOSDRIVE_N", "DOSDRIVE_C"}) ::unsetenv(v);
    char name[] = "test";
    char* argv[] = {name, nullptr};
    dos::start(1, argv);
    vrem::reset_fat_access();
}

inline std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }
