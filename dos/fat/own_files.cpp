// The files a program writes of its own, reached by their paths: opening,
// creating and renaming them.
#include "dos/fat/volume.h"

#include <algorithm>
#include <cstring>

#include "dos/base/codes.h"

namespace dos::fat {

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

}  // namespace dos::fat
