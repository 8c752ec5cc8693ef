// FAT12, FAT16 and FAT32 volumes for image drives: mounting, directories, and the
// operations on names (lookup, listing, delete, create, rename).
#include "dos/fat/volume.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <unordered_set>

#include "dos/base/codes.h"
#include "dos/base/name_match.h"
#include "dos/base/shown_text.h"
#include "dos/console/signals.h"

namespace dos::fat {

// ---------------------------------------------------------------- mounting

std::unique_ptr<volume> volume::mount(std::unique_ptr<disk::sector_device> device, std::string& why) {
    std::unique_ptr<volume> v(new volume(std::move(device)));
    std::vector<std::uint8_t> boot(BOOT_SECTOR_BYTES);
    if (v->dev_->read(0, boot.data(), boot.size()) != DOS_OK) {
        why = "cannot read the boot sector (file too short?)";
        return nullptr;
    }
    if (!parse_boot_sector(boot.data(), v->g_, why)) return nullptr;
    const std::uint64_t bytes = v->g_.volume_bytes();
    if (bytes > v->dev_->window_length()) {
        why = "the volume is larger than its partition";
        return nullptr;
    }
    // An image or device cut short would read as zeros or fail past its
    // end, and writes there would extend or miss it: the whole volume must
    // be there before anything is listed or changed.
    const std::uint64_t held = v->dev_->host_size() - std::min(v->dev_->host_size(), v->dev_->window_offset());
    if (bytes > held) {
        why = "the image is shorter than its volume: " + std::to_string(held) + " bytes held, " +
              std::to_string(bytes) + " described by its boot sector (truncated?)";
        return nullptr;
    }
    // From here on nothing can be read or written beyond the volume.
    v->dev_->set_window(v->dev_->window_offset(), bytes);
    v->cache_ = std::make_unique<write_back>(*v->dev_, v->g_.bytes_per_sector);
    v->batch_ = std::make_unique<change_batch>(*v->dev_, *v->cache_, v->fat_);
    if (int rc = v->reload_fat(); rc != DOS_OK) {
        why = "cannot read the file allocation table (truncated image?)";
        return nullptr;
    }
    return v;
}

// ---------------------------------------------------------------- FAT

int volume::reload_fat() {
    dirs_.clear();
    ++reading_;
    return fat_.load(*dev_, g_);
}

int volume::free_chain(const std::vector<std::uint32_t>& chain) {
    for (auto c : chain)
        if (int rc = fat_.set(c, 0); rc != DOS_OK) return rc;
    return DOS_OK;
}

int volume::take_lock(access wanted) {
    const bool change = wanted == access::change;
    if (dev_->locked(change)) return DOS_OK;
    if (batch_->pending()) {
        // Never the case: changes are made only under the exclusive lock.
        if (int rc = batch_->commit(); rc != DOS_OK) return rc;
    }
    if (int rc = dev_->lock(change); rc != DOS_OK) return rc;
    // Changes wait in memory for their write-back: a Ctrl-C from now on is
    // held until they are written.
    if (change) signals::hold_until_end();
    return reload_fat();
}

std::uint32_t volume::directory_chain_limit() const {
    const std::uint64_t bytes = std::uint64_t{MAX_DIRECTORY_ENTRIES} * ENTRY_SIZE;
    return static_cast<std::uint32_t>((bytes + cluster_bytes() - 1) / cluster_bytes());
}

std::uint32_t volume::file_chain_limit(std::uint64_t size) const {
    const std::uint64_t clusters = (size + CHAIN_SLACK_BYTES + cluster_bytes() - 1) / cluster_bytes();
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(clusters, g_.cluster_count));
}

// ---------------------------------------------------------------- directories

// Directories this program has read are kept, each exactly as it is on the
// disk: every entry write of this volume goes through write_entries, which
// updates the kept copy; anything else that could change a directory's
// bytes (file data and entry writes, logical sector writes, a failed write)
// empties the cache.
int volume::directory_at(std::uint32_t first, bool whole, directory*& out) {
    out = dirs_.find(first);
    if (out != nullptr && (out->whole || !whole)) return DOS_OK;
    directory d;
    if (int rc = read_directory_from_disk(first, whole, d); rc != DOS_OK) {
        out = nullptr;
        return rc;
    }
    out = &dirs_.store(d);
    return DOS_OK;
}

int volume::read_directory(std::uint32_t first, bool whole, directory& d) {
    directory* kept = nullptr;
    if (int rc = directory_at(first, whole, kept); rc != DOS_OK) return rc;
    d = *kept;
    return DOS_OK;
}

// A directory is read through the write-back cache, so it shows this
// program's changes. Its size is bounded before anything is allocated: a
// chain of more than MAX_DIRECTORY_ENTRIES entries is a damaged directory.
int volume::read_directory_from_disk(std::uint32_t first, bool whole, directory& d) {
    d = directory();
    d.first_cluster = first;
    if (first == 0 && !g_.fat32()) {
        d.block_bytes = g_.root_sectors * g_.bytes_per_sector;
        d.data.resize(d.block_bytes);
        d.blocks.push_back(sector_position(g_.root_start));
        d.whole = true;
        return cache_->read(d.blocks[0], d.data.data(), d.data.size());
    }
    // The FAT32 root is kept under 0 like the fixed root, read from its chain.
    const std::uint32_t start = first == 0 ? g_.root_cluster : first;
    if (int rc = directory_chain_of(start, d.clusters); rc != DOS_OK) return rc;
    d.block_bytes = cluster_bytes();
    if (d.clusters.size() * std::uint64_t{d.block_bytes} > MAX_DIRECTORY_ENTRIES * ENTRY_SIZE) return ERROR_READ_FAULT;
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
        if (int rc = cache_->read(cluster_position(d.clusters[k]), d.data.data() + at, n * d.block_bytes); rc != DOS_OK)
            return rc;
        for (std::size_t m = 0; m < n; ++m) {
            d.blocks.push_back(cluster_position(d.clusters[k + m]));
            if (whole) continue;
            // Read no further than the block that holds the end mark.
            const std::size_t block = at + m * d.block_bytes;
            for (std::size_t i = block; i < block + d.block_bytes; i += ENTRY_SIZE)
                if (d.data[i] == 0) {
                    d.clusters.resize(k + m + 1);
                    d.data.resize(block + d.block_bytes);
                    return DOS_OK;
                }
        }
        k += n;
    }
    d.whole = true;
    return DOS_OK;
}

// The first cluster of the directory entry e: a cluster of the volume's
// data area, and not the root's own (a subdirectory that is the root again
// is a damaged entry: ERROR_READ_FAULT).
int volume::directory_cluster_of(const std::uint8_t* e, std::uint32_t& cluster) const {
    const std::uint32_t first = first_cluster(e, g_.type());
    if (first < 2 || first > g_.max_cluster()) return ERROR_READ_FAULT;
    if (g_.fat32() && first == g_.root_cluster) return ERROR_READ_FAULT;
    cluster = first;
    return DOS_OK;
}

// A directory is entered only as what it claims to be: its "." names its
// own first cluster and its ".." names parent, the directory it is entered
// from (0 for the root, which on FAT32 some makers write as the root's own
// cluster). Anything else is a damaged entry: ERROR_READ_FAULT.
int volume::check_dot_entries(std::uint32_t cluster, std::uint32_t parent) {
    directory* d = nullptr;
    if (int rc = directory_at(cluster, false, d); rc != DOS_OK) return rc;
    if (d->count() < 2) return ERROR_READ_FAULT;
    const std::uint8_t* dot = d->entry(0);
    const std::uint8_t* dotdot = d->entry(1);
    if (!is_dot_entry(dot) || dot[1] == '.' || !is_directory(dot) || first_cluster(dot, g_.type()) != cluster)
        return ERROR_READ_FAULT;
    if (!is_dot_entry(dotdot) || dotdot[1] != '.' || !is_directory(dotdot)) return ERROR_READ_FAULT;
    const std::uint32_t up = first_cluster(dotdot, g_.type());
    const bool names_parent = up == parent || (parent == 0 && g_.fat32() && up == g_.root_cluster);
    return names_parent ? DOS_OK : ERROR_READ_FAULT;
}

int volume::enter_directory(std::uint32_t parent, const std::uint8_t* e, std::uint32_t& cluster) {
    std::uint32_t first = 0;
    if (int rc = directory_cluster_of(e, first); rc != DOS_OK) return rc;
    if (int rc = check_dot_entries(first, parent); rc != DOS_OK) return rc;
    cluster = first;
    return DOS_OK;
}

// The first cluster of the directory named by the first `components` parts
// of path (0 for the root), each part looked up as a listing shows names and
// each directory entered only as what it claims to be. A part that two
// directories answer to names neither (ERROR_AMBIGUOUS_NAME).
int volume::resolve_directory(const drive_path& path, std::size_t components, std::uint32_t& cluster) {
    cluster = 0;
    for (std::size_t k = 0; k < components; ++k) {
        std::uint8_t name11[11];
        if (!make_name11(path[k], name11, false)) return ERROR_PATH_NOT_FOUND;
        directory* d = nullptr;
        if (int rc = directory_at(cluster, false, d); rc != DOS_OK) return rc;
        std::size_t i = 0;
        const std::size_t found = find_entries(*d, name11, true, i);
        if (found == 0) return ERROR_PATH_NOT_FOUND;
        if (found > 1) return ERROR_AMBIGUOUS_NAME;
        entry_bytes e{};
        std::memcpy(e.data(), d->entry(i), ENTRY_SIZE);
        if (int rc = enter_directory(cluster, e.data(), cluster); rc != DOS_OK) return rc;
    }
    return DOS_OK;
}

int volume::locate(const drive_path& path, directory*& d, std::size_t& index, bool whole) {
    std::uint32_t parent = 0;
    if (int rc = resolve_directory(path, path.size() - 1, parent); rc != DOS_OK) return rc;
    std::uint8_t name11[11];
    if (!make_name11(path.back(), name11, false)) return ERROR_FILE_NOT_FOUND;
    if (int rc = directory_at(parent, whole, d); rc != DOS_OK) return rc;
    const std::size_t found = find_entries(*d, name11, false, index);
    if (found > 1) return ERROR_AMBIGUOUS_NAME;
    return found == 1 ? DOS_OK : ERROR_FILE_NOT_FOUND;
}

// Writes entries first..last of d, in ascending order, one write per run of
// entries that lie together on the volume.
int volume::write_entries(const directory& d, std::size_t first, std::size_t last) {
    std::size_t i = first;
    while (i <= last) {
        std::size_t j = i;
        while (j < last && d.position(j + 1) == d.position(j) + ENTRY_SIZE) ++j;
        // The kept block holds what reads return, so the sectors around the
        // entries need not be read from the device again.
        const std::size_t block = i * ENTRY_SIZE / d.block_bytes;
        const write_back::known_bytes around{d.blocks[block], d.data.data() + block * d.block_bytes, d.block_bytes};
        if (int rc = cache_->write(d.position(i), d.entry(i), (j - i + 1) * ENTRY_SIZE, write_group::entries, around);
            rc != DOS_OK) {
            dirs_.clear();
            return rc;
        }
        i = j + 1;
    }
    // The kept copy takes the same bytes (whole, when it has other blocks).
    dirs_.update(d, first, last);
    return DOS_OK;
}

// A free entry of a directory read whole, growing a subdirectory by a
// zeroed cluster when it is full. The root is fixed: full means denied.
int volume::free_slot(directory& d, std::size_t& index) {
    for (std::size_t i = 0; i < d.count(); ++i) {
        std::uint8_t* e = d.entry(i);
        if (e[0] == DELETED) {
            index = i;
            return DOS_OK;
        }
        if (e[0] == 0) {
            if (int rc = take_end_mark(d, i); rc != DOS_OK) return rc;
            index = i;
            return DOS_OK;
        }
    }
    // The root of FAT12/16 is fixed: full means denied. The FAT32 root is a
    // chain like any other directory and grows.
    if (d.clusters.empty()) return ERROR_ACCESS_DENIED;
    if (d.count() + cluster_bytes() / ENTRY_SIZE > 65536) return ERROR_ACCESS_DENIED;
    if (int rc = batch_->begin(change_kind::allocating); rc != DOS_OK) return rc;
    std::vector<std::uint32_t> fresh;
    if (int rc = fat_.allocate(1, fresh); rc != DOS_OK) return ERROR_ACCESS_DENIED;
    std::vector<std::uint8_t> zeros(cluster_bytes(), 0);
    if (int rc = cache_->write(cluster_position(fresh[0]), zeros.data(), zeros.size(), write_group::data); rc != DOS_OK) {
        (void)fat_.set(fresh[0], 0);  // back to what the disk holds (its sector is in memory)
        return rc;
    }
    if (int rc = fat_.set(d.clusters.back(), fresh[0]); rc != DOS_OK) return rc;
    // The zeroed cluster and its place in the chain reach the disk before an
    // entry is written into it.
    if (int rc = batch_->commit(); rc != DOS_OK) return rc;
    index = d.count();
    d.clusters.push_back(fresh[0]);
    d.blocks.push_back(cluster_position(fresh[0]));
    d.data.resize(d.data.size() + zeros.size(), 0);
    if (dirs_.find(d.first_cluster) == &d)
        dirs_.note_growth(zeros.size());
    else
        dirs_.store(d);
    return DOS_OK;
}

// Everything after the end mark counts as free; the entry after the one
// taken must end the directory once it is taken. That new end mark is on
// the disk before the entry is written: were only the entry to survive a
// power cut, the stale entries after it would become live, their clusters
// free or someone else's.
int volume::take_end_mark(directory& d, std::size_t i) {
    if (i + 1 < d.count() && d.entry(i + 1)[0] != 0) {
        d.entry(i + 1)[0] = 0;
        if (int rc = write_entries(d, i + 1, i + 1); rc != DOS_OK) return rc;
        if (int rc = batch_->commit(); rc != DOS_OK) return rc;
    }
    return DOS_OK;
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

// As file_chain_of up to the clusters the file's size covers and one more
// (as far as fsck.fat looks). Past them the chain is what a cut while the
// file grew may have left (see fat_table::link_writes): it ends before the
// first entry that is free, bad or reserved, leaves the volume or comes
// back to a cluster already in it.
int volume::release_chain(const std::uint8_t* e, std::vector<std::uint32_t>& out) {
    out.clear();
    const std::uint64_t size = entry_size(e);
    const std::uint64_t covered = (size + cluster_bytes() - 1) / cluster_bytes() + 1;
    const std::uint32_t limit = file_chain_limit(size);
    std::unordered_set<std::uint32_t> seen;
    for (std::uint32_t c = first_cluster(e, g_.type()); c != 0;) {
        const bool checked = out.size() < covered;
        if (c < 2 || c > g_.max_cluster() || out.size() >= limit || !seen.insert(c).second) {
            if (checked) return ERROR_READ_FAULT;
            break;
        }
        std::uint32_t next = 0;
        if (int rc = fat_.entry(c, next); rc != DOS_OK) return rc;
        const cluster_kind kind = fat_.classify(next);
        if (kind != cluster_kind::next && kind != cluster_kind::end) {
            if (checked) return ERROR_READ_FAULT;
            break;  // c itself is free (or not for a chain): not this file's
        }
        out.push_back(c);
        if (kind == cluster_kind::end) break;
        c = next;
    }
    return DOS_OK;
}

// The steps, each written back and flushed before the next:
//  1. the entry's size becomes 0, its first cluster kept: a chain longer
//     than its file, which fsck.fat trims and the next run releases;
//  2. the chain is cut back from its end. Each step writes a new end mark
//     and frees the clusters behind it whose FAT entries lie in the same
//     piece (ATOMIC_BYTES) as that end mark: they reach the disk together.
//     A cluster behind it whose entry lies elsewhere (the last one of the
//     part cut off, or a 12-bit entry across two pieces, which is never made
//     an end mark) is freed with the next step, lost in between;
//  3. the entry is deleted (or emptied) and the first cluster freed, in the
//     usual order: entry first, lost in between.
// So a cut loses at most two clusters at any write. Small chains take the
// third step alone.
int volume::release_entry(directory& d, std::size_t i, release_end end) {
    std::vector<std::uint32_t> chain;
    if (int rc = release_chain(d.entry(i), chain); rc != DOS_OK) return rc;
    if (int rc = batch_->commit(); rc != DOS_OK) return rc;  // nothing else joins the steps
    // The piece of the FAT a cluster's entry lies in; -1 across two.
    const fat_accessor& codec = accessor_for(g_.type());
    const auto piece = [this, &codec](std::uint32_t c) -> std::int64_t {
        if (fat_.entry_across_pieces(c, ATOMIC_BYTES)) return -1;
        return static_cast<std::int64_t>(codec.offset(c) / ATOMIC_BYTES);
    };
    std::vector<std::uint32_t> cut_off;  // clusters no chain holds any more, freed with the next step
    std::size_t last = chain.empty() ? 0 : chain.size() - 1;
    if (chain.size() > 2) {
        if (entry_size(d.entry(i)) != 0) {
            if (int rc = batch_->begin(change_kind::neutral); rc != DOS_OK) return rc;
            set_entry_size(d.entry(i), 0);
            if (int rc = write_entries(d, i, i); rc != DOS_OK) return rc;
            if (int rc = batch_->commit(); rc != DOS_OK) return rc;
        }
        while (last > 0) {
            std::size_t m = last - 1;
            while (m > 0 && piece(chain[m]) < 0) --m;
            const std::int64_t p = piece(chain[m]);
            if (p < 0) break;  // the first cluster alone is left
            while (m > 0 && piece(chain[m - 1]) == p) --m;
            if (int rc = batch_->begin(change_kind::freeing); rc != DOS_OK) return rc;
            for (const std::uint32_t c : cut_off)
                if (int rc = fat_.set(c, 0); rc != DOS_OK) return rc;
            cut_off.clear();
            if (int rc = fat_.set(chain[m], fat_.end_of_chain()); rc != DOS_OK) return rc;
            for (std::size_t k = m + 1; k <= last; ++k) {
                if (piece(chain[k]) == p) {
                    if (int rc = fat_.set(chain[k], 0); rc != DOS_OK) return rc;
                } else {
                    cut_off.push_back(chain[k]);
                }
            }
            if (int rc = batch_->commit(); rc != DOS_OK) return rc;
            last = m;
        }
    }
    if (int rc = batch_->begin(change_kind::freeing); rc != DOS_OK) return rc;
    std::uint8_t* e = d.entry(i);
    std::size_t first = i;
    if (end == release_end::deleted) {
        first = long_name_start(d, i);
        for (std::size_t j = first; j <= i; ++j) d.entry(j)[0] = DELETED;
    } else {
        set_first_cluster(e, 0, g_.type());
        set_entry_size(e, 0);
        e[OFF_ATTR] = static_cast<std::uint8_t>(e[OFF_ATTR] | ATTR_ARCHIVE);
        stamp(e);
    }
    if (int rc = write_entries(d, first, i); rc != DOS_OK) return rc;
    for (const std::uint32_t c : cut_off)
        if (int rc = fat_.set(c, 0); rc != DOS_OK) return rc;
    if (!chain.empty()) {
        chain.resize(last + 1);
        if (int rc = free_chain(chain); rc != DOS_OK) return rc;
    }
    // On the disk before the caller goes on: a rename that returns has put
    // the file in place, and its working file is gone, for good.
    return batch_->commit();
}

// ---------------------------------------------------------------- held directories

int volume::open_root(directory_reading& where) {
    if (int rc = take_lock(access::read); rc != DOS_OK) return rc;
    where = directory_reading{};
    where.reading = reading_;
    return DOS_OK;
}

// Each step must still be the entry it was: at its slot of its parent, a
// directory (no label) of the same first cluster.
int volume::check_steps(const directory_step* step) {
    for (; step != nullptr; step = step->parent.get()) {
        directory* d = nullptr;
        if (int rc = directory_at(step->parent_cluster, false, d); rc != DOS_OK) return rc;
        if (!is_listed_entry(*d, step->slot)) return ERROR_DIRECTORY_CHANGED;
        const std::uint8_t* e = d->entry(step->slot);
        if (!is_directory(e) || first_cluster(e, g_.type()) != step->cluster) return ERROR_DIRECTORY_CHANGED;
    }
    return DOS_OK;
}

int volume::held(directory_reading& where, access wanted) {
    if (int rc = take_lock(wanted); rc != DOS_OK) return rc;
    if (where.reading != reading_) {
        // The volume was read again (its lock taken anew): another program
        // may have changed it in between.
        if (int rc = check_steps(where.step.get()); rc != DOS_OK) return rc;
        where.reading = reading_;
    } else if (where.step != nullptr && where.removals != removals_) {
        // Within one reading only this program changes the volume: the
        // entry that leads to the directory must still be there (it is not
        // one this program has removed since it was last looked at).
        directory* d = nullptr;
        if (int rc = directory_at(where.step->parent_cluster, false, d); rc != DOS_OK) return rc;
        if (!is_listed_entry(*d, where.step->slot) || !is_directory(d->entry(where.step->slot)) ||
            first_cluster(d->entry(where.step->slot), g_.type()) != where.step->cluster)
            return ERROR_PATH_NOT_FOUND;
        where.removals = removals_;
    }
    if (!where.checked) {
        // Entered, not yet read: what it claims to be is checked at its
        // first use.
        if (int rc = check_dot_entries(where.cluster, where.step->parent_cluster); rc != DOS_OK) return rc;
        where.checked = true;
    }
    return DOS_OK;
}

int volume::list(directory_reading& where, std::vector<dir_item>& out, bool long_names) {
    out.clear();
    if (int rc = held(where, access::read); rc != DOS_OK) return rc;
    directory* d = nullptr;
    if (int rc = directory_at(where.cluster, false, d); rc != DOS_OK) return rc;
    list_entries(*d, where.cluster, out, long_names);
    return DOS_OK;
}

// The live entries of d (at cluster) into out, "." and ".." first in a
// subdirectory. Only the first two entries of a subdirectory may be its
// "." and ".."; a dot entry anywhere else is a damaged one, shown by its
// name as data ("_", "__"), so it never passes for the directory or its
// parent.
void volume::list_entries(const directory& dir, std::uint32_t cluster, std::vector<dir_item>& out, bool long_names) {
    const directory* d = &dir;
    out.reserve(std::min<std::size_t>(d->count(), 1u << 14));
    for (std::size_t i = 0; i < d->count(); ++i) {
        const std::uint8_t* e = d->entry(i);
        if (e[0] == 0) break;
        if (e[0] == DELETED || is_long_name(e)) continue;
        dir_item& item = out.emplace_back(item_of(e, g_.type()));
        item.place = static_cast<std::uint32_t>(i + 1);
        if (cluster != 0 && i < 2 && is_dot_entry(e)) item.name = e[1] == '.' ? ".." : ".";
        if (long_names) item.long_name = long_name_of(*d, i);
    }
    if (cluster != 0) {
        // Every subdirectory shows "." and ".." first, even one whose own
        // entries for them are damaged.
        const bool has_dot = !out.empty() && out[0].name == ".";
        const bool has_dotdot = out.size() > 1 && out[1].name == "..";
        if (!has_dot || !has_dotdot) {
            std::vector<dir_item> fixed;
            const dir_item dot{".", ATTR_DIRECTORY};
            const dir_item dotdot{"..", ATTR_DIRECTORY};
            fixed.push_back(has_dot ? out[0] : dot);
            fixed.push_back(dotdot);
            for (auto& it : out)
                if (it.name != "." && it.name != "..") fixed.push_back(std::move(it));
            out = std::move(fixed);
        }
    }
}

int volume::find(directory_reading& where, const std::string& name, bool want_directory, bool long_names,
                 dir_item& out) {
    if (int rc = held(where, access::read); rc != DOS_OK) return rc;
    directory* d = nullptr;
    if (int rc = directory_at(where.cluster, false, d); rc != DOS_OK) return rc;
    std::size_t i = 0;
    std::size_t found = 0;
    if (!long_names) {
        std::uint8_t name11[11];
        if (!make_name11(name, name11, false)) return ERROR_FILE_NOT_FOUND;
        found = find_entries(*d, name11, want_directory, i);
    } else {
        // A typed name (UTF-8) answers to an entry's long name, without
        // regard to case, or to its 8.3 name (in the code page).
        std::uint8_t name11[11];
        const bool short_form = make_name11(terminal_view().typed_to_code_page(name), name11, false);
        // A long name that is the typed name as it stands is taken before
        // any name that only matches without regard to case.
        const long_pattern wanted(name);
        std::size_t exact = 0;
        std::size_t exact_at = 0;
        for (std::size_t k = 0; k < d->count(); ++k) {
            if (ends_directory(d->entry(k))) break;
            if (!is_listed_entry(*d, k) || (want_directory && !is_directory(d->entry(k)))) continue;
            const std::string long_name = long_name_of(*d, k);
            if (!long_name.empty() && long_name == name && exact++ == 0) exact_at = k;
            const bool by_short = short_form && name_matches(d->entry(k), name11);
            if (!by_short && (long_name.empty() || !wanted.matches(long_name))) continue;
            if (found++ == 0) i = k;
        }
        if (exact > 0) {
            found = exact;
            i = exact_at;
        }
    }
    if (found == 0) return ERROR_FILE_NOT_FOUND;
    if (found > 1) return ERROR_AMBIGUOUS_NAME;
    out = item_of(d->entry(i), g_.type());
    out.place = static_cast<std::uint32_t>(i + 1);
    out.long_name = long_name_of(*d, i);
    return DOS_OK;
}

// The entry at the place the listing gave, checked against what it showed:
// its name as shown and its first cluster.
int volume::find_listed(directory_reading& where, const std::string& name, const entry_ref& ref, directory*& d,
                        std::size_t& i) {
    if (ref.place == 0) return ERROR_FILE_NOT_FOUND;
    if (int rc = directory_at(where.cluster, false, d); rc != DOS_OK) return rc;
    i = ref.place - 1;
    if (!is_listed_entry(*d, i) || !entry_name_is(d->entry(i), name)) return ERROR_FILE_NOT_FOUND;
    if (first_cluster(d->entry(i), g_.type()) != ref.node) return ERROR_ACCESS_DENIED;
    return DOS_OK;
}

int volume::open_child(directory_reading& parent, const std::string& name, const entry_ref& ref,
                       directory_reading& out) {
    if (int rc = held(parent, access::read); rc != DOS_OK) return rc;
    directory* d = nullptr;
    std::size_t i = 0;
    if (int rc = find_listed(parent, name, ref, d, i); rc != DOS_OK)
        return rc == ERROR_ACCESS_DENIED ? ERROR_DIRECTORY_CHANGED : ERROR_PATH_NOT_FOUND;
    if (!is_directory(d->entry(i))) return ERROR_DIRECTORY_CHANGED;
    std::uint32_t cluster = 0;
    if (int rc = directory_cluster_of(d->entry(i), cluster); rc != DOS_OK) return rc;
    auto step = std::make_shared<directory_step>();
    step->parent = parent.step;
    step->parent_cluster = parent.cluster;
    step->slot = static_cast<std::uint32_t>(i);
    step->cluster = cluster;
    out.cluster = cluster;
    out.reading = reading_;
    out.removals = removals_;
    out.step = std::move(step);
    out.checked = false;
    return DOS_OK;
}

int volume::remove_listed_file(directory_reading& where, const std::string& name, const entry_ref& ref) {
    if (int rc = held(where, access::change); rc != DOS_OK) return rc;
    // After a failed write-back what the disk holds is not known: a file
    // gone from the copy in memory may still be there.
    if (batch_->failure() != DOS_OK) return batch_->failure();
    directory* d = nullptr;
    std::size_t i = 0;
    if (int rc = find_listed(where, name, ref, d, i); rc != DOS_OK) return rc;
    return remove_file_entry(*d, i, nullptr);
}

int volume::remove_listed_directory(directory_reading& where, const std::string& name, const entry_ref& ref) {
    if (int rc = held(where, access::change); rc != DOS_OK) return rc;
    directory* d = nullptr;
    std::size_t i = 0;
    if (int rc = find_listed(where, name, ref, d, i); rc != DOS_OK)
        return rc == ERROR_ACCESS_DENIED ? ERROR_DIRECTORY_CHANGED : ERROR_PATH_NOT_FOUND;
    if (!is_directory(d->entry(i))) return ERROR_DIRECTORY_CHANGED;
    return remove_directory_entry(where.cluster, *d, i);
}

int volume::set_listed_attributes(directory_reading& where, const std::string& name, const entry_ref& ref,
                                  unsigned attributes) {
    if (int rc = held(where, access::change); rc != DOS_OK) return rc;
    directory* d = nullptr;
    std::size_t i = 0;
    if (int rc = find_listed(where, name, ref, d, i); rc != DOS_OK) return rc;
    return set_entry_attributes(*d, i, attributes);
}

int volume::listed_is_empty(directory_reading& where, bool& empty) {
    if (int rc = held(where, access::read); rc != DOS_OK) return rc;
    directory* d = nullptr;
    if (int rc = directory_at(where.cluster, false, d); rc != DOS_OK) return rc;
    empty = true;
    for (std::size_t k = 0; k < d->count(); ++k) {
        const std::uint8_t* x = d->entry(k);
        if (x[0] == 0) break;
        if (x[0] == DELETED || is_long_name(x) || (where.cluster != 0 && k < 2 && is_dot_entry(x))) continue;
        empty = false;
        break;
    }
    return DOS_OK;
}

int volume::listed_allocation(directory_reading& where, const std::string& name, const entry_ref& ref,
                              std::vector<std::uint32_t>& clusters) {
    clusters.clear();
    if (int rc = held(where, access::read); rc != DOS_OK) return rc;
    directory* d = nullptr;
    std::size_t i = 0;
    if (int rc = find_listed(where, name, ref, d, i); rc != DOS_OK) return rc;
    // The entry is copied: reading the chain may not keep the directory.
    entry_bytes e{};
    std::memcpy(e.data(), d->entry(i), ENTRY_SIZE);
    return entry_chain(e.data(), clusters);
}

int volume::directory_allocation(directory_reading& where, std::vector<std::uint32_t>& clusters, bool& fixed_root) {
    clusters.clear();
    fixed_root = false;
    if (int rc = held(where, access::read); rc != DOS_OK) return rc;
    if (where.cluster != 0) return directory_chain_of(where.cluster, clusters);
    if (g_.fat32()) return directory_chain_of(g_.root_cluster, clusters);
    fixed_root = true;
    return DOS_OK;
}

// ---------------------------------------------------------------- claims

unsigned volume::claims_of(std::uint32_t cluster) const {
    const std::size_t at = cluster - 2;
    return (claims_[at / 4] >> (2 * (at % 4))) & 3u;
}

void volume::claim(const std::vector<std::uint32_t>& chain) {
    for (const std::uint32_t c : chain) {
        if (c < 2 || c > g_.max_cluster()) continue;
        const std::size_t at = c - 2;
        const unsigned now = (claims_[at / 4] >> (2 * (at % 4))) & 3u;
        if (now < 2) claims_[at / 4] = static_cast<std::uint8_t>(claims_[at / 4] + (1u << (2 * (at % 4))));
    }
}

// Every live entry of every directory reachable from the root claims its
// chain (as far as the chain can be followed); each directory is read once
// whatever number of entries lead to it, so a volume whose directories
// point at each other is still counted in bounded time.
int volume::count_claims() {
    if (claims_counted_) return DOS_OK;
    claims_.assign((std::size_t{g_.cluster_count} + 3) / 4, 0);
    std::vector<std::uint32_t> chain;
    std::vector<std::uint32_t> pending{0};
    std::vector<std::uint8_t> seen((std::size_t{g_.cluster_count} + 7) / 8, 0);
    if (g_.fat32()) {
        (void)directory_chain_of(g_.root_cluster, chain);
        claim(chain);
        if (g_.root_cluster >= 2 && g_.root_cluster <= g_.max_cluster())
            seen[(g_.root_cluster - 2) / 8] |= static_cast<std::uint8_t>(1u << ((g_.root_cluster - 2) % 8));
    }
    while (!pending.empty()) {
        const std::uint32_t at = pending.back();
        pending.pop_back();
        directory copy;
        if (read_directory(at, true, copy) != DOS_OK) continue;  // what cannot be read claims nothing known
        for (std::size_t i = 0; i < copy.count(); ++i) {
            const std::uint8_t* e = copy.entry(i);
            if (ends_directory(e)) break;
            if (is_deleted(e) || is_long_name(e) || (at != 0 && i < 2 && is_dot_entry(e))) continue;
            const std::uint32_t first = first_cluster(e, g_.type());
            if (first < 2 || first > g_.max_cluster()) continue;
            chain.clear();
            (void)entry_chain(e, chain);  // a damaged chain claims what can be followed of it
            claim(chain);
            if (!is_directory(e)) continue;
            const std::size_t bit = first - 2;
            if (seen[bit / 8] & (1u << (bit % 8))) continue;
            seen[bit / 8] = static_cast<std::uint8_t>(seen[bit / 8] | (1u << (bit % 8)));
            pending.push_back(first);
        }
    }
    claims_counted_ = true;
    return DOS_OK;
}

// The path of a live entry (not slot skip of the directory at skip_dir)
// whose chain holds cluster, looked for from the root.
int volume::find_claimant(std::uint32_t cluster, std::uint32_t skip_dir, std::size_t skip_slot, std::string& path) {
    struct place {
        std::uint32_t cluster;
        std::string path;
    };
    std::vector<place> pending{{0, ""}};
    std::vector<std::uint8_t> seen((std::size_t{g_.cluster_count} + 7) / 8, 0);
    std::vector<std::uint32_t> chain;
    if (g_.fat32()) {
        (void)directory_chain_of(g_.root_cluster, chain);
        if (std::find(chain.begin(), chain.end(), cluster) != chain.end()) {
            path = "\\";
            return DOS_OK;
        }
    }
    while (!pending.empty()) {
        const place at = std::move(pending.back());
        pending.pop_back();
        directory copy;
        if (read_directory(at.cluster, true, copy) != DOS_OK) continue;
        for (std::size_t i = 0; i < copy.count(); ++i) {
            const std::uint8_t* e = copy.entry(i);
            if (ends_directory(e)) break;
            if (is_deleted(e) || is_long_name(e) || (at.cluster != 0 && i < 2 && is_dot_entry(e))) continue;
            const std::uint32_t first = first_cluster(e, g_.type());
            if (first < 2 || first > g_.max_cluster()) continue;
            const std::string here = at.path + "\\" + entry_name(e);
            chain.clear();
            (void)entry_chain(e, chain);
            if (!(at.cluster == skip_dir && i == skip_slot) &&
                std::find(chain.begin(), chain.end(), cluster) != chain.end()) {
                path = here;
                return DOS_OK;
            }
            if (!is_directory(e)) continue;
            const std::size_t bit = first - 2;
            if (seen[bit / 8] & (1u << (bit % 8))) continue;
            seen[bit / 8] = static_cast<std::uint8_t>(seen[bit / 8] | (1u << (bit % 8)));
            pending.push_back({first, here});
        }
    }
    return ERROR_FILE_NOT_FOUND;
}

int volume::shared_clusters(directory_reading& where, const std::string* name, const entry_ref* ref, bool& shared,
                            std::string& other) {
    shared = false;
    other.clear();
    if (int rc = held(where, access::read); rc != DOS_OK) return rc;
    std::vector<std::uint32_t> chain;
    std::uint32_t dir = 0;
    std::size_t slot = 0;
    if (name != nullptr && ref != nullptr) {
        if (int rc = listed_allocation(where, *name, *ref, chain); rc != DOS_OK) return rc;
        dir = where.cluster;
        slot = ref->place - 1;
    } else {
        bool fixed_root = false;
        if (int rc = directory_allocation(where, chain, fixed_root); rc != DOS_OK) return rc;
        if (where.step == nullptr) return DOS_OK;  // the root has no entry to be shared with
        dir = where.step->parent_cluster;
        slot = where.step->slot;
    }
    if (chain.empty()) return DOS_OK;
    if (int rc = count_claims(); rc != DOS_OK) return rc;
    for (const std::uint32_t c : chain) {
        if (claims_of(c) < 2) continue;
        shared = true;
        if (find_claimant(c, dir, slot, other) != DOS_OK) other = "?";
        return DOS_OK;
    }
    return DOS_OK;
}

int volume::remove_file_entry(directory& d, std::size_t i, const std::uint64_t* node) {
    std::uint8_t* e = d.entry(i);
    if (e[OFF_ATTR] & (ATTR_DIRECTORY | ATTR_READ_ONLY)) return ERROR_ACCESS_DENIED;
    if (node != nullptr && first_cluster(e, g_.type()) != *node) return ERROR_ACCESS_DENIED;
    if (read_only()) return ERROR_ACCESS_DENIED;
    std::vector<std::uint32_t> chain;
    if (int rc = entry_chain(e, chain); rc != DOS_OK) return rc;
    if (int rc = batch_->begin(change_kind::freeing); rc != DOS_OK) return rc;
    // The long-name slots and the entry are marked deleted (written back
    // before the FAT that frees the chain: see change_batch::commit).
    const std::size_t start = long_name_start(d, i);
    for (std::size_t j = start; j <= i; ++j) d.entry(j)[0] = DELETED;
    if (int rc = write_entries(d, start, i); rc != DOS_OK) return rc;
    if (int rc = free_chain(chain); rc != DOS_OK) return rc;
    return batch_->finish();
}

// Removes the subdirectory of entry i of d (the directory at parent) when
// it is empty.
int volume::remove_directory_entry(std::uint32_t parent, directory& parent_dir, std::size_t i) {
    directory* d = &parent_dir;
    const std::uint8_t* e = d->entry(i);
    entry_bytes listed{};
    std::memcpy(listed.data(), e, ENTRY_SIZE);
    if (!(e[OFF_ATTR] & ATTR_DIRECTORY)) return ERROR_PATH_NOT_FOUND;
    if (e[OFF_ATTR] & ATTR_READ_ONLY) return ERROR_ACCESS_DENIED;
    if (read_only()) return ERROR_ACCESS_DENIED;
    const std::uint32_t first = first_cluster(e, g_.type());
    if (first < 2 || first > g_.max_cluster()) return ERROR_READ_FAULT;
    {
        // Reading the directory may make room in the cache: the parent is
        // looked up again after it.
        directory* inner = nullptr;
        if (int rc = directory_at(first, false, inner); rc != DOS_OK) return rc;
        for (std::size_t k = 0; k < inner->count(); ++k) {
            const std::uint8_t* x = inner->entry(k);
            if (x[0] == 0) break;
            if (x[0] == DELETED || is_long_name(x) || (k < 2 && is_dot_entry(x))) continue;
            return ERROR_ACCESS_DENIED;  // not empty
        }
    }
    std::vector<std::uint32_t> chain;
    if (int rc = directory_chain_of(first, chain); rc != DOS_OK) return rc;
    dirs_.erase(first);
    // Reading the directory may have let the parent's copy go: it is read
    // again, and the entry must still be there, as it was.
    if (int rc = directory_at(parent, false, d); rc != DOS_OK) return rc;
    if (i >= d->count() || std::memcmp(d->entry(i), listed.data(), ENTRY_SIZE) != 0) return ERROR_PATH_NOT_FOUND;
    if (int rc = batch_->begin(change_kind::freeing); rc != DOS_OK) return rc;
    const std::size_t start = long_name_start(*d, i);
    for (std::size_t j = start; j <= i; ++j) d->entry(j)[0] = DELETED;
    if (int rc = write_entries(*d, start, i); rc != DOS_OK) return rc;
    if (int rc = free_chain(chain); rc != DOS_OK) return rc;
    ++removals_;
    return batch_->finish();
}

int volume::set_entry_attributes(directory& dir, std::size_t i, unsigned attributes) {
    directory* d = &dir;
    if (attributes & ~unsigned{ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE})
        return ERROR_ACCESS_DENIED;
    if (read_only()) return ERROR_ACCESS_DENIED;
    if (int rc = batch_->begin(change_kind::neutral); rc != DOS_OK) return rc;
    std::uint8_t* e = d->entry(i);
    e[OFF_ATTR] = static_cast<std::uint8_t>((e[OFF_ATTR] & (ATTR_DIRECTORY | ATTR_VOLUME)) | attributes);
    if (int rc = write_entries(*d, i, i); rc != DOS_OK) return rc;
    return batch_->finish();
}


int volume::free_space(disk_free& out) {
    if (int rc = take_lock(access::read); rc != DOS_OK) return rc;
    out.total_clusters = g_.cluster_count;
    std::uint32_t free = 0;
    if (int rc = fat_.free_count(free); rc != DOS_OK) return rc;
    out.free_clusters = free;
    out.sectors_per_cluster = g_.sectors_per_cluster;
    out.bytes_per_sector = g_.bytes_per_sector;
    return DOS_OK;
}

int volume::open(const drive_path& path, open_mode mode, file_state& f) {
    if (path.empty()) return ERROR_ACCESS_DENIED;
    if (int rc = take_lock(access::read); rc != DOS_OK) return rc;
    directory* d = nullptr;
    std::size_t i = 0;
    if (int rc = locate(path, d, i, false); rc != DOS_OK) return rc;
    const std::uint8_t* e = d->entry(i);
    if (e[OFF_ATTR] & ATTR_DIRECTORY) return ERROR_ACCESS_DENIED;
    const bool writing = mode != open_mode::read;
    if (writing && ((e[OFF_ATTR] & ATTR_READ_ONLY) || read_only())) return ERROR_ACCESS_DENIED;
    if (writing && !dev_->locked(true)) {
        // Locking for the change reads the volume again: look the file up anew.
        if (int rc = take_lock(access::change); rc != DOS_OK) return rc;
        return open(path, mode, f);
    }
    f = file_state();
    f.entry_position = d->position(i);
    std::memcpy(f.entry.data(), e, ENTRY_SIZE);
    f.on_disk = f.entry;
    f.writable = writing;
    return DOS_OK;
}

int volume::create(const drive_path& path, file_state& f) {
    if (path.empty()) return ERROR_ACCESS_DENIED;
    if (int rc = take_lock(access::change); rc != DOS_OK) return rc;
    std::uint32_t parent = 0;
    if (int rc = resolve_directory(path, path.size() - 1, parent); rc != DOS_OK) return rc;
    std::uint8_t name11[11];
    if (!make_name11(path.back(), name11, true)) return ERROR_PATH_NOT_FOUND;
    if (read_only()) return ERROR_ACCESS_DENIED;
    if (batch_->failure() != DOS_OK) return batch_->failure();
    directory* kept = nullptr;
    if (int rc = directory_at(parent, true, kept); rc != DOS_OK) return rc;
    // A copy: releasing a chain writes back in between, and the kept one may go.
    directory d = *kept;
    std::size_t i = 0;
    if (find_entry(d, name11, i)) {
        std::uint8_t* e = d.entry(i);
        if (e[OFF_ATTR] & (ATTR_DIRECTORY | ATTR_READ_ONLY)) return ERROR_ACCESS_DENIED;
        // The file's chain is let go step by step (a leftover working file
        // of a run that was cut off is what the next run replaces: its space
        // must come back whatever happens).
        if (int rc = release_entry(d, i, release_end::emptied); rc != DOS_OK) return rc;
    } else {
        if (!namesake_slot(d, name11, i)) {
            if (int rc = free_slot(d, i); rc != DOS_OK) return rc;
        } else if (d.entry(i)[0] == 0) {
            if (int rc = take_end_mark(d, i); rc != DOS_OK) return rc;
        }
        if (int rc = batch_->begin(change_kind::neutral); rc != DOS_OK) return rc;
        std::uint8_t* e = d.entry(i);
        std::memset(e, 0, ENTRY_SIZE);
        std::memcpy(e, name11, 11);
        e[OFF_ATTR] = ATTR_ARCHIVE;
        stamp(e);
        if (int rc = write_entries(d, i, i); rc != DOS_OK) return rc;
    }
    f = file_state();
    f.entry_position = d.position(i);
    std::memcpy(f.entry.data(), d.entry(i), ENTRY_SIZE);
    f.on_disk = f.entry;
    f.writable = true;
    return batch_->finish();
}

int volume::rename(const drive_path& from, const drive_path& to) {
    if (from.empty() || to.empty()) return ERROR_ACCESS_DENIED;
    if (int rc = take_lock(access::change); rc != DOS_OK) return rc;
    std::uint32_t from_parent = 0, to_parent = 0;
    if (int rc = resolve_directory(from, from.size() - 1, from_parent); rc != DOS_OK) return rc;
    if (int rc = resolve_directory(to, to.size() - 1, to_parent); rc != DOS_OK) return rc;
    std::uint8_t from11[11], to11[11];
    if (!make_name11(from.back(), from11, false)) return ERROR_FILE_NOT_FOUND;
    directory src;
    if (int rc = read_directory(from_parent, true, src); rc != DOS_OK) return rc;
    std::size_t si = 0;
    if (!find_entry(src, from11, si)) return ERROR_FILE_NOT_FOUND;
    if (!make_name11(to.back(), to11, true)) return ERROR_PATH_NOT_FOUND;
    if (read_only()) return ERROR_ACCESS_DENIED;
    // Each step of a rename is written back before the next (see change_batch::commit).
    if (int rc = batch_->commit(); rc != DOS_OK) return rc;
    const bool same_dir = from_parent == to_parent;
    directory other;
    if (!same_dir) {
        if (int rc = read_directory(to_parent, true, other); rc != DOS_OK) return rc;
    }
    directory& dst = same_dir ? src : other;
    const bool moving_directory = (src.entry(si)[OFF_ATTR] & ATTR_DIRECTORY) != 0;
    if (moving_directory && !same_dir) return ERROR_ACCESS_DENIED;
    const std::size_t src_start = long_name_start(src, si);

    std::size_t ti = 0;
    if (find_entry(dst, to11, ti)) {
        if (same_dir && ti == si) {
            // The same entry, perhaps in other letter case: the stored name
            // is kept as it is.
            return DOS_OK;
        }
        std::uint8_t* t = dst.entry(ti);
        if (moving_directory || (t[OFF_ATTR] & (ATTR_DIRECTORY | ATTR_READ_ONLY))) return ERROR_ACCESS_DENIED;
        if (same_dir && src.position(si) / ATOMIC_BYTES == src.position(ti) / ATOMIC_BYTES) {
            // 1. One write, which a disk makes whole: the target takes the
            //    source's data and the source the target's, each keeping its
            //    own name (and so its long name). The target is the old file
            //    until this write and the new one after it; each chain has
            //    one entry all the time.
            entry_bytes source{}, target{};
            std::memcpy(source.data(), src.entry(si), ENTRY_SIZE);
            std::memcpy(target.data(), t, ENTRY_SIZE);
            std::memcpy(t + 11, source.data() + 11, ENTRY_SIZE - 11);
            t[OFF_CASE] = target[OFF_CASE];
            std::memcpy(src.entry(si) + 11, target.data() + 11, ENTRY_SIZE - 11);
            src.entry(si)[OFF_CASE] = source[OFF_CASE];
            if (int rc = write_entries(src, std::min(si, ti), std::max(si, ti)); rc != DOS_OK) return rc;
            if (int rc = sync(); rc != DOS_OK) return rc;
            // 2. The source, now holding the old chain, goes step by step.
            return release_entry(src, si, release_end::deleted);
        }
        // Entries that lie apart take writes of their own; a cut between
        // them leaves the source's chain lost.
        std::vector<std::uint32_t> old_chain;
        if (int rc = entry_chain(t, old_chain); rc != DOS_OK) return rc;
        entry_bytes moved{};
        std::memcpy(moved.data(), src.entry(si), ENTRY_SIZE);
        // 1. The source entry goes: a crash now leaves the old target whole.
        for (std::size_t j = src_start; j <= si; ++j) src.entry(j)[0] = DELETED;
        if (int rc = write_entries(src, src_start, si); rc != DOS_OK) return rc;
        if (int rc = sync(); rc != DOS_OK) return rc;
        // 2. The target entry takes the source's data in one write, keeping
        //    its own name (and so its long name stays valid).
        std::memcpy(moved.data(), t, 11);
        moved[OFF_CASE] = t[OFF_CASE];
        std::memcpy(t, moved.data(), ENTRY_SIZE);
        if (int rc = write_entries(dst, ti, ti); rc != DOS_OK) return rc;
        if (int rc = sync(); rc != DOS_OK) return rc;
        // 3. Only now is the old target's chain freed.
        if (int rc = batch_->begin(change_kind::freeing); rc != DOS_OK) return rc;
        if (int rc = free_chain(old_chain); rc != DOS_OK) return rc;
        return batch_->commit();
    }

    if (same_dir) {
        // In place: the long-name parts (which would no longer match) and the
        // short name change in one write where they lie together.
        for (std::size_t j = src_start; j < si; ++j) src.entry(j)[0] = DELETED;
        std::memcpy(src.entry(si), to11, 11);
        src.entry(si)[OFF_CASE] = 0;
        if (int rc = write_entries(src, src_start, si); rc != DOS_OK) return rc;
        return batch_->commit();
    }
    // To another directory: the old entry is removed before the new one is
    // written, so a crash leaves at worst lost clusters, never a cross-link.
    std::size_t slot = 0;
    if (int rc = free_slot(dst, slot); rc != DOS_OK) return rc;
    entry_bytes moved{};
    std::memcpy(moved.data(), src.entry(si), ENTRY_SIZE);
    for (std::size_t j = src_start; j <= si; ++j) src.entry(j)[0] = DELETED;
    if (int rc = write_entries(src, src_start, si); rc != DOS_OK) return rc;
    if (int rc = batch_->commit(); rc != DOS_OK) return rc;
    std::memcpy(moved.data(), to11, 11);
    moved[OFF_CASE] = 0;
    std::memcpy(dst.entry(slot), moved.data(), ENTRY_SIZE);
    if (int rc = write_entries(dst, slot, slot); rc != DOS_OK) return rc;
    return batch_->commit();
}

int volume::sync() { return batch_->commit(true); }

volume::~volume() {
    // Errors here have nowhere to go: the program's end syncs every drive
    // first and reports what fails there.
    if (batch_) (void)sync();
}

// ---------------------------------------------------------------- sectors

int volume::read_sectors(std::uint32_t first, std::uint32_t count, void* buffer) {
    if (std::uint64_t{first} + count > g_.total_sectors) return ERROR_SECTOR_NOT_FOUND;
    if (count == 0) return DOS_OK;
    if (int rc = take_lock(access::read); rc != DOS_OK) return rc;
    // Sectors show what the file system knows: pending changes go first.
    if (int rc = batch_->commit(); rc != DOS_OK) return rc;
    return dev_->read(sector_position(first), buffer, std::size_t{count} * g_.bytes_per_sector);
}

int volume::write_sectors(std::uint32_t first, std::uint32_t count, const void* buffer, bool flush) {
    if (read_only()) return ERROR_ACCESS_DENIED;
    if (std::uint64_t{first} + count > g_.total_sectors) return ERROR_SECTOR_NOT_FOUND;
    if (count == 0) return DOS_OK;
    if (int rc = take_lock(access::change); rc != DOS_OK) return rc;
    const std::size_t bps = g_.bytes_per_sector;
    // Pending changes go first when they concern these sectors: changes of
    // the sectors themselves or of the FAT (so the sector write has the last
    // word), and the freeing of their clusters (a removed directory's
    // clusters are overwritten only once its removal is on the disk).
    // Other changes, such as the delete of the file overwritten before, wait
    // for their own write-back. Directories are read afresh after it.
    if (batch_->pending() && touches_pending(first, count)) {
        if (int rc = batch_->commit(); rc != DOS_OK) return rc;
    }
    dirs_.clear();
    if (int rc = dev_->write(sector_position(first), buffer, std::size_t{count} * bps); rc != DOS_OK) {
        batch_->fail(rc);
        return rc;
    }
    // Keep the memory copy of the first FAT what the disk now holds.
    fat_.drop_written_sectors(first, count);
    // A logical sector write is on the device before it returns, unless
    // the caller flushes a whole pass at once (flush_sectors): the secure
    // overwrite relies on each pass being there before the next one.
    return flush ? flush_sectors() : DOS_OK;
}

bool volume::touches_pending(std::uint32_t first, std::uint32_t count) {
    if (first < g_.data_start) return true;
    if (cache_->overlaps(sector_position(first), std::uint64_t{count} * g_.bytes_per_sector)) return true;
    const std::uint64_t lo = 2 + (first - g_.data_start) / g_.sectors_per_cluster;
    const std::uint64_t hi = 2 + (std::uint64_t{first} + count - 1 - g_.data_start) / g_.sectors_per_cluster;
    for (std::uint64_t c = lo; c <= hi && c <= g_.max_cluster(); ++c) {
        std::uint32_t value = 0;
        if (fat_.entry(static_cast<std::uint32_t>(c), value) != DOS_OK || value == 0) return true;
    }
    return false;
}

int volume::flush_sectors() {
    if (batch_->failure() != DOS_OK) return batch_->failure();
    if (int rc = dev_->sync(); rc != DOS_OK) {
        batch_->fail(rc);
        return rc;
    }
    return DOS_OK;
}

}  // namespace dos::fat
