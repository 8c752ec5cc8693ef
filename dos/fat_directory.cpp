#include "dos/fat_directory.h"

#include <cstring>

namespace dos::fat {

bool find_entry(const directory& d, const std::uint8_t* name11, std::size_t& index) {
    for (std::size_t i = 0; i < d.count(); ++i) {
        const std::uint8_t* e = d.entry(i);
        if (ends_directory(e)) break;
        if (is_deleted(e) || is_long_name(e) || is_label(e)) continue;
        if (name_matches(e, name11)) {
            index = i;
            return true;
        }
    }
    return false;
}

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

directory* directory_cache::find(std::uint16_t first_cluster) {
    auto it = dirs_.find(first_cluster);
    return it == dirs_.end() ? nullptr : &it->second;
}

directory& directory_cache::store(const directory& d) {
    erase(d.first_cluster);
    if (bytes_ + d.data.size() > LIMIT) clear();
    bytes_ += d.data.size();
    return dirs_.insert_or_assign(d.first_cluster, d).first->second;
}

void directory_cache::update(const directory& d, std::size_t first, std::size_t last) {
    directory* kept = find(d.first_cluster);
    if (kept != nullptr && kept->blocks == d.blocks)
        std::memcpy(kept->entry(first), d.entry(first), (last - first + 1) * ENTRY_SIZE);
    else
        store(d);
}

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
