#include "dos/fat/directory.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dos/base/bytes.h"
#include "dos/base/utf8.h"

namespace dos::fat {

namespace {

// An entry a listing shows by its name: live, no long-name slot, no volume
// label (whatever other bits it carries: a label is never a file or a
// directory to find), and not the "." or ".." of a subdirectory.
bool is_named(const directory& d, std::size_t i) {
    const std::uint8_t* e = d.entry(i);
    if (ends_directory(e) || is_deleted(e) || is_long_name(e) || (e[OFF_ATTR] & ATTR_VOLUME) != 0) return false;
    return !(d.first_cluster != 0 && i < 2 && is_dot_entry(e));
}

// The hash of a name in its shown form (shown_name11), as lookups give it.
std::uint64_t name_hash(const std::uint8_t* name11) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < 11; ++i) h = (h ^ name11[i]) * 1099511628211ull;
    return h ^ (h >> 29);
}

std::uint64_t entry_hash(const std::uint8_t* e) {
    std::uint8_t shown[11];
    shown_name11(e, shown);
    return name_hash(shown);
}

void build_index(directory& d);

// Enters entry i (a live entry before the end mark) in the table.
void insert(directory& d, std::size_t i) {
    if ((d.used + 1) * 2 > d.slots.size()) {
        build_index(d);  // sized afresh for every live entry, i included
        return;
    }
    const std::size_t mask = d.slots.size() - 1;
    for (std::size_t h = entry_hash(d.entry(i)) & mask;; h = (h + 1) & mask) {
        if (d.slots[h] == i + 1) return;
        if (d.slots[h] == 0) {
            d.slots[h] = static_cast<std::uint32_t>(i + 1);
            ++d.used;
            return;
        }
    }
}

void build_index(directory& d) {
    d.end = d.count();
    std::size_t live = 0;
    for (std::size_t i = 0; i < d.count(); ++i) {
        const std::uint8_t* e = d.entry(i);
        if (ends_directory(e)) {
            d.end = i;
            break;
        }
        if (is_named(d, i)) ++live;
    }
    std::size_t size = 16;
    while (size < 4 * (live + 1)) size *= 2;
    d.slots.assign(size, 0);
    d.used = 0;
    d.indexed = true;
    // In directory order, so that of two equal names (a damaged directory)
    // the first is found first, as a scan would.
    for (std::size_t i = 0; i < d.end; ++i)
        if (is_named(d, i)) insert(d, i);
}

}  // namespace

bool find_entry(directory& d, const std::uint8_t* name11, std::size_t& index) {
    if (!d.indexed) build_index(d);
    const std::size_t mask = d.slots.size() - 1;
    for (std::size_t h = name_hash(name11) & mask; d.slots[h] != 0; h = (h + 1) & mask) {
        const std::size_t i = d.slots[h] - 1;
        if (i < d.end && is_named(d, i) && name_matches(d.entry(i), name11)) {
            index = i;
            return true;
        }
    }
    return false;
}

std::size_t find_entries(directory& d, const std::uint8_t* name11, bool directories_only, std::size_t& index) {
    if (!d.indexed) build_index(d);
    const std::size_t mask = d.slots.size() - 1;
    std::size_t found = 0;
    for (std::size_t h = name_hash(name11) & mask; d.slots[h] != 0; h = (h + 1) & mask) {
        const std::size_t i = d.slots[h] - 1;
        if (i >= d.end || !is_named(d, i) || !name_matches(d.entry(i), name11)) continue;
        if (directories_only && !is_directory(d.entry(i))) continue;
        if (found == 0 || i < index) index = i;
        ++found;
    }
    return found;
}

bool is_listed_entry(directory& d, std::size_t index) {
    // Only where the directory ends is needed, not the index of its names.
    if (!d.indexed && !d.end_known) {
        d.end = d.count();
        for (std::size_t i = 0; i < d.count(); ++i)
            if (ends_directory(d.entry(i))) {
                d.end = i;
                break;
            }
        d.end_known = true;
    }
    return index < d.end && is_named(d, index);
}

void note_written(directory& d, std::size_t first, std::size_t last) {
    if (!d.indexed) {
        // Where it ends is found again when entries at or past the end, or
        // a new end mark, were written.
        if (d.end_known) {
            for (std::size_t i = first; i <= last && i < d.count(); ++i)
                if (i >= d.end || ends_directory(d.entry(i))) d.end_known = false;
        }
        return;
    }
    for (std::size_t i = first; i <= last && i < d.count(); ++i) {
        const std::uint8_t* e = d.entry(i);
        if (ends_directory(e)) {
            if (i < d.end) {
                // Entries after a new end mark are no longer part of the directory.
                build_index(d);
                return;
            }
            continue;
        }
        if (i == d.end) {
            // The end mark moved on: the entries up to the next one join.
            std::size_t j = i;
            while (j < d.count() && !ends_directory(d.entry(j))) ++j;
            d.end = j;
            for (std::size_t k = i; k < j; ++k)
                if (is_named(d, k)) insert(d, k);
            continue;
        }
        if (i < d.end && is_named(d, i)) insert(d, i);
    }
}

std::size_t long_name_start(const directory& d, std::size_t index) {
    const std::uint8_t* owner = d.entry(index);
    if (is_deleted(owner) || is_long_name(owner) || ends_directory(owner)) return index;
    const std::uint8_t sum = short_name_checksum(owner);
    // Slot 1 lies right before the entry, slot n (40h-marked) first.
    std::size_t j = index;
    for (unsigned expected = 1; expected <= MAX_LONG_SLOTS && j > 0; ++expected) {
        const std::uint8_t* e = d.entry(j - 1);
        if (is_deleted(e) || ends_directory(e) || !is_long_name(e) || long_slot_checksum(e) != sum ||
            long_slot_order(e) != expected)
            return index;
        --j;
        if (is_last_long_slot(e)) return j;
    }
    return index;  // no 40h-marked slot where the run must end: no long name
}

namespace {

// Whether a long name may stand as one: not "." or "..", not blanks only,
// and no control character or character that is path syntax or a wildcard.
bool writable_long_name(const std::u16string& units) {
    if (units.empty()) return false;
    bool all_blank = true;
    for (const char16_t u : units) {
        if (u < 0x20 || u == 0x7F) return false;
        switch (u) {
            case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
                return false;
            default:
                break;
        }
        if (u != ' ' && u != '.') all_blank = false;
    }
    if (all_blank) return false;  // blanks and dots alone ("." and ".." among them)
    return true;
}

}  // namespace

std::string long_name_of(const directory& d, std::size_t index) {
    // Most entries have no long-name slot before them: told without the
    // checksum.
    if (index == 0 || is_deleted(d.entry(index - 1)) || !is_long_name(d.entry(index - 1))) return {};
    const std::size_t first = long_name_start(d, index);
    if (first == index) return {};
    // The slot next to the short entry holds the first 13 characters: the
    // slots are read from there back to the first one on the disk.
    static constexpr std::size_t unit_offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    std::u16string units;
    for (std::size_t j = index; j > first; --j) {
        const std::uint8_t* e = d.entry(j - 1);
        for (std::size_t at : unit_offsets) {
            const auto u = static_cast<char16_t>(le16(e + at));
            if (u == 0) goto ended;  // the name ends; FFFFh pads the rest
            units.push_back(u);
        }
    }
ended:
    if (!writable_long_name(units)) return {};
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::uint32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            out += '_';
        } else {
            append_utf8(out, u);
        }
    }
    return out;
}

bool is_orphan_slot(const directory& d, std::size_t index) {
    const std::uint8_t* e = d.entry(index);
    if (is_deleted(e) || ends_directory(e) || !is_long_name(e)) return false;
    // The slots before the next entry that is no slot: this one belongs to
    // that entry when the entry's long name starts at or before it.
    std::size_t owner = index + 1;
    while (owner < d.count() && owner - index <= MAX_LONG_SLOTS && is_long_name(d.entry(owner)) &&
           !is_deleted(d.entry(owner)) && !ends_directory(d.entry(owner)))
        ++owner;
    if (owner >= d.count()) return true;
    return long_name_start(d, owner) > index;
}

std::vector<std::size_t> deleted_remnants(const directory& d) {
    std::vector<std::size_t> out;
    std::size_t run = 0;  // where the slots before the entry at i begin
    for (std::size_t i = 0; i < d.count(); ++i) {
        const std::uint8_t* e = d.entry(i);
        if (ends_directory(e)) {
            for (std::size_t k = run; k < i; ++k) out.push_back(k);  // slots before the end: orphans
            break;
        }
        if (!is_deleted(e) && is_long_name(e)) continue;  // a live slot: judged by the entry after it
        // The live slots from run to i belong to e when they spell its long
        // name; every other one is an orphan.
        const std::size_t owned = is_deleted(e) ? i : long_name_start(d, i);
        for (std::size_t k = run; k < owned; ++k) out.push_back(k);
        if (is_deleted(e)) out.push_back(i);
        run = i + 1;
    }
    return out;
}

directory* directory_cache::find(std::uint32_t first_cluster) {
    auto it = dirs_.find(first_cluster);
    return it == dirs_.end() ? nullptr : it->second.get();
}

std::shared_ptr<directory> directory_cache::share(std::uint32_t first_cluster) {
    auto it = dirs_.find(first_cluster);
    return it == dirs_.end() ? nullptr : it->second;
}

directory& directory_cache::store(directory d) {
    erase(d.first_cluster);
    if (bytes_ + d.data.size() > LIMIT) clear();
    bytes_ += d.data.size();
    const std::uint32_t first = d.first_cluster;
    auto kept = std::make_shared<directory>(std::move(d));
    return *(dirs_[first] = std::move(kept));
}

void directory_cache::update(const directory& d, std::size_t first, std::size_t last) {
    directory* kept = find(d.first_cluster);
    if (kept == &d) {
        note_written(*kept, first, last);
    } else if (kept != nullptr && kept->blocks == d.blocks) {
        std::memcpy(kept->entry(first), d.entry(first), (last - first + 1) * ENTRY_SIZE);
        note_written(*kept, first, last);
    } else {
        note_written(store(d), first, last);
    }
}

void directory_cache::erase(std::uint32_t first_cluster) {
    auto it = dirs_.find(first_cluster);
    if (it == dirs_.end()) return;
    bytes_ -= it->second->data.size();
    dirs_.erase(it);
}

void directory_cache::clear() {
    dirs_.clear();
    bytes_ = 0;
}

void directory_cache::drop_overlapping(std::uint64_t pos, std::uint64_t size) {
    for (auto it = dirs_.begin(); it != dirs_.end();) {
        const directory& d = *it->second;
        const bool overlaps = std::any_of(d.blocks.begin(), d.blocks.end(), [&](std::uint64_t block) {
            return block < pos + size && pos < block + d.block_bytes;
        });
        if (overlaps) {
            bytes_ -= d.data.size();
            it = dirs_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace dos::fat
