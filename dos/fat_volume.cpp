// FAT12/FAT16 volumes for image drives.
#include "dos/fat_volume.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

namespace dos::fat {

namespace {

constexpr std::uint8_t DELETED = 0xE5;
constexpr std::uint8_t LONG_NAME = 0x0F;
constexpr std::size_t OFF_ATTR = 11;
constexpr std::size_t OFF_CASE = 12;
constexpr std::size_t OFF_TIME = 22;
constexpr std::size_t OFF_DATE = 24;
constexpr std::size_t OFF_CLUSTER = 26;
constexpr std::size_t OFF_SIZE = 28;

std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}
void put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFF);
    p[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

bool is_long_name(const std::uint8_t* e) { return (e[OFF_ATTR] & 0x3F) == LONG_NAME; }
// Entries a lookup or listing skips besides deleted ones: long-name parts.
bool is_label(const std::uint8_t* e) {
    return (e[OFF_ATTR] & ATTR_VOLUME) != 0 && (e[OFF_ATTR] & ATTR_DIRECTORY) == 0;
}

std::uint8_t upper(std::uint8_t c) {
    return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - 'a' + 'A') : c;
}

bool legal_name_char(std::uint8_t c) {
    if (c >= 'A' && c <= 'Z') return true;
    if (c >= '0' && c <= '9') return true;
    if (c >= 0x80) return true;
    return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

// The 11-byte blank-padded form of an 8.3 name. strict: every character
// must be legal (names being created); otherwise only the lengths count.
bool make_name11(const std::string& name, std::uint8_t out[11], bool strict) {
    std::memset(out, ' ', 11);
    const std::size_t dot = name.find('.');
    const std::string base = name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (ext.find('.') != std::string::npos) return false;
    if (dot != std::string::npos && ext.empty() && strict) return false;
    for (std::size_t i = 0; i < base.size(); ++i) {
        const auto c = upper(static_cast<std::uint8_t>(base[i]));
        if (strict && !legal_name_char(c)) return false;
        out[i] = c;
    }
    for (std::size_t i = 0; i < ext.size(); ++i) {
        const auto c = upper(static_cast<std::uint8_t>(ext[i]));
        if (strict && !legal_name_char(c)) return false;
        out[8 + i] = c;
    }
    if (out[0] == DELETED) out[0] = 0x05;  // stored so, to tell it from a deleted entry
    return true;
}

bool name_matches(const std::uint8_t* e, const std::uint8_t* name11) {
    for (std::size_t i = 0; i < 11; ++i)
        if (upper(e[i]) != name11[i]) return false;
    return true;
}

std::string entry_name(const std::uint8_t* e) {
    std::string base(reinterpret_cast<const char*>(e), 8);
    std::string ext(reinterpret_cast<const char*>(e + 8), 3);
    if (static_cast<std::uint8_t>(base[0]) == 0x05) base[0] = static_cast<char>(DELETED);
    while (!base.empty() && base.back() == ' ') base.pop_back();
    while (!ext.empty() && ext.back() == ' ') ext.pop_back();
    return ext.empty() ? base : base + "." + ext;
}

bool is_dot_entry(const std::uint8_t* e) {
    return e[0] == '.' && (std::memcmp(e + 1, "          ", 10) == 0 ||
                           (e[1] == '.' && std::memcmp(e + 2, "         ", 9) == 0));
}

std::uint8_t short_name_checksum(const std::uint8_t* e) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < 11; ++i) sum = (((sum & 1u) << 7) + (sum >> 1) + e[i]) & 0xFFu;
    return static_cast<std::uint8_t>(sum);
}

// DOS packed local date and time of now.
void now_packed(std::uint16_t& date, std::uint16_t& time) {
    const std::time_t t = std::time(nullptr);
    std::tm tm {};
    localtime_r(&t, &tm);
    if (tm.tm_year < 80) {
        date = (1 << 5) | 1;
        time = 0;
        return;
    }
    if (tm.tm_year > 207) tm.tm_year = 207;
    date = static_cast<std::uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

void stamp(std::uint8_t* e) {
    std::uint16_t date = 0, time = 0;
    now_packed(date, time);
    put16(e + OFF_TIME, time);
    put16(e + OFF_DATE, date);
}

dir_item item_of(const std::uint8_t* e) {
    dir_item it;
    it.name = entry_name(e);
    it.attributes = e[OFF_ATTR];
    it.time = le16(e + OFF_TIME);
    it.date = le16(e + OFF_DATE);
    it.size = (e[OFF_ATTR] & (ATTR_DIRECTORY | ATTR_VOLUME)) ? 0 : le32(e + OFF_SIZE);
    it.node = le16(e + OFF_CLUSTER);
    return it;
}

}  // namespace

// ---------------------------------------------------------------- boot sector

bool looks_like_boot_sector(const std::uint8_t* s) {
    const unsigned bps = le16(s + 0x0B);
    const unsigned spc = s[0x0D];
    const unsigned media = s[0x15];
    return (bps == 512 || bps == 1024 || bps == 2048 || bps == 4096) && spc != 0 &&
           (spc & (spc - 1)) == 0 && le16(s + 0x0E) >= 1 && s[0x10] >= 1 && s[0x10] <= 4 &&
           (media == 0xF0 || media >= 0xF8);
}

bool parse_boot_sector(const std::uint8_t* s, layout& g, std::string& why) {
    if (!looks_like_boot_sector(s)) {
        why = "not a FAT12 or FAT16 volume (no valid boot sector)";
        return false;
    }
    g.bytes_per_sector = le16(s + 0x0B);
    g.sectors_per_cluster = s[0x0D];
    g.reserved_sectors = le16(s + 0x0E);
    g.fat_count = s[0x10];
    g.root_entries = le16(s + 0x11);
    g.total_sectors = le16(s + 0x13);
    if (g.total_sectors == 0) g.total_sectors = le32(s + 0x20);
    g.sectors_per_fat = le16(s + 0x16);
    if (g.sectors_per_fat == 0 || g.root_entries == 0) {
        why = "FAT32 volumes are not supported (FAT12 or FAT16 only)";
        return false;
    }
    if ((g.root_entries * ENTRY_SIZE) % g.bytes_per_sector != 0) {
        why = "the root directory does not fill whole sectors";
        return false;
    }
    g.root_sectors = static_cast<std::uint32_t>(g.root_entries * ENTRY_SIZE / g.bytes_per_sector);
    g.root_start = g.reserved_sectors + g.fat_count * g.sectors_per_fat;
    g.data_start = g.root_start + g.root_sectors;
    if (g.total_sectors <= g.data_start) {
        why = "the boot sector's sector counts are inconsistent (no data area)";
        return false;
    }
    g.cluster_count = (g.total_sectors - g.data_start) / g.sectors_per_cluster;
    if (g.cluster_count == 0) {
        why = "the volume has no data clusters";
        return false;
    }
    if (g.cluster_count == 4085 || g.cluster_count == 4086) {
        why = "a volume of " + std::to_string(g.cluster_count) +
              " clusters has an ambiguous FAT type and is not supported";
        return false;
    }
    if (g.cluster_count > 65524) {
        why = "too many clusters for FAT16 (" + std::to_string(g.cluster_count) + ")";
        return false;
    }
    g.fat_bits = g.cluster_count >= 4087 ? 16 : 12;
    const std::uint64_t max_cluster = g.cluster_count + 1;
    const std::uint64_t needed = g.fat_bits == 16 ? 2 * (max_cluster + 1) : max_cluster + max_cluster / 2 + 2;
    if (needed > std::uint64_t{g.sectors_per_fat} * g.bytes_per_sector) {
        why = "the file allocation table is too small for the volume's clusters";
        return false;
    }
    return true;
}

std::unique_ptr<volume> volume::mount(std::unique_ptr<sector_device> device, std::string& why) {
    std::unique_ptr<volume> v(new volume(std::move(device)));
    std::vector<std::uint8_t> boot(512);
    if (v->dev_->read(0, boot.data(), boot.size()) != DOS_OK) {
        why = "cannot read the boot sector (file too short?)";
        return nullptr;
    }
    if (!parse_boot_sector(boot.data(), v->g_, why)) return nullptr;
    const std::uint64_t bytes = std::uint64_t{v->g_.total_sectors} * v->g_.bytes_per_sector;
    if (bytes > v->dev_->window_length()) {
        why = "the volume is larger than its partition";
        return nullptr;
    }
    // From here on nothing can be read or written beyond the volume.
    v->dev_->set_window(v->dev_->window_offset(), bytes);
    if (int rc = v->reload_fat(); rc != DOS_OK) {
        why = "cannot read the file allocation table (truncated image?)";
        return nullptr;
    }
    return v;
}

// ---------------------------------------------------------------- FAT

int volume::reload_fat() {
    const std::uint64_t max_cluster = g_.cluster_count + 1;
    const std::uint64_t needed = g_.fat_bits == 16 ? 2 * (max_cluster + 1) : max_cluster + max_cluster / 2 + 2;
    fat_loaded_sectors_ = static_cast<std::uint32_t>((needed + g_.bytes_per_sector - 1) / g_.bytes_per_sector);
    fat_.assign(std::size_t{fat_loaded_sectors_} * g_.bytes_per_sector, 0);
    drop_cache();
    dirty_lo_ = dirty_hi_ = 0;
    ++fat_generation_;
    return dev_->read(sector_position(g_.reserved_sectors), fat_.data(), fat_.size());
}

std::uint32_t volume::fat_entry(std::uint32_t c) const {
    if (g_.fat_bits == 16) return le16(&fat_[std::size_t{c} * 2]);
    const std::size_t off = c + c / 2;
    const std::uint32_t w = le16(&fat_[off]);
    return (c & 1) ? w >> 4 : w & 0xFFF;
}

void volume::fat_set(std::uint32_t c, std::uint32_t value) {
    std::size_t off = 0;
    if (g_.fat_bits == 16) {
        off = std::size_t{c} * 2;
        put16(&fat_[off], value);
    } else {
        off = c + c / 2;
        std::uint32_t w = le16(&fat_[off]);
        w = (c & 1) ? ((w & 0x000F) | ((value & 0xFFF) << 4)) : ((w & 0xF000) | (value & 0xFFF));
        put16(&fat_[off], w);
    }
    const auto lo = static_cast<std::uint32_t>(off), hi = static_cast<std::uint32_t>(off + 2);
    if (dirty_lo_ == dirty_hi_) {
        dirty_lo_ = lo;
        dirty_hi_ = hi;
    } else {
        dirty_lo_ = std::min(dirty_lo_, lo);
        dirty_hi_ = std::max(dirty_hi_, hi);
    }
    ++fat_generation_;
}

// Writes the changed sectors of the FAT to every copy, first copy first.
int volume::fat_flush() {
    if (dirty_lo_ == dirty_hi_) return DOS_OK;
    const std::uint32_t bps = g_.bytes_per_sector;
    const std::uint32_t first = dirty_lo_ / bps;
    const std::uint32_t last = (dirty_hi_ - 1) / bps;
    const std::size_t bytes = std::size_t{last - first + 1} * bps;
    dirty_lo_ = dirty_hi_ = 0;
    for (std::uint32_t k = 0; k < g_.fat_count; ++k) {
        const std::uint32_t sector = g_.reserved_sectors + k * g_.sectors_per_fat + first;
        if (int rc = dev_->write(sector_position(sector), &fat_[std::size_t{first} * bps], bytes); rc != DOS_OK) {
            reload_fat();  // keep the memory copy what the disk holds
            return rc;
        }
    }
    return DOS_OK;
}

int volume::chain_of(std::uint32_t first, std::vector<std::uint16_t>& out) const {
    out.clear();
    if (first == 0) return DOS_OK;
    const std::uint32_t max_cluster = g_.cluster_count + 1;
    const std::uint32_t end_min = g_.fat_bits == 16 ? 0xFFF8u : 0xFF8u;
    std::uint32_t c = first;
    for (;;) {
        if (c < 2 || c > max_cluster) return ERROR_READ_FAULT;   // leaves the volume
        if (out.size() >= g_.cluster_count) return ERROR_READ_FAULT;  // loops
        out.push_back(static_cast<std::uint16_t>(c));
        const std::uint32_t next = fat_entry(c);
        if (next >= end_min) return DOS_OK;
        c = next;  // free, bad and reserved values fail the range test above
    }
}

std::uint32_t volume::free_count() const {
    std::uint32_t n = 0;
    for (std::uint32_t c = 2; c <= g_.cluster_count + 1; ++c)
        if (fat_entry(c) == 0) ++n;
    return n;
}

// Takes count free clusters and links them into a chain of their own,
// ended by an end-of-chain mark (in memory; the caller flushes).
int volume::allocate(std::uint32_t count, std::vector<std::uint16_t>& out) {
    out.clear();
    if (count == 0) return DOS_OK;
    if (free_count() < count) return ERROR_WRITE_FAULT;
    const std::uint32_t max_cluster = g_.cluster_count + 1;
    std::uint32_t c = next_free_hint_ < 2 || next_free_hint_ > max_cluster ? 2 : next_free_hint_;
    while (out.size() < count) {
        if (fat_entry(c) == 0) out.push_back(static_cast<std::uint16_t>(c));
        c = c == max_cluster ? 2 : c + 1;
    }
    next_free_hint_ = c;
    for (std::size_t i = 0; i < out.size(); ++i)
        fat_set(out[i], i + 1 < out.size() ? out[i + 1] : end_of_chain());
    return DOS_OK;
}

int volume::entry_chain(const std::uint8_t* e, std::vector<std::uint16_t>& out) const {
    return chain_of(le16(e + OFF_CLUSTER), out);
}

// ---------------------------------------------------------------- directories

// Directories this program has read are kept, each exactly as it is on the
// disk: every entry write of this volume goes through write_entries, which
// stores the changed copy; anything else that could change a directory's
// bytes (file data and entry writes, logical sector writes, a failed write)
// empties the cache.
void volume::cache_store(const directory& d) {
    auto it = dir_cache_.find(d.first_cluster);
    if (it != dir_cache_.end()) {
        dir_cache_bytes_ -= it->second.data.size();
        dir_cache_.erase(it);
    }
    if (dir_cache_bytes_ + d.data.size() > DIR_CACHE_LIMIT) drop_cache();
    dir_cache_bytes_ += d.data.size();
    dir_cache_.emplace(d.first_cluster, d);
}

void volume::drop_cache() {
    dir_cache_.clear();
    dir_cache_bytes_ = 0;
}

int volume::read_directory(std::uint16_t first, bool whole, directory& d) {
    if (auto it = dir_cache_.find(first); it != dir_cache_.end() && (it->second.whole || !whole)) {
        d = it->second;
        return DOS_OK;
    }
    const int rc = read_directory_from_disk(first, whole, d);
    if (rc == DOS_OK) cache_store(d);
    return rc;
}

// The kept copy of a directory (read up to its end mark at least), valid
// until the next change; no copy is made.
int volume::directory_view(std::uint16_t first, const directory*& out) {
    auto it = dir_cache_.find(first);
    if (it == dir_cache_.end()) {
        directory d;
        if (int rc = read_directory_from_disk(first, false, d); rc != DOS_OK) return rc;
        cache_store(d);
        it = dir_cache_.find(first);
    }
    out = &it->second;
    return DOS_OK;
}

int volume::read_directory_from_disk(std::uint16_t first, bool whole, directory& d) {
    d = directory();
    d.first_cluster = first;
    if (first == 0) {
        d.block_bytes = g_.root_sectors * g_.bytes_per_sector;
        d.data.resize(d.block_bytes);
        d.blocks.push_back(sector_position(g_.root_start));
        d.whole = true;
        return dev_->read(d.blocks[0], d.data.data(), d.data.size());
    }
    if (int rc = chain_of(first, d.clusters); rc != DOS_OK) return rc;
    d.block_bytes = cluster_bytes();
    d.data.reserve(std::size_t{d.block_bytes} * (whole ? d.clusters.size() : 1));
    for (std::size_t k = 0; k < d.clusters.size(); ++k) {
        const std::size_t at = d.data.size();
        d.data.resize(at + d.block_bytes);
        d.blocks.push_back(cluster_position(d.clusters[k]));
        if (int rc = dev_->read(d.blocks.back(), d.data.data() + at, d.block_bytes); rc != DOS_OK) return rc;
        if (!whole) {
            bool ended = false;
            for (std::size_t i = at; i < d.data.size(); i += ENTRY_SIZE)
                if (d.data[i] == 0) {
                    ended = true;
                    break;
                }
            if (ended) {
                d.clusters.resize(k + 1);
                return DOS_OK;
            }
        }
    }
    d.whole = true;
    return DOS_OK;
}

int volume::find_in(const directory& d, const std::uint8_t* name11, std::size_t& index) const {
    for (std::size_t i = 0; i < d.count(); ++i) {
        const std::uint8_t* e = d.entry(i);
        if (e[0] == 0) break;
        if (e[0] == DELETED || is_long_name(e) || is_label(e)) continue;
        if (name_matches(e, name11)) {
            index = i;
            return DOS_OK;
        }
    }
    return ERROR_FILE_NOT_FOUND;
}

// The first cluster of the directory named by the first `components` parts
// of path (0 for the root).
int volume::resolve_directory(const drive_path& path, std::size_t components, std::uint16_t& cluster) {
    cluster = 0;
    for (std::size_t k = 0; k < components; ++k) {
        std::uint8_t name11[11];
        if (!make_name11(path[k], name11, false)) return ERROR_PATH_NOT_FOUND;
        const directory* d = nullptr;
        if (int rc = directory_view(cluster, d); rc != DOS_OK) return rc;
        std::size_t i = 0;
        if (find_in(*d, name11, i) != DOS_OK) return ERROR_PATH_NOT_FOUND;
        const std::uint8_t* e = d->entry(i);
        if (!(e[OFF_ATTR] & ATTR_DIRECTORY)) return ERROR_PATH_NOT_FOUND;
        const std::uint16_t next = le16(e + OFF_CLUSTER);
        if (next < 2 || next > g_.cluster_count + 1) return ERROR_READ_FAULT;
        cluster = next;
    }
    return DOS_OK;
}

int volume::locate(const drive_path& path, directory& d, std::size_t& index, bool whole) {
    std::uint16_t parent = 0;
    if (int rc = resolve_directory(path, path.size() - 1, parent); rc != DOS_OK) return rc;
    std::uint8_t name11[11];
    if (!make_name11(path.back(), name11, false)) return ERROR_FILE_NOT_FOUND;
    if (int rc = read_directory(parent, whole, d); rc != DOS_OK) return rc;
    return find_in(d, name11, index);
}

// Writes entries first..last of d, in ascending order, one write per run of
// entries that lie together on the volume.
int volume::write_entries(const directory& d, std::size_t first, std::size_t last) {
    std::size_t i = first;
    while (i <= last) {
        std::size_t j = i;
        while (j < last && d.position(j + 1) == d.position(j) + ENTRY_SIZE) ++j;
        if (int rc = dev_->write(d.position(i), d.entry(i), (j - i + 1) * ENTRY_SIZE); rc != DOS_OK) {
            drop_cache();
            return rc;
        }
        i = j + 1;
    }
    // The kept copy takes the same bytes (whole, when it has other blocks).
    auto it = dir_cache_.find(d.first_cluster);
    if (it != dir_cache_.end() && it->second.blocks == d.blocks)
        std::memcpy(it->second.entry(first), d.entry(first), (last - first + 1) * ENTRY_SIZE);
    else
        cache_store(d);
    return DOS_OK;
}

// The first of the long-name entries that belong to the short entry at index
// (index itself when it has none).
std::size_t volume::long_name_start(const directory& d, std::size_t index) const {
    const std::uint8_t sum = short_name_checksum(d.entry(index));
    std::size_t j = index;
    unsigned expected = 1;
    while (j > 0) {
        const std::uint8_t* e = d.entry(j - 1);
        if (e[0] == DELETED || !is_long_name(e) || e[13] != sum || (e[0] & 0x1Fu) != expected) break;
        --j;
        if (e[0] & 0x40) break;
        ++expected;
    }
    return j;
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
            // Everything after the end mark counts as free; make sure the
            // next entry ends the directory once this one is taken.
            if (i + 1 < d.count() && d.entry(i + 1)[0] != 0) {
                d.entry(i + 1)[0] = 0;
                if (int rc = write_entries(d, i + 1, i + 1); rc != DOS_OK) return rc;
            }
            index = i;
            return DOS_OK;
        }
    }
    if (d.first_cluster == 0) return ERROR_ACCESS_DENIED;
    if (d.count() + cluster_bytes() / ENTRY_SIZE > 65536) return ERROR_ACCESS_DENIED;
    std::vector<std::uint16_t> fresh;
    if (int rc = allocate(1, fresh); rc != DOS_OK) return ERROR_ACCESS_DENIED;
    std::vector<std::uint8_t> zeros(cluster_bytes(), 0);
    int rc = dev_->write(cluster_position(fresh[0]), zeros.data(), zeros.size());
    if (rc == DOS_OK) {
        fat_set(d.clusters.back(), fresh[0]);
        rc = fat_flush();
    } else {
        fat_set(fresh[0], 0);  // back to what the disk holds
    }
    if (rc != DOS_OK) {
        drop_cache();
        return rc;
    }
    index = d.count();
    d.clusters.push_back(fresh[0]);
    d.blocks.push_back(cluster_position(fresh[0]));
    d.data.resize(d.data.size() + zeros.size(), 0);
    cache_store(d);
    return DOS_OK;
}

// ---------------------------------------------------------------- operations

int volume::list(const drive_path& path, std::vector<dir_item>& out) {
    out.clear();
    std::uint16_t cluster = 0;
    if (int rc = resolve_directory(path, path.size(), cluster); rc != DOS_OK) return rc;
    const directory* d = nullptr;
    if (int rc = directory_view(cluster, d); rc != DOS_OK) return rc;
    for (std::size_t i = 0; i < d->count(); ++i) {
        const std::uint8_t* e = d->entry(i);
        if (e[0] == 0) break;
        if (e[0] == DELETED || is_long_name(e)) continue;
        out.push_back(item_of(e));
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
    return DOS_OK;
}

int volume::stat(const drive_path& path, dir_item& out) {
    if (path.empty()) {
        out = dir_item();
        out.attributes = ATTR_DIRECTORY;
        return DOS_OK;
    }
    directory d;
    std::size_t i = 0;
    if (int rc = locate(path, d, i, false); rc != DOS_OK) return rc;
    out = item_of(d.entry(i));
    return DOS_OK;
}

int volume::remove_file(const drive_path& path) {
    if (path.empty()) return ERROR_ACCESS_DENIED;
    directory d;
    std::size_t i = 0;
    if (int rc = locate(path, d, i, false); rc != DOS_OK) return rc;
    std::uint8_t* e = d.entry(i);
    if (e[OFF_ATTR] & (ATTR_DIRECTORY | ATTR_READ_ONLY)) return ERROR_ACCESS_DENIED;
    if (read_only()) return ERROR_ACCESS_DENIED;
    std::vector<std::uint16_t> chain;
    if (int rc = entry_chain(e, chain); rc != DOS_OK) return rc;
    const std::size_t start = long_name_start(d, i);
    for (std::size_t j = start; j <= i; ++j) d.entry(j)[0] = DELETED;
    if (int rc = write_entries(d, start, i); rc != DOS_OK) return rc;
    for (auto c : chain) fat_set(c, 0);
    // The freed clusters reach the FAT copies with the next flush.
    return finish_change();
}

int volume::remove_directory(const drive_path& path) {
    if (path.empty()) return ERROR_ACCESS_DENIED;
    directory d;
    std::size_t i = 0;
    if (int rc = locate(path, d, i, false); rc != DOS_OK) return rc == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : rc;
    std::uint8_t* e = d.entry(i);
    if (!(e[OFF_ATTR] & ATTR_DIRECTORY)) return ERROR_PATH_NOT_FOUND;
    if (e[OFF_ATTR] & ATTR_READ_ONLY) return ERROR_ACCESS_DENIED;
    if (read_only()) return ERROR_ACCESS_DENIED;
    const std::uint16_t first = le16(e + OFF_CLUSTER);
    if (first < 2 || first > g_.cluster_count + 1) return ERROR_READ_FAULT;
    directory inner;
    if (int rc = read_directory(first, false, inner); rc != DOS_OK) return rc;
    for (std::size_t k = 0; k < inner.count(); ++k) {
        const std::uint8_t* x = inner.entry(k);
        if (x[0] == 0) break;
        if (x[0] == DELETED || is_long_name(x) || is_dot_entry(x)) continue;
        return ERROR_ACCESS_DENIED;  // not empty
    }
    std::vector<std::uint16_t> chain;
    if (int rc = chain_of(first, chain); rc != DOS_OK) return rc;
    if (auto it = dir_cache_.find(first); it != dir_cache_.end()) {
        dir_cache_bytes_ -= it->second.data.size();
        dir_cache_.erase(it);
    }
    const std::size_t start = long_name_start(d, i);
    for (std::size_t j = start; j <= i; ++j) d.entry(j)[0] = DELETED;
    if (int rc = write_entries(d, start, i); rc != DOS_OK) return rc;
    for (auto c : chain) fat_set(c, 0);
    // The freed clusters reach the FAT copies with the next flush.
    return finish_change();
}

int volume::set_attributes(const drive_path& path, unsigned attributes) {
    if (path.empty()) return ERROR_ACCESS_DENIED;
    directory d;
    std::size_t i = 0;
    if (int rc = locate(path, d, i, false); rc != DOS_OK) return rc;
    if (attributes & ~unsigned{ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE})
        return ERROR_ACCESS_DENIED;
    if (read_only()) return ERROR_ACCESS_DENIED;
    std::uint8_t* e = d.entry(i);
    e[OFF_ATTR] = static_cast<std::uint8_t>((e[OFF_ATTR] & (ATTR_DIRECTORY | ATTR_VOLUME)) | attributes);
    if (int rc = write_entries(d, i, i); rc != DOS_OK) return rc;
    return finish_change();
}

int volume::free_space(disk_free& out) {
    out.total_clusters = g_.cluster_count;
    out.free_clusters = free_count();
    out.sectors_per_cluster = g_.sectors_per_cluster;
    out.bytes_per_sector = g_.bytes_per_sector;
    return DOS_OK;
}

int volume::open(const drive_path& path, open_mode mode, file_state& f) {
    if (path.empty()) return ERROR_ACCESS_DENIED;
    directory d;
    std::size_t i = 0;
    if (int rc = locate(path, d, i, false); rc != DOS_OK) return rc;
    const std::uint8_t* e = d.entry(i);
    if (e[OFF_ATTR] & ATTR_DIRECTORY) return ERROR_ACCESS_DENIED;
    const bool writing = mode != open_mode::read;
    if (writing && ((e[OFF_ATTR] & ATTR_READ_ONLY) || read_only())) return ERROR_ACCESS_DENIED;
    f = file_state();
    f.entry_position = d.position(i);
    std::memcpy(f.entry.data(), e, ENTRY_SIZE);
    f.on_disk = f.entry;
    f.writable = writing;
    return DOS_OK;
}

int volume::create(const drive_path& path, file_state& f) {
    if (path.empty()) return ERROR_ACCESS_DENIED;
    std::uint16_t parent = 0;
    if (int rc = resolve_directory(path, path.size() - 1, parent); rc != DOS_OK) return rc;
    std::uint8_t name11[11];
    if (!make_name11(path.back(), name11, true)) return ERROR_PATH_NOT_FOUND;
    if (read_only()) return ERROR_ACCESS_DENIED;
    directory d;
    if (int rc = read_directory(parent, true, d); rc != DOS_OK) return rc;
    std::size_t i = 0;
    if (find_in(d, name11, i) == DOS_OK) {
        std::uint8_t* e = d.entry(i);
        if (e[OFF_ATTR] & (ATTR_DIRECTORY | ATTR_READ_ONLY)) return ERROR_ACCESS_DENIED;
        std::vector<std::uint16_t> chain;
        if (int rc = entry_chain(e, chain); rc != DOS_OK) return rc;
        // The entry lets go of the chain before the chain is freed.
        put16(e + OFF_CLUSTER, 0);
        put32(e + OFF_SIZE, 0);
        e[OFF_ATTR] = static_cast<std::uint8_t>(e[OFF_ATTR] | ATTR_ARCHIVE);
        stamp(e);
        if (int rc = write_entries(d, i, i); rc != DOS_OK) return rc;
        for (auto c : chain) fat_set(c, 0);
        // The freed clusters reach the FAT copies with the next flush.
    } else {
        if (int rc = free_slot(d, i); rc != DOS_OK) return rc;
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
    return finish_change();
}

int volume::rename(const drive_path& from, const drive_path& to) {
    if (from.empty() || to.empty()) return ERROR_ACCESS_DENIED;
    std::uint16_t from_parent = 0, to_parent = 0;
    if (int rc = resolve_directory(from, from.size() - 1, from_parent); rc != DOS_OK) return rc;
    if (int rc = resolve_directory(to, to.size() - 1, to_parent); rc != DOS_OK) return rc;
    std::uint8_t from11[11], to11[11];
    if (!make_name11(from.back(), from11, false)) return ERROR_FILE_NOT_FOUND;
    directory src;
    if (int rc = read_directory(from_parent, true, src); rc != DOS_OK) return rc;
    std::size_t si = 0;
    if (int rc = find_in(src, from11, si); rc != DOS_OK) return rc;
    if (!make_name11(to.back(), to11, true)) return ERROR_PATH_NOT_FOUND;
    if (read_only()) return ERROR_ACCESS_DENIED;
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
    if (find_in(dst, to11, ti) == DOS_OK) {
        if (same_dir && ti == si) {
            // The same entry, perhaps in other letter case: the stored name
            // is kept as it is.
            return DOS_OK;
        }
        std::uint8_t* t = dst.entry(ti);
        if (moving_directory || (t[OFF_ATTR] & (ATTR_DIRECTORY | ATTR_READ_ONLY))) return ERROR_ACCESS_DENIED;
        std::vector<std::uint16_t> old_chain;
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
        for (auto c : old_chain) fat_set(c, 0);
        if (int rc = fat_flush(); rc != DOS_OK) return rc;
        return sync();
    }

    if (same_dir) {
        // In place: the long-name parts (which would no longer match) and the
        // short name change in one write where they lie together.
        for (std::size_t j = src_start; j < si; ++j) src.entry(j)[0] = DELETED;
        std::memcpy(src.entry(si), to11, 11);
        src.entry(si)[OFF_CASE] = 0;
        if (int rc = write_entries(src, src_start, si); rc != DOS_OK) return rc;
        return finish_change();
    }
    // To another directory: the old entry is removed before the new one is
    // written, so a crash leaves at worst lost clusters, never a cross-link.
    std::size_t slot = 0;
    if (int rc = free_slot(dst, slot); rc != DOS_OK) return rc;
    entry_bytes moved{};
    std::memcpy(moved.data(), src.entry(si), ENTRY_SIZE);
    for (std::size_t j = src_start; j <= si; ++j) src.entry(j)[0] = DELETED;
    if (int rc = write_entries(src, src_start, si); rc != DOS_OK) return rc;
    std::memcpy(moved.data(), to11, 11);
    moved[OFF_CASE] = 0;
    std::memcpy(dst.entry(slot), moved.data(), ENTRY_SIZE);
    if (int rc = write_entries(dst, slot, slot); rc != DOS_OK) return rc;
    return finish_change();
}

// ---------------------------------------------------------------- file data

int volume::file_chain(file_state& f) {
    if (f.chain_generation == fat_generation_) return DOS_OK;
    if (int rc = chain_of(le16(f.entry.data() + OFF_CLUSTER), f.chain); rc != DOS_OK) return rc;
    f.chain_generation = fat_generation_;
    return DOS_OK;
}

// Reads or writes size bytes at offset of the file's clusters, one device
// access per run of consecutive clusters.
int volume::data_io(const file_state& f, std::uint64_t offset, void* buffer, std::size_t size, bool writing) {
    const std::uint32_t cb = cluster_bytes();
    auto* p = static_cast<std::uint8_t*>(buffer);
    while (size > 0) {
        std::size_t k = static_cast<std::size_t>(offset / cb);
        const std::uint32_t within = static_cast<std::uint32_t>(offset % cb);
        if (k >= f.chain.size()) return writing ? ERROR_WRITE_FAULT : ERROR_READ_FAULT;
        const std::uint16_t start = f.chain[k];
        std::size_t len = std::min<std::size_t>(size, cb - within);
        while (len < size && k + 1 < f.chain.size() && f.chain[k + 1] == f.chain[k] + 1) {
            ++k;
            len += std::min<std::size_t>(size - len, cb);
        }
        const std::uint64_t at = cluster_position(start) + within;
        if (writing) drop_cache();  // file data never lies in a directory, unless the volume is damaged
        const int rc = writing ? dev_->write(at, p, len) : dev_->read(at, p, len);
        if (rc != DOS_OK) return rc;
        p += len;
        offset += len;
        size -= len;
    }
    return DOS_OK;
}

int volume::file_size(const file_state& f, std::uint64_t& out) const {
    out = le32(f.entry.data() + OFF_SIZE);
    return DOS_OK;
}

int volume::file_read(file_state& f, void* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    const std::uint64_t length = le32(f.entry.data() + OFF_SIZE);
    if (f.position >= length || size == 0) return DOS_OK;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, length - f.position));
    if (int rc = file_chain(f); rc != DOS_OK) return rc;
    if (int rc = data_io(f, f.position, buffer, n, false); rc != DOS_OK) return rc;
    f.position += n;
    got = n;
    return DOS_OK;
}

int volume::update_entry(file_state& f) {
    f.entry[OFF_ATTR] = static_cast<std::uint8_t>(f.entry[OFF_ATTR] | ATTR_ARCHIVE);
    stamp(f.entry.data());
    if (f.entry == f.on_disk) return DOS_OK;  // same size, clusters and time
    drop_cache();  // the entry lies in some directory read earlier
    if (int rc = dev_->write(f.entry_position, f.entry.data(), ENTRY_SIZE); rc != DOS_OK) return rc;
    f.on_disk = f.entry;
    return DOS_OK;
}

int volume::file_write(file_state& f, const void* buffer, std::size_t size) {
    if (!f.writable) return ERROR_ACCESS_DENIED;
    if (size == 0) return DOS_OK;
    const std::uint64_t length = le32(f.entry.data() + OFF_SIZE);
    const std::uint64_t end = f.position + size;
    if (end > 0xFFFFFFFFu) return ERROR_WRITE_FAULT;
    if (int rc = file_chain(f); rc != DOS_OK) return rc;
    const std::uint32_t cb = cluster_bytes();
    const std::uint64_t new_length = std::max(length, end);
    const auto needed = static_cast<std::uint32_t>((new_length + cb - 1) / cb);
    // New clusters are taken in memory first and filled; then every FAT
    // copy is written, and right after it the entry that covers them. A
    // crash before the FAT write leaves only data in free clusters.
    std::vector<std::uint16_t> fresh;
    const std::size_t old_count = f.chain.size();
    if (needed > old_count) {
        if (int rc = allocate(needed - static_cast<std::uint32_t>(old_count), fresh); rc != DOS_OK) return rc;
        if (old_count > 0) fat_set(f.chain.back(), fresh[0]);
        f.chain.insert(f.chain.end(), fresh.begin(), fresh.end());
        f.chain_generation = fat_generation_;
    }
    const auto undo = [&](int rc) {
        if (!fresh.empty()) {
            for (auto c : fresh) fat_set(c, 0);
            f.chain.resize(old_count);
            if (old_count > 0) fat_set(f.chain.back(), end_of_chain());
            f.chain_generation = fat_generation_;
        }
        return rc;
    };
    if (f.position > length) {
        // A write past the end fills the gap with zeros.
        std::vector<std::uint8_t> zeros(static_cast<std::size_t>(std::min<std::uint64_t>(f.position - length, 65536)), 0);
        for (std::uint64_t at = length; at < f.position;) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), f.position - at));
            if (int rc = data_io(f, at, zeros.data(), n, true); rc != DOS_OK) return undo(rc);
            at += n;
        }
    }
    if (int rc = data_io(f, f.position, const_cast<void*>(buffer), size, true); rc != DOS_OK) return undo(rc);
    if (!fresh.empty()) {
        if (int rc = fat_flush(); rc != DOS_OK) return rc;
        if (old_count == 0) put16(f.entry.data() + OFF_CLUSTER, fresh[0]);
    }
    put32(f.entry.data() + OFF_SIZE, static_cast<std::uint32_t>(new_length));
    f.position = end;
    if (int rc = update_entry(f); rc != DOS_OK) return rc;
    return finish_change();
}

int volume::file_truncate(file_state& f) {
    if (!f.writable) return ERROR_ACCESS_DENIED;
    const std::uint64_t length = le32(f.entry.data() + OFF_SIZE);
    if (f.position == length) return DOS_OK;
    if (f.position > length) {
        // Cutting beyond the end extends the file, as a write of nothing
        // there does on DOS: with zeros.
        const std::uint64_t target = f.position;
        f.position = length;
        std::vector<std::uint8_t> zeros(static_cast<std::size_t>(std::min<std::uint64_t>(target - length, 65536)), 0);
        while (f.position < target) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(zeros.size(), target - f.position));
            if (int rc = file_write(f, zeros.data(), n); rc != DOS_OK) return rc;
        }
        return DOS_OK;
    }
    if (int rc = file_chain(f); rc != DOS_OK) return rc;
    const std::uint32_t cb = cluster_bytes();
    const auto keep = static_cast<std::size_t>((f.position + cb - 1) / cb);
    put32(f.entry.data() + OFF_SIZE, static_cast<std::uint32_t>(f.position));
    if (keep == 0) put16(f.entry.data() + OFF_CLUSTER, 0);
    if (int rc = update_entry(f); rc != DOS_OK) return rc;
    if (keep < f.chain.size()) {
        if (keep > 0) fat_set(f.chain[keep - 1], end_of_chain());
        for (std::size_t k = keep; k < f.chain.size(); ++k) fat_set(f.chain[k], 0);
        // The freed clusters reach the FAT copies with the next flush.
        f.chain.resize(keep);
        f.chain_generation = fat_generation_;
    }
    return finish_change();
}

int volume::sync() {
    last_sync_ = std::chrono::steady_clock::now();
    const int rc = fat_flush();
    const int synced = dev_->sync();
    return rc != DOS_OK ? rc : synced;
}

// Directory entries, file data and allocations are written through (pwrite)
// before an operation returns, so a killed program leaves what the order of
// the writes allows. Two things wait for the next sync: clusters freed by a
// delete or a cut, whose entries no longer point at them (a crash before the
// sync leaves them as lost clusters), and the device flush itself, which
// would otherwise cost a disk flush and two FAT writes per deleted file. A
// sync comes at most a second after a change, at every file flush and close,
// at each step of a replacing rename, before any logical sector read or
// write, and when the volume is released.
int volume::finish_change() {
    if (std::chrono::steady_clock::now() - last_sync_ >= std::chrono::seconds(1)) return sync();
    return DOS_OK;
}

volume::~volume() { sync(); }

// ---------------------------------------------------------------- sectors

int volume::read_sectors(std::uint32_t first, std::uint32_t count, void* buffer) {
    if (std::uint64_t{first} + count > g_.total_sectors) return ERROR_SECTOR_NOT_FOUND;
    if (count == 0) return DOS_OK;
    // Sectors show what the file system knows: pending FAT changes first.
    if (int rc = fat_flush(); rc != DOS_OK) return rc;
    return dev_->read(sector_position(first), buffer, std::size_t{count} * g_.bytes_per_sector);
}

int volume::write_sectors(std::uint32_t first, std::uint32_t count, const void* buffer) {
    if (read_only()) return ERROR_ACCESS_DENIED;
    if (std::uint64_t{first} + count > g_.total_sectors) return ERROR_SECTOR_NOT_FOUND;
    if (count == 0) return DOS_OK;
    // Pending FAT changes go first, so the sector write has the last word;
    // directories are read afresh after it.
    if (int rc = fat_flush(); rc != DOS_OK) return rc;
    drop_cache();
    const std::size_t bps = g_.bytes_per_sector;
    if (int rc = dev_->write(sector_position(first), buffer, std::size_t{count} * bps); rc != DOS_OK) return rc;
    // Keep the memory copy of the first FAT what the disk now holds.
    const std::uint64_t lo = std::max<std::uint64_t>(first, g_.reserved_sectors);
    const std::uint64_t hi = std::min<std::uint64_t>(std::uint64_t{first} + count,
                                                     std::uint64_t{g_.reserved_sectors} + fat_loaded_sectors_);
    if (lo < hi) {
        const auto* src = static_cast<const std::uint8_t*>(buffer) + (lo - first) * bps;
        std::memcpy(&fat_[(lo - g_.reserved_sectors) * bps], src, (hi - lo) * bps);
        ++fat_generation_;
    }
    // A logical sector write is on the device before it returns: the secure
    // overwrite relies on each pass being there before the next one.
    return sync();
}

}  // namespace dos::fat
