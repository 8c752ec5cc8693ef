// Directories of a volume as this program reads and writes them: the kept
// copies, reading a directory from the disk, entering a subdirectory only
// as what it claims to be, and writing entries and finding room for new ones.
#include "dos/fat/volume.h"

#include <algorithm>
#include <cstring>

#include "dos/base/codes.h"
#include "dos/base/shown_text.h"

namespace dos::fat {

// Directories this program has read are kept, each exactly as it is on the
// disk: every entry write of this volume goes through write_entries, which
// updates the kept copy; anything else that could change a directory's
// bytes (file data and entry writes, logical sector writes, a failed write)
// empties the cache.
error volume::directory_at(std::uint32_t first, bool whole, directory*& out) {
    out = dirs_.find(first);
    if (out != nullptr && (out->whole || !whole)) return error::none;
    directory d;
    if (error rc = read_directory_from_disk(first, whole, d); rc != error::none) {
        out = nullptr;
        return rc;
    }
    out = &dirs_.store(std::move(d));
    return error::none;
}

error volume::read_directory(std::uint32_t first, bool whole, directory& d) {
    directory* kept = nullptr;
    if (error rc = directory_at(first, whole, kept); rc != error::none) return rc;
    d = *kept;
    return error::none;
}

// A directory is read through the write-back cache, so it shows this
// program's changes. Its size is bounded before anything is allocated: a
// chain of more than MAX_DIRECTORY_ENTRIES entries is a damaged directory.
error volume::read_directory_from_disk(std::uint32_t first, bool whole, directory& d) {
    d = directory();
    d.first_cluster = first;
    if (first == 0 && !g_.fat32()) {
        d.block_bytes = g_.root_sectors * g_.bytes_per_sector;
        d.data.resize(d.block_bytes);
        d.blocks.push_back(sector_position(g_.root_start));
        d.whole = true;
        directory_bytes_read_ += d.data.size();
        return cache_->read(d.blocks[0], d.data.data(), d.data.size());
    }
    // The FAT32 root is kept under 0 like the fixed root, read from its chain.
    const std::uint32_t start = first == 0 ? g_.root_cluster : first;
    if (error rc = directory_chain_of(start, d.clusters); rc != error::none) return rc;
    d.block_bytes = cluster_bytes();
    if (d.clusters.size() * std::uint64_t{d.block_bytes} > MAX_DIRECTORY_ENTRIES * ENTRY_SIZE) return error::read_fault;
    d.data.reserve(std::size_t{d.block_bytes} * (whole ? d.clusters.size() : 1));
    for (std::size_t k = 0; k < d.clusters.size();) {
        // Clusters that follow each other on the volume are read in one go
        // (up to RUN_BYTES at a time).
        constexpr std::size_t RUN_BYTES = 64u << 10;
        std::size_t n = 1;
        while (k + n < d.clusters.size() && d.clusters[k + n] == d.clusters[k + n - 1] + 1 &&
               (n + 1) * d.block_bytes <= RUN_BYTES)
            ++n;
        const std::size_t at = d.data.size();
        d.data.resize(at + n * d.block_bytes);
        if (error rc = cache_->read(cluster_position(d.clusters[k]), d.data.data() + at, n * d.block_bytes); rc != error::none)
            return rc;
        directory_bytes_read_ += n * d.block_bytes;
        for (std::size_t m = 0; m < n; ++m) {
            d.blocks.push_back(cluster_position(d.clusters[k + m]));
            if (whole) continue;
            // Read no further than the block that holds the end mark.
            const std::size_t block = at + m * d.block_bytes;
            for (std::size_t i = block; i < block + d.block_bytes; i += ENTRY_SIZE)
                if (d.data[i] == 0) {
                    d.clusters.resize(k + m + 1);
                    d.data.resize(block + d.block_bytes);
                    return error::none;
                }
        }
        k += n;
    }
    d.whole = true;
    return error::none;
}

// The first cluster of the directory entry e: a cluster of the volume's
// data area, and not the root's own (a subdirectory that is the root again
// is a damaged entry: error::read_fault).
error volume::directory_cluster_of(const std::uint8_t* e, std::uint32_t& cluster) const {
    const std::uint32_t first = first_cluster(e, g_.type());
    if (first < 2 || first > g_.max_cluster()) return error::read_fault;
    if (g_.fat32() && first == g_.root_cluster) return error::read_fault;
    cluster = first;
    return error::none;
}

// A directory is entered only as what it claims to be: its "." names its
// own first cluster and its ".." names parent, the directory it is entered
// from (0 for the root, which on FAT32 some makers write as the root's own
// cluster). Anything else is a damaged entry: error::read_fault.
error volume::check_dot_entries(std::uint32_t cluster, std::uint32_t parent) {
    directory* d = nullptr;
    if (error rc = directory_at(cluster, false, d); rc != error::none) return rc;
    if (d->count() < 2) return error::read_fault;
    const std::uint8_t* dot = d->entry(0);
    const std::uint8_t* dotdot = d->entry(1);
    if (!is_dot_entry(dot) || dot[1] == '.' || !is_directory(dot) || first_cluster(dot, g_.type()) != cluster)
        return error::read_fault;
    if (!is_dot_entry(dotdot) || dotdot[1] != '.' || !is_directory(dotdot)) return error::read_fault;
    const std::uint32_t up = first_cluster(dotdot, g_.type());
    const bool names_parent = up == parent || (parent == 0 && g_.fat32() && up == g_.root_cluster);
    return names_parent ? error::none : error::read_fault;
}

error volume::enter_directory(std::uint32_t parent, const std::uint8_t* e, std::uint32_t& cluster) {
    std::uint32_t first = 0;
    if (error rc = directory_cluster_of(e, first); rc != error::none) return rc;
    if (error rc = check_dot_entries(first, parent); rc != error::none) return rc;
    cluster = first;
    return error::none;
}

// The first cluster of the directory named by the first `components` parts
// of path (0 for the root), each part looked up as a listing shows names and
// each directory entered only as what it claims to be. A part that two
// directories answer to names neither (error::ambiguous_name).
error volume::resolve_directory(const drive_path& path, std::size_t components, std::uint32_t& cluster) {
    cluster = 0;
    for (std::size_t k = 0; k < components; ++k) {
        std::uint8_t name11[11];
        if (!make_name11(path[k], name11, false)) return error::path_not_found;
        directory* d = nullptr;
        if (error rc = directory_at(cluster, false, d); rc != error::none) return rc;
        std::size_t i = 0;
        const std::size_t found = find_entries(*d, name11, true, i);
        if (found == 0) return error::path_not_found;
        if (found > 1) return error::ambiguous_name;
        entry_bytes e{};
        std::memcpy(e.data(), d->entry(i), ENTRY_SIZE);
        if (error rc = enter_directory(cluster, e.data(), cluster); rc != error::none) return rc;
    }
    return error::none;
}

error volume::locate(const drive_path& path, directory*& d, std::size_t& index, bool whole) {
    std::uint32_t parent = 0;
    if (error rc = resolve_directory(path, path.size() - 1, parent); rc != error::none) return rc;
    std::uint8_t name11[11];
    if (!make_name11(path.back(), name11, false)) return error::file_not_found;
    if (error rc = directory_at(parent, whole, d); rc != error::none) return rc;
    const std::size_t found = find_entries(*d, name11, false, index);
    if (found > 1) return error::ambiguous_name;
    return found == 1 ? error::none : error::file_not_found;
}

// Writes entries first..last of d, in ascending order, one write per run of
// entries that lie together on the volume.
error volume::write_entries(const directory& d, std::size_t first, std::size_t last) {
    std::size_t i = first;
    while (i <= last) {
        std::size_t j = i;
        while (j < last && d.position(j + 1) == d.position(j) + ENTRY_SIZE) ++j;
        // The kept block holds what reads return, so the sectors around the
        // entries need not be read from the device again.
        const std::size_t block = i * ENTRY_SIZE / d.block_bytes;
        const write_back::known_bytes around{d.blocks[block], d.data.data() + block * d.block_bytes, d.block_bytes};
        if (error rc = cache_->write(d.position(i), d.entry(i), (j - i + 1) * ENTRY_SIZE, write_group::entries, around);
            rc != error::none) {
            dirs_.clear();
            return rc;
        }
        i = j + 1;
    }
    // The kept copy takes the same bytes (whole, when it has other blocks).
    dirs_.update(d, first, last);
    return error::none;
}

// A free entry of a directory read whole, growing a subdirectory by a
// zeroed cluster when it is full. The root is fixed: full means denied.
error volume::free_slot(directory& d, std::size_t& index) {
    for (std::size_t i = 0; i < d.count(); ++i) {
        std::uint8_t* e = d.entry(i);
        if (e[0] == DELETED) {
            index = i;
            return error::none;
        }
        if (e[0] == 0) {
            if (error rc = take_end_mark(d, i); rc != error::none) return rc;
            index = i;
            return error::none;
        }
    }
    // The root of FAT12/16 is fixed: full means denied. The FAT32 root is a
    // chain like any other directory and grows.
    if (d.clusters.empty()) return error::access_denied;
    if (d.count() + cluster_bytes() / ENTRY_SIZE > 65536) return error::access_denied;
    if (error rc = batch_->begin(change_kind::allocating); rc != error::none) return rc;
    std::vector<std::uint32_t> fresh;
    if (error rc = fat_.allocate(1, fresh); rc != error::none) return error::access_denied;
    std::vector<std::uint8_t> zeros(cluster_bytes(), 0);
    if (error rc = cache_->write(cluster_position(fresh[0]), zeros.data(), zeros.size(), write_group::data); rc != error::none) {
        (void)fat_.set(fresh[0], 0);  // back to what the disk holds (its sector is in memory)
        return rc;
    }
    if (error rc = fat_.set(d.clusters.back(), fresh[0]); rc != error::none) return rc;
    // The zeroed cluster and its place in the chain reach the disk before an
    // entry is written into it.
    if (error rc = batch_->commit(); rc != error::none) return rc;
    index = d.count();
    d.clusters.push_back(fresh[0]);
    d.blocks.push_back(cluster_position(fresh[0]));
    d.data.resize(d.data.size() + zeros.size(), 0);
    if (dirs_.find(d.first_cluster) == &d)
        dirs_.note_growth(zeros.size());
    else
        dirs_.store(d);
    return error::none;
}

// Everything after the end mark counts as free; the entry after the one
// taken must end the directory once it is taken. That new end mark is on
// the disk before the entry is written: were only the entry to survive a
// power cut, the stale entries after it would become live, their clusters
// free or someone else's.
error volume::take_end_mark(directory& d, std::size_t i) {
    if (i + 1 < d.count() && d.entry(i + 1)[0] != 0) {
        d.entry(i + 1)[0] = 0;
        if (error rc = write_entries(d, i + 1, i + 1); rc != error::none) return rc;
        if (error rc = batch_->commit(); rc != error::none) return rc;
    }
    return error::none;
}

// Of the pieces that hold files of the same base name, the one that holds
// most of them (the first such in directory order) with a free entry:
// DOSHELP.TMP goes beside DOSHELP.HLP and DOSHELP.BAK, which it is renamed
// over later. Entries after the end mark do not count as free here (only
// the end mark itself does), so the entry taken is always before it.
bool volume::namesake_slot(const directory& d, const std::uint8_t* name11, std::size_t& index) const {
    constexpr std::size_t PIECE_ENTRIES = ATOMIC_BYTES / ENTRY_SIZE;
    std::size_t best_count = 0;
    std::size_t end = d.count();
    std::vector<std::size_t> starts;  // first entry of each piece holding a namesake, in order
    for (std::size_t k = 0; k < d.count(); ++k) {
        const std::uint8_t* e = d.entry(k);
        if (e[0] == 0) {
            end = k;
            break;
        }
        if (e[0] == DELETED || is_long_name(e) || (e[OFF_ATTR] & (ATTR_DIRECTORY | ATTR_VOLUME))) continue;
        if (std::memcmp(e, name11, 8) != 0) continue;
        starts.push_back(k - static_cast<std::size_t>(d.position(k) % ATOMIC_BYTES) / ENTRY_SIZE);
    }
    bool found = false;
    for (std::size_t n = 0; n < starts.size(); ++n) {
        const std::size_t start = starts[n];
        if (n > 0 && std::find(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(n), start) !=
                         starts.begin() + static_cast<std::ptrdiff_t>(n))
            continue;  // a piece already looked at
        const auto held = static_cast<std::size_t>(std::count(starts.begin(), starts.end(), start));
        if (held <= best_count) continue;
        for (std::size_t j = start; j < start + PIECE_ENTRIES && j <= end && j < d.count(); ++j) {
            if (j == end || d.entry(j)[0] == DELETED) {
                index = j;
                best_count = held;
                found = true;
                break;
            }
        }
    }
    return found;
}

}  // namespace dos::fat
