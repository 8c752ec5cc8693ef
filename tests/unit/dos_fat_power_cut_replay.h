// Power cuts replayed from the writes a memory_device recorded: the image as
// a cut after a given write leaves it, and what fsck.fat says of it.
#pragma once

#include <cstdint>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/unit/dos_fat_image.h"
#include "tests/unit/dos_fat_memory_device.h"

namespace fat_test {

// A device write cut into the pieces a disk writes whole (512 bytes), each
// tagged with the write it came from and the flushes before it.
struct cut_piece {
    std::uint64_t at;
    std::string bytes;
    std::size_t write;
    int epoch;
};

inline std::vector<cut_piece> cut_pieces(const std::vector<device_event>& events, std::size_t from = 0) {
    std::vector<cut_piece> out;
    int epoch = 0;
    std::size_t write = 0;
    for (std::size_t k = from; k < events.size(); ++k) {
        const device_event& e = events[k];
        if (e.flush) {
            ++epoch;
            continue;
        }
        for (std::size_t off = 0; off < e.bytes.size();) {
            const std::uint64_t at = e.at + off;
            const std::size_t n = std::min<std::size_t>(e.bytes.size() - off, 512 - at % 512);
            out.push_back({at, e.bytes.substr(off, n), write, epoch});
            off += n;
        }
        ++write;
    }
    return out;
}

// The image after a power cut right after write `writes` (counted from 0):
// every piece of an epoch before that write's, and of its epoch a random
// subset of the pieces up to it. Without barriers every piece up to the cut
// is a random choice, as if no flush had been made.
inline std::string after_cut(const std::string& before, const std::vector<cut_piece>& pieces, std::size_t writes,
                             std::mt19937& random, bool barriers = true) {
    std::string image = before;
    int last = 0;
    for (const cut_piece& p : pieces)
        if (p.write < writes) last = p.epoch;
    for (const cut_piece& p : pieces) {
        if (p.write >= writes) break;
        if ((barriers && p.epoch < last) || random() % 2 == 0) {
            if (image.size() < p.at + p.bytes.size()) image.resize(p.at + p.bytes.size(), '\0');
            image.replace(p.at, p.bytes.size(), p.bytes);
        }
    }
    return image;
}

// image with every write of record made, in order.
inline std::string with_writes(const device_record& record, std::string image) {
    for (const device_event& e : record.events) {
        if (e.flush) continue;
        if (image.size() < e.at + e.bytes.size()) image.resize(e.at + e.bytes.size(), '\0');
        image.replace(e.at, e.bytes.size(), e.bytes);
    }
    return image;
}

// What fsck.fat -n finds on image (a raw FAT volume): "" when nothing but
// lost clusters, FAT copies that differ while the first is intact, a chain
// longer than its file, or a FAT32 free count fsck.fat counts otherwise;
// else the lines it objects to. lost receives the clusters reclaimed.
inline std::string fsck_objections(const fs::path& image, long& lost) {
    std::string out;
    fsck(image, &out);
    static const std::regex allowed(
        "^(fsck\\.fat .*|.*: [0-9]+ files, .*|Reclaimed [0-9]+ unused clusters? .*|Leaving filesystem unchanged\\.|"
        "FATs differ but appear to be intact\\..*|.*Using first FAT.*|Free cluster summary (wrong|uninitialized).*|"
        "  Auto-correcting\\.|/.*|  File size is [0-9]+ bytes, cluster chain length is > [0-9]+ bytes\\.|"
        "  Truncating file to [0-9]+ bytes\\.|)$");
    static const std::regex reclaimed("^Reclaimed ([0-9]+) unused clusters? .*$");
    std::istringstream lines(out);
    std::string objections;
    lost = 0;
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_match(line, m, reclaimed)) lost += std::stol(m[1].str());
        if (!std::regex_match(line, allowed)) objections += line + "\n";
    }
    return objections.empty() ? "" : out;
}

}  // namespace fat_test
