// Fixed and dynamic VHD containers as sector devices.
//
// A dynamic disk grows crash-safely: a write to an unallocated block puts the
// new block where the footer was (or past the end of the file), writes its
// bitmap and data and flushes them, then writes the footer after the new
// block and flushes it, and only then the block table entry. A kill or power
// cut between these steps leaves at worst a block no entry points at (space
// lost, nothing read wrong): the footer's copy at byte 0 still describes the
// disk when the one at the end was overwritten. The file system above gets
// the same barriers it gets on a raw image, since a flush of the disk is a
// flush (fdatasync) of the file, which holds every write made before it.
#include "dos/disk/vhd_container.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dos/base/bytes.h"
#include "dos/base/codes.h"
#include "dos/base/shown_text.h"
#include "dos/base/utf8.h"

namespace dos::disk::vhd {

namespace {

constexpr std::size_t FOOTER_CHECKSUM_AT = 0x40;
constexpr std::size_t HEADER_CHECKSUM_AT = 0x24;

std::uint64_t round_up(std::uint64_t v, std::uint64_t unit) { return (v + unit - 1) / unit * unit; }

// Appends code point c as UTF-8 (what the terminal is shown of it is the
// message's business, see open_dynamic); a NUL becomes '_'.
void append_name_character(std::string& out, std::uint32_t c) {
    if (c == 0) {
        out += '_';
    } else {
        append_utf8(out, c);
    }
}

// The disk of a fixed VHD: the bytes of the file before its footer.
class fixed_disk final : public sector_device {
public:
    fixed_disk(std::unique_ptr<sector_device> file, std::uint64_t size)
        : sector_device(size, file->read_only()), file_(std::move(file)) {}

protected:
    error read_at(std::uint64_t at, void* buffer, std::size_t size) override { return file_->read(at, buffer, size); }
    error write_at(std::uint64_t at, const void* buffer, std::size_t size) override {
        return file_->write(at, buffer, size);
    }
    error flush_device() override { return file_->sync(); }
    error lock_device(bool exclusive) override { return file_->lock(exclusive); }

private:
    std::unique_ptr<sector_device> file_;
};

// Where a dynamic disk's parts lie in its file, as checked at open.
struct dynamic_layout {
    std::uint64_t disk_size = 0;
    std::uint64_t table_offset = 0;
    std::uint32_t block_bytes = 0;
    std::uint32_t bitmap_bytes = 0;
    std::uint64_t next_block = 0;  // where the next allocated block goes
    std::vector<std::uint32_t> table;  // one entry per block of the disk
    std::uint8_t footer[FOOTER_BYTES] = {};  // written after each new block
};

// The disk of a dynamic VHD.
class dynamic_disk final : public sector_device {
public:
    dynamic_disk(std::unique_ptr<sector_device> file, dynamic_layout layout)
        : sector_device(layout.disk_size, file->read_only()), file_(std::move(file)), l_(std::move(layout)) {}

protected:
    error read_at(std::uint64_t at, void* buffer, std::size_t size) override;
    error write_at(std::uint64_t at, const void* buffer, std::size_t size) override;
    error flush_device() override { return file_->sync(); }
    error lock_device(bool exclusive) override { return file_->lock(exclusive); }

private:
    struct bitmap {
        std::vector<std::uint8_t> bits;
        bool full = false;  // every sector's bit set: the block reads as stored
    };

    std::uint64_t data_at(std::uint64_t block) const {
        return std::uint64_t{l_.table[block]} * SECTOR + l_.bitmap_bytes;
    }
    bool bit(const bitmap& b, std::uint64_t sector) const {
        return (b.bits[sector >> 3] & (0x80u >> (sector & 7))) != 0;
    }
    error load_bitmap(std::uint64_t block, bitmap*& out);
    error write_sectors_at(std::uint64_t at, const std::uint8_t* data, std::size_t size);
    error write_in_block(std::uint64_t block, std::uint64_t in, const std::uint8_t* data, std::size_t size);
    error allocate(std::uint64_t block, std::uint64_t in, const std::uint8_t* data, std::size_t size);

    std::unique_ptr<sector_device> file_;
    dynamic_layout l_;
    std::unordered_map<std::uint64_t, bitmap> bitmaps_;  // of the blocks used so far
};

error dynamic_disk::load_bitmap(std::uint64_t block, bitmap*& out) {
    if (auto it = bitmaps_.find(block); it != bitmaps_.end()) {
        out = &it->second;
        return error::none;
    }
    bitmap b;
    b.bits.resize(l_.bitmap_bytes);
    if (const error rc = file_->read(std::uint64_t{l_.table[block]} * SECTOR, b.bits.data(), b.bits.size()); rc != error::none)
        return rc;
    const std::uint64_t sectors = l_.block_bytes / SECTOR;
    b.full = true;
    for (std::uint64_t s = 0; s < sectors && b.full; ++s) b.full = bit(b, s);
    out = &bitmaps_.emplace(block, std::move(b)).first->second;
    return error::none;
}

error dynamic_disk::read_at(std::uint64_t at, void* buffer, std::size_t size) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (size > 0) {
        const std::uint64_t block = at / l_.block_bytes;
        const std::uint64_t in = at % l_.block_bytes;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, l_.block_bytes - in));
        if (l_.table[block] == UNALLOCATED) {
            std::memset(out, 0, n);
        } else {
            bitmap* b = nullptr;
            if (const error rc = load_bitmap(block, b); rc != error::none) return rc;
            if (b->full) {
                if (const error rc = file_->read(data_at(block) + in, out, n); rc != error::none) return rc;
            } else {
                // Runs of sectors that are all stored or all zero.
                const std::uint64_t end = in + n;
                for (std::uint64_t pos = in; pos < end;) {
                    const bool stored = bit(*b, pos / SECTOR);
                    std::uint64_t run_end = (pos / SECTOR + 1) * SECTOR;
                    while (run_end < end && bit(*b, run_end / SECTOR) == stored) run_end += SECTOR;
                    run_end = std::min(run_end, end);
                    const auto len = static_cast<std::size_t>(run_end - pos);
                    if (stored) {
                        if (const error rc = file_->read(data_at(block) + pos, out + (pos - in), len); rc != error::none)
                            return rc;
                    } else {
                        std::memset(out + (pos - in), 0, len);
                    }
                    pos = run_end;
                }
            }
        }
        out += n;
        at += n;
        size -= n;
    }
    return error::none;
}

error dynamic_disk::write_at(std::uint64_t at, const void* buffer, std::size_t size) {
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    if (at % SECTOR == 0 && size % SECTOR == 0) return write_sectors_at(at, in, size);
    // A part of a sector: the whole sectors are read (zeros where nothing is
    // stored), changed and written, so the bitmap never marks bytes nobody wrote.
    const std::uint64_t first = at / SECTOR * SECTOR;
    const std::uint64_t end = round_up(at + size, SECTOR);
    std::vector<std::uint8_t> whole(static_cast<std::size_t>(end - first));
    if (const error rc = read_at(first, whole.data(), whole.size()); rc != error::none)
        return rc == error::read_fault ? error::write_fault : rc;
    std::memcpy(whole.data() + (at - first), in, size);
    return write_sectors_at(first, whole.data(), whole.size());
}

error dynamic_disk::write_sectors_at(std::uint64_t at, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const std::uint64_t block = at / l_.block_bytes;
        const std::uint64_t in = at % l_.block_bytes;
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, l_.block_bytes - in));
        const error rc = l_.table[block] == UNALLOCATED ? allocate(block, in, data, n) : write_in_block(block, in, data, n);
        if (rc != error::none) return rc;
        data += n;
        at += n;
        size -= n;
    }
    return error::none;
}

// In place; a sector whose bitmap bit was clear gets it set, after its data.
error dynamic_disk::write_in_block(std::uint64_t block, std::uint64_t in, const std::uint8_t* data, std::size_t size) {
    bitmap* b = nullptr;
    if (const error rc = load_bitmap(block, b); rc != error::none) return rc == error::read_fault ? error::write_fault : rc;
    if (const error rc = file_->write(data_at(block) + in, data, size); rc != error::none) return rc;
    if (b->full) return error::none;
    std::uint64_t lo = UINT64_MAX, hi = 0;  // bitmap bytes changed
    for (std::uint64_t s = in / SECTOR; s < (in + size) / SECTOR; ++s) {
        if (bit(*b, s)) continue;
        b->bits[s >> 3] = static_cast<std::uint8_t>(b->bits[s >> 3] | (0x80u >> (s & 7)));
        lo = std::min(lo, s >> 3);
        hi = std::max(hi, (s >> 3) + 1);
    }
    if (lo == UINT64_MAX) return error::none;
    lo = lo / SECTOR * SECTOR;
    hi = std::min<std::uint64_t>(round_up(hi, SECTOR), l_.bitmap_bytes);
    return file_->write(std::uint64_t{l_.table[block]} * SECTOR + lo, b->bits.data() + lo, static_cast<std::size_t>(hi - lo));
}

// A new block at the end: bitmap and data, flushed; the footer after it,
// flushed; then the table entry that makes it part of the disk. The block
// starts where the footer was, or past the end of the file, so its data
// area beyond what is written here is past the old end and reads as zeros:
// its bitmap marks every sector as stored.
error dynamic_disk::allocate(std::uint64_t block, std::uint64_t in, const std::uint8_t* data, std::size_t size) {
    const std::uint64_t at = l_.next_block;
    const std::uint64_t span = std::uint64_t{l_.bitmap_bytes} + l_.block_bytes;
    if (at / SECTOR >= UNALLOCATED) return error::write_fault;  // beyond what a table entry can address
    bitmap b;
    b.bits.assign(l_.bitmap_bytes, 0);
    const std::uint64_t sectors = l_.block_bytes / SECTOR;
    for (std::uint64_t s = 0; s < sectors; ++s) b.bits[s >> 3] = static_cast<std::uint8_t>(b.bits[s >> 3] | (0x80u >> (s & 7)));
    b.full = true;
    if (error rc = file_->write_extending(at, b.bits.data(), b.bits.size()); rc != error::none) return rc;
    if (error rc = file_->write_extending(at + l_.bitmap_bytes + in, data, size); rc != error::none) return rc;
    if (error rc = file_->sync(); rc != error::none) return rc;
    if (error rc = file_->write_extending(at + span, l_.footer, FOOTER_BYTES); rc != error::none) return rc;
    if (error rc = file_->sync(); rc != error::none) return rc;
    std::uint8_t entry[4];
    put_be32(entry, static_cast<std::uint32_t>(at / SECTOR));
    if (error rc = file_->write(l_.table_offset + block * 4, entry, sizeof entry); rc != error::none) return rc;
    l_.table[block] = static_cast<std::uint32_t>(at / SECTOR);
    l_.next_block = at + span;
    bitmaps_[block] = std::move(b);
    return error::none;
}

bool overlaps(std::uint64_t a, std::uint64_t a_len, std::uint64_t b, std::uint64_t b_len) {
    return a < b + b_len && b < a + a_len;
}

// Checks the dynamic header and block table of a dynamic disk whose footer
// is f (its bytes footer_bytes); limit is where its blocks must end (the
// footer at the end, or the end of the file when that footer is gone).
std::unique_ptr<sector_device> open_dynamic(std::unique_ptr<sector_device> file, const footer& f,
                                            const std::uint8_t* footer_bytes, std::uint64_t limit, std::string& why) {
    if (f.data_offset > limit || limit - f.data_offset < HEADER_BYTES) {
        why = "its VHD dynamic header lies outside the file";
        return nullptr;
    }
    std::uint8_t hb[HEADER_BYTES];
    if (file->read(f.data_offset, hb, sizeof hb) != error::none) {
        why = "cannot read its VHD dynamic header";
        return nullptr;
    }
    if (!has_header_cookie(hb)) {
        why = "no VHD dynamic header where its footer places it";
        return nullptr;
    }
    if (!dynamic_header_intact(hb)) {
        why = "its VHD dynamic header fails its checksum";
        return nullptr;
    }
    const dynamic_header h = decode_dynamic_header(hb);
    if (f.type == static_cast<std::uint32_t>(disk_type::differencing)) {
        // The name is text from the file: shown as any name is.
        why = "a differencing VHD, whose disk is completed by its parent image \"" +
              shown(h.parent_name, text_source::host) + "\": qemu-img convert -O raw makes a raw image of the two";
        return nullptr;
    }
    const std::uint32_t block = h.block_size;
    if (block < SECTOR || block > MAX_BLOCK_BYTES || (block & (block - 1)) != 0) {
        why = "its VHD block size (" + std::to_string(block) + " bytes) is not supported";
        return nullptr;
    }
    if (f.current_size == 0 || f.current_size % SECTOR != 0 || f.current_size > MAX_DYNAMIC_DISK) {
        why = "its VHD disk size (" + std::to_string(f.current_size) + " bytes) is not supported";
        return nullptr;
    }
    const std::uint64_t entries = (f.current_size + block - 1) / block;
    if (entries > h.max_table_entries) {
        why = "its VHD block table has fewer entries than its disk has blocks";
        return nullptr;
    }
    if (entries > MAX_TABLE_ENTRIES) {
        why = "its VHD block table is too large (" + std::to_string(entries) + " entries)";
        return nullptr;
    }
    const std::uint64_t table_bytes = entries * 4;
    if (h.table_offset > limit || limit - h.table_offset < table_bytes) {
        why = "its VHD block table lies outside the file";
        return nullptr;
    }
    // The table is written when a block is added: it may share no byte with
    // the footer's copy at the start or the dynamic header (the footer at
    // the end lies past the limit above, the blocks are checked below).
    if (overlaps(h.table_offset, table_bytes, 0, FOOTER_BYTES)) {
        why = "its VHD block table overlaps the copy of its footer at the start";
        return nullptr;
    }
    if (overlaps(h.table_offset, table_bytes, f.data_offset, HEADER_BYTES)) {
        why = "its VHD block table overlaps its dynamic header";
        return nullptr;
    }
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(table_bytes));
    if (file->read(h.table_offset, raw.data(), raw.size()) != error::none) {
        why = "cannot read its VHD block table";
        return nullptr;
    }
    dynamic_layout l;
    l.disk_size = f.current_size;
    l.table_offset = h.table_offset;
    l.block_bytes = block;
    l.bitmap_bytes = static_cast<std::uint32_t>(round_up((block / SECTOR + 7) / 8, SECTOR));
    std::memcpy(l.footer, footer_bytes, FOOTER_BYTES);
    const std::uint64_t span = std::uint64_t{l.bitmap_bytes} + block;
    l.table.resize(static_cast<std::size_t>(entries));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> used;  // (start, block number)
    for (std::uint64_t i = 0; i < entries; ++i) {
        const std::uint32_t e = be32(raw.data() + i * 4);
        l.table[i] = e;
        if (e == UNALLOCATED) continue;
        const std::uint64_t start = std::uint64_t{e} * SECTOR;
        if (start > limit || limit - start < span) {
            why = "its VHD block table points outside the file (block " + std::to_string(i) + ")";
            return nullptr;
        }
        if (overlaps(start, span, 0, FOOTER_BYTES) || overlaps(start, span, f.data_offset, HEADER_BYTES) ||
            overlaps(start, span, h.table_offset, table_bytes)) {
            why = "its VHD block table points into the VHD's own headers (block " + std::to_string(i) + ")";
            return nullptr;
        }
        used.emplace_back(start, i);
    }
    std::sort(used.begin(), used.end());
    for (std::size_t k = 1; k < used.size(); ++k) {
        if (used[k].first < used[k - 1].first + span) {
            const auto [a, b] = std::minmax(used[k - 1].second, used[k].second);
            why = "two entries of its VHD block table point at one block (blocks " + std::to_string(a) + " and " +
                  std::to_string(b) + ")";
            return nullptr;
        }
    }
    l.next_block = round_up(limit, SECTOR);
    return std::make_unique<dynamic_disk>(std::move(file), std::move(l));
}

}  // namespace

bool has_footer_cookie(const std::uint8_t* bytes) { return std::memcmp(bytes, "conectix", 8) == 0; }
bool has_header_cookie(const std::uint8_t* bytes) { return std::memcmp(bytes, "cxsparse", 8) == 0; }

std::uint32_t checksum(const std::uint8_t* bytes, std::size_t size, std::size_t checksum_at) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < size; ++i)
        if (i < checksum_at || i >= checksum_at + 4) sum += bytes[i];
    return ~sum;
}

footer decode_footer(const std::uint8_t* bytes) {
    footer f;
    f.data_offset = be64(bytes + 0x10);
    f.current_size = be64(bytes + 0x30);
    f.type = be32(bytes + 0x3C);
    f.checksum = be32(bytes + FOOTER_CHECKSUM_AT);
    std::memcpy(f.unique_id, bytes + 0x44, sizeof f.unique_id);
    return f;
}

bool footer_intact(const std::uint8_t* bytes) {
    return has_footer_cookie(bytes) &&
           checksum(bytes, FOOTER_BYTES, FOOTER_CHECKSUM_AT) == be32(bytes + FOOTER_CHECKSUM_AT);
}

dynamic_header decode_dynamic_header(const std::uint8_t* bytes) {
    dynamic_header h;
    h.table_offset = be64(bytes + 0x10);
    h.max_table_entries = be32(bytes + 0x1C);
    h.block_size = be32(bytes + 0x20);
    h.checksum = be32(bytes + HEADER_CHECKSUM_AT);
    for (std::size_t i = 0; i + 1 < 512; i += 2) {
        std::uint32_t c = (std::uint32_t{bytes[0x40 + i]} << 8) | bytes[0x41 + i];
        if (c == 0) break;
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < 512) {
            const std::uint32_t low = (std::uint32_t{bytes[0x42 + i]} << 8) | bytes[0x43 + i];
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (c >= 0xD800 && c < 0xE000) c = '_';  // an unpaired half
        append_name_character(h.parent_name, c);
    }
    return h;
}

bool dynamic_header_intact(const std::uint8_t* bytes) {
    return checksum(bytes, HEADER_BYTES, HEADER_CHECKSUM_AT) == be32(bytes + HEADER_CHECKSUM_AT);
}

std::unique_ptr<sector_device> open(std::unique_ptr<sector_device> file, const std::uint8_t* head,
                                    const std::uint8_t* tail, std::string& why) {
    const std::uint64_t file_size = file->host_size();
    const bool has_copy = file_size >= 2 * FOOTER_BYTES;  // a head distinct from the tail
    bool tail_ok = footer_intact(tail);
    const bool head_ok = has_copy && footer_intact(head);
    if (tail_ok && head_ok) {
        // A dynamic disk's footer is the same at both ends; a last sector
        // that checks but belongs to another disk is data a cut-off
        // allocation left there, not this disk's footer.
        const footer t = decode_footer(tail);
        const footer h = decode_footer(head);
        if (h.type != static_cast<std::uint32_t>(disk_type::fixed) &&
            std::memcmp(t.unique_id, h.unique_id, sizeof t.unique_id) != 0)
            tail_ok = false;
    }
    if (!tail_ok && !head_ok) {
        why = "its VHD footer fails its checksum";
        if (has_copy && has_footer_cookie(head) && has_footer_cookie(tail)) why += ", and so does its copy at the start";
        return nullptr;
    }
    const std::uint8_t* chosen = tail_ok ? tail : head;
    const footer f = decode_footer(chosen);
    switch (f.type) {
        case static_cast<std::uint32_t>(disk_type::fixed):
            if (!tail_ok) {
                why = "its VHD footer fails its checksum";
                return nullptr;
            }
            return std::make_unique<fixed_disk>(std::move(file), file_size - FOOTER_BYTES);
        case static_cast<std::uint32_t>(disk_type::dynamic):
        case static_cast<std::uint32_t>(disk_type::differencing):
            return open_dynamic(std::move(file), f, chosen, tail_ok ? file_size - FOOTER_BYTES : file_size, why);
        default:
            why = "a VHD of unknown disk type " + std::to_string(f.type);
            return nullptr;
    }
}

}  // namespace dos::disk::vhd
