// The files a program writes of its own, reached by their paths: opening,
// creating and renaming them.
#include "dos/fat/volume.h"

#include <algorithm>
#include <cstring>

#include "dos/base/codes.h"

namespace dos::fat {

error volume::open(const drive_path& path, open_mode mode, file_state& f) {
    if (path.empty()) return error::access_denied;
    if (error rc = take_lock(access::read); rc != error::none) return rc;
    directory* d = nullptr;
    std::size_t i = 0;
    if (error rc = locate(path, d, i, false); rc != error::none) return rc;
    const std::uint8_t* e = d->entry(i);
    if (e[OFF_ATTR] & ATTR_DIRECTORY) return error::access_denied;
    const bool writing = mode != open_mode::read;
    if (writing && ((e[OFF_ATTR] & ATTR_READ_ONLY) || read_only())) return error::access_denied;
    if (writing && !dev_->locked(true)) {
        // Locking for the change reads the volume again: look the file up anew.
        if (error rc = take_lock(access::change); rc != error::none) return rc;
        return open(path, mode, f);
    }
    f = file_state();
    f.entry_position = d->position(i);
    std::memcpy(f.entry.data(), e, ENTRY_SIZE);
    f.on_disk = f.entry;
    f.writable = writing;
    return error::none;
}

error volume::create(const drive_path& path, file_state& f) {
    if (path.empty()) return error::access_denied;
    if (error rc = take_lock(access::change); rc != error::none) return rc;
    std::uint32_t parent = 0;
    if (error rc = resolve_directory(path, path.size() - 1, parent); rc != error::none) return rc;
    std::uint8_t name11[11];
    if (!make_name11(path.back(), name11, true)) return error::path_not_found;
    if (read_only()) return error::access_denied;
    if (batch_->failure() != error::none) return batch_->failure();
    directory* kept = nullptr;
    if (error rc = directory_at(parent, true, kept); rc != error::none) return rc;
    // A copy: releasing a chain writes back in between, and the kept one may go.
    directory d = *kept;
    std::size_t i = 0;
    if (find_entry(d, name11, i)) {
        std::uint8_t* e = d.entry(i);
        if (e[OFF_ATTR] & (ATTR_DIRECTORY | ATTR_READ_ONLY)) return error::access_denied;
        // The file's chain is let go step by step (a leftover working file
        // of a run that was cut off is what the next run replaces: its space
        // must come back whatever happens).
        if (error rc = release_entry(d, i, release_end::emptied); rc != error::none) return rc;
    } else {
        if (!namesake_slot(d, name11, i)) {
            if (error rc = free_slot(d, i); rc != error::none) return rc;
        } else if (d.entry(i)[0] == 0) {
            if (error rc = take_end_mark(d, i); rc != error::none) return rc;
        }
        if (error rc = batch_->begin(change_kind::neutral); rc != error::none) return rc;
        std::uint8_t* e = d.entry(i);
        std::memset(e, 0, ENTRY_SIZE);
        std::memcpy(e, name11, 11);
        e[OFF_ATTR] = ATTR_ARCHIVE;
        stamp(e);
        if (error rc = write_entries(d, i, i); rc != error::none) return rc;
    }
    f = file_state();
    f.entry_position = d.position(i);
    std::memcpy(f.entry.data(), d.entry(i), ENTRY_SIZE);
    f.on_disk = f.entry;
    f.writable = true;
    return batch_->finish();
}

error volume::rename(const drive_path& from, const drive_path& to) {
    if (from.empty() || to.empty()) return error::access_denied;
    if (error rc = take_lock(access::change); rc != error::none) return rc;
    std::uint32_t from_parent = 0, to_parent = 0;
    if (error rc = resolve_directory(from, from.size() - 1, from_parent); rc != error::none) return rc;
    if (error rc = resolve_directory(to, to.size() - 1, to_parent); rc != error::none) return rc;
    std::uint8_t from11[11], to11[11];
    if (!make_name11(from.back(), from11, false)) return error::file_not_found;
    directory src;
    if (error rc = read_directory(from_parent, true, src); rc != error::none) return rc;
    std::size_t si = 0;
    if (!find_entry(src, from11, si)) return error::file_not_found;
    if (!make_name11(to.back(), to11, true)) return error::path_not_found;
    if (read_only()) return error::access_denied;
    // Each step of a rename is written back before the next (see change_batch::commit).
    if (error rc = batch_->commit(); rc != error::none) return rc;
    const bool same_dir = from_parent == to_parent;
    directory other;
    if (!same_dir) {
        if (error rc = read_directory(to_parent, true, other); rc != error::none) return rc;
    }
    directory& dst = same_dir ? src : other;
    const bool moving_directory = (src.entry(si)[OFF_ATTR] & ATTR_DIRECTORY) != 0;
    if (moving_directory && !same_dir) return error::access_denied;
    const std::size_t src_start = long_name_start(src, si);

    std::size_t ti = 0;
    if (find_entry(dst, to11, ti)) {
        if (same_dir && ti == si) {
            // The same entry, perhaps in other letter case: the stored name
            // is kept as it is.
            return error::none;
        }
        std::uint8_t* t = dst.entry(ti);
        if (moving_directory || (t[OFF_ATTR] & (ATTR_DIRECTORY | ATTR_READ_ONLY))) return error::access_denied;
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
            if (error rc = write_entries(src, std::min(si, ti), std::max(si, ti)); rc != error::none) return rc;
            if (error rc = sync(); rc != error::none) return rc;
            // 2. The source, now holding the old chain, goes step by step.
            return release_entry(src, si, release_end::deleted);
        }
        // Entries that lie apart take writes of their own; a cut between
        // them leaves the source's chain lost.
        std::vector<std::uint32_t> old_chain;
        if (error rc = entry_chain(t, old_chain); rc != error::none) return rc;
        entry_bytes moved{};
        std::memcpy(moved.data(), src.entry(si), ENTRY_SIZE);
        // 1. The source entry goes: a crash now leaves the old target whole.
        for (std::size_t j = src_start; j <= si; ++j) src.entry(j)[0] = DELETED;
        if (error rc = write_entries(src, src_start, si); rc != error::none) return rc;
        if (error rc = sync(); rc != error::none) return rc;
        // 2. The target entry takes the source's data in one write, keeping
        //    its own name (and so its long name stays valid).
        std::memcpy(moved.data(), t, 11);
        moved[OFF_CASE] = t[OFF_CASE];
        std::memcpy(t, moved.data(), ENTRY_SIZE);
        if (error rc = write_entries(dst, ti, ti); rc != error::none) return rc;
        if (error rc = sync(); rc != error::none) return rc;
        // 3. Only now is the old target's chain freed.
        if (error rc = batch_->begin(change_kind::freeing); rc != error::none) return rc;
        if (error rc = free_chain(old_chain); rc != error::none) return rc;
        return batch_->commit();
    }

    if (same_dir) {
        // In place: the long-name parts (which would no longer match) and the
        // short name change in one write where they lie together.
        for (std::size_t j = src_start; j < si; ++j) src.entry(j)[0] = DELETED;
        std::memcpy(src.entry(si), to11, 11);
        src.entry(si)[OFF_CASE] = 0;
        if (error rc = write_entries(src, src_start, si); rc != error::none) return rc;
        return batch_->commit();
    }
    // To another directory: the old entry is removed before the new one is
    // written, so a crash leaves at worst lost clusters, never a cross-link.
    std::size_t slot = 0;
    if (error rc = free_slot(dst, slot); rc != error::none) return rc;
    entry_bytes moved{};
    std::memcpy(moved.data(), src.entry(si), ENTRY_SIZE);
    for (std::size_t j = src_start; j <= si; ++j) src.entry(j)[0] = DELETED;
    if (error rc = write_entries(src, src_start, si); rc != error::none) return rc;
    if (error rc = batch_->commit(); rc != error::none) return rc;
    std::memcpy(moved.data(), to11, 11);
    moved[OFF_CASE] = 0;
    std::memcpy(dst.entry(slot), moved.data(), ENTRY_SIZE);
    if (error rc = write_entries(dst, slot, slot); rc != error::none) return rc;
    return batch_->commit();
}

}  // namespace dos::fat
