/*
 * Keeps a name index over a directory's entries and a cache of whole directory copies keyed by
 * first cluster, bounded in bytes. build_index maps the upper-cased 11-byte name of each named
 * entry before the end mark to its index and records that end. find_entry trusts the index only
 * after it checks the entry again. note_written must follow every change to entries first..last,
 * so that end and names track the bytes. directory_cache::update routes a written directory into
 * the kept copy and then calls note_written on that copy.
 */
#include "dos/fat_directory.h"

#include <cstring>

namespace dos::fat {

namespace {

// Named means a live short-name entry: not the end mark, not deleted, not a long-name slot and not
// a label.
bool is_named(const std::uint8_t* e) { return !ends_directory(e) && !is_deleted(e) && !is_long_name(e) && !is_label(e); }

// Only ASCII a..z are upper-cased; bytes of 0x80 and up stay as they are.
std::string key_of(const std::uint8_t* e) {
    std::string key(reinterpret_cast<const char*>(e), 11);
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return key;
}

// end starts at count(), so a directory with no end mark keeps every entry.
void build_index(directory& d) {
    d.names.clear();
    d.end = d.count();
    for (std::size_t i = 0; i < d.count(); ++i) {
        const std::uint8_t* e = d.entry(i);
        if (ends_directory(e)) {
            d.end = i;
            break;
        }
        if (is_named(e)) d.names.emplace(key_of(e), i);  // the first of equal names wins
    }
    d.indexed = true;
}

}  // namespace

// name11 is looked up as given, not upper-cased, so it must already be in key form. A hit is
// checked again, because the entry may have been deleted or renamed since it was indexed.
bool find_entry(directory& d, const std::uint8_t* name11, std::size_t& index) {
    if (!d.indexed) build_index(d);
    const std::string key(reinterpret_cast<const char*>(name11), 11);
    auto it = d.names.find(key);
    if (it == d.names.end()) return false;
    const std::size_t i = it->second;
    if (i < d.end && is_named(d.entry(i)) && name_matches(d.entry(i), name11)) {
        index = i;
        return true;
    }
    // The entry gave up the name: another entry of the same name (a damaged
    // directory) would now be the one a scan finds.
    d.names.erase(it);
    // Only entries before end are scanned; the first match takes the key again.
    for (std::size_t j = 0; j < d.end; ++j) {
        const std::uint8_t* e = d.entry(j);
        if (is_named(e) && name_matches(e, name11)) {
            d.names.emplace(key, j);
            index = j;
            return true;
        }
    }
    return false;
}

// An unindexed directory is skipped; its index is built on the next find_entry.
void note_written(directory& d, std::size_t first, std::size_t last) {
    if (!d.indexed) return;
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
            while (j < d.count() && !ends_directory(d.entry(j))) {
                if (is_named(d.entry(j))) d.names.try_emplace(key_of(d.entry(j)), j);
                ++j;
            }
            d.end = j;
            continue;
        }
        if (i < d.end && is_named(e)) {
            // try_emplace adds only an absent key. The old key of a renamed or deleted entry stays
            // in names until find_entry fails to match it and drops it.
            auto [it, added] = d.names.try_emplace(key_of(e), i);
            // A name taken over by an earlier entry stays with it; a stale one moves.
            if (!added && it->second != i &&
                (it->second >= d.end || !is_named(d.entry(it->second)) || key_of(d.entry(it->second)) != it->first))
                it->second = i;
        }
    }
}

// Walks back over long-name slots that carry this entry's checksum with order numbers 1, 2, 3 and
// so on, and stops after the slot flagged last. For example, a short entry at 10 with slot 9
// (order 1) and slot 8 (order 2, last) gives 8. A gap or a wrong checksum ends the walk early.
std::size_t long_name_start(const directory& d, std::size_t index) {
    const std::uint8_t sum = short_name_checksum(d.entry(index));
    std::size_t j = index;
    unsigned expected = 1;
    while (j > 0) {
        const std::uint8_t* e = d.entry(j - 1);
        if (is_deleted(e) || !is_long_name(e) || long_slot_checksum(e) != sum || long_slot_order(e) != expected)
            break;
        --j;
        if (is_last_long_slot(e)) break;
        ++expected;
    }
    return j;
}

// The pointer stays valid until this cluster's copy is erased, replaced by store, or the cache is
// cleared.
directory* directory_cache::find(std::uint16_t first_cluster) {
    auto it = dirs_.find(first_cluster);
    return it == dirs_.end() ? nullptr : &it->second;
}

// The old copy is erased first so that its size leaves bytes_. When the new copy would pass LIMIT,
// every copy is dropped, yet the new one is still stored even if it alone exceeds LIMIT. The
// stored copy is returned, not d.
directory& directory_cache::store(const directory& d) {
    erase(d.first_cluster);
    if (bytes_ + d.data.size() > LIMIT) clear();
    bytes_ += d.data.size();
    return dirs_.insert_or_assign(d.first_cluster, d).first->second;
}

// Needs first <= last. If d is the kept copy itself, it has already changed. A copy with the same
// blocks takes just the written entries. Otherwise d replaces the copy whole.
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

// A cluster with no kept copy is ignored.
void directory_cache::erase(std::uint16_t first_cluster) {
    auto it = dirs_.find(first_cluster);
    if (it == dirs_.end()) return;
    bytes_ -= it->second.data.size();
    dirs_.erase(it);
}

void directory_cache::clear() {
    dirs_.clear();
    bytes_ = 0;
}

}  // namespace dos::fat
