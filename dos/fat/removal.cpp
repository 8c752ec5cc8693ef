// Deleting files and removing directories, each the entry a listing gave,
// and letting a chain go in steps a power cut cannot make worse.
#include "dos/fat/volume.h"

#include <algorithm>
#include <cstring>

#include "dos/base/codes.h"

namespace dos::fat {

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
    // A chain another entry claims too is not let go: that would free the
    // other's clusters.
    claim_conflict conflict;
    if (int rc = check_claims(chain, d.first_cluster, i, conflict); rc != DOS_OK) {
        if (rc != ERROR_CROSS_LINKED) return rc;
        // A directory that could not be read: that read's fault. Clusters
        // another entry claims: the chain is not this program's to let go.
        return conflict.unproven ? conflict.read_error : ERROR_ACCESS_DENIED;
    }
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
    if (end == release_end::deleted) {
        if (int rc = mark_deleted(d, i); rc != DOS_OK) return rc;
    } else {
        set_first_cluster(e, 0, g_.type());
        set_entry_size(e, 0);
        e[OFF_ATTR] = static_cast<std::uint8_t>(e[OFF_ATTR] | ATTR_ARCHIVE);
        stamp(e);
        if (int rc = write_entries(d, i, i); rc != DOS_OK) return rc;
    }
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

// ---------------------------------------------------------------- listed entries

int volume::remove_listed_file(directory_reading& where, const entry_ref& ref, claim_conflict& conflict) {
    if (int rc = held(where, access::change); rc != DOS_OK) return rc;
    // After a failed write-back what the disk holds is not known: a file
    // gone from the copy in memory may still be there.
    if (batch_->failure() != DOS_OK) return batch_->failure();
    directory* d = nullptr;
    std::size_t i = 0;
    if (int rc = find_listed(where, ref, d, i); rc != DOS_OK) return rc;
    return remove_file_entry(*d, i, conflict);
}

int volume::remove_listed_directory(directory_reading& where, const entry_ref& ref, overwrite_schedule* schedule,
                                    claim_conflict& conflict, int& overwrite_failure) {
    overwrite_failure = DOS_OK;
    if (int rc = held(where, access::change); rc != DOS_OK) return rc;
    directory* d = nullptr;
    std::size_t i = 0;
    if (int rc = find_listed(where, ref, d, i); rc != DOS_OK)
        return rc == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : rc;
    if (!is_directory(d->entry(i))) return ERROR_DIRECTORY_CHANGED;
    return remove_directory_entry(where.cluster, i, schedule, conflict, overwrite_failure);
}

int volume::set_listed_attributes(directory_reading& where, const entry_ref& ref, unsigned attributes) {
    if (int rc = held(where, access::change); rc != DOS_OK) return rc;
    directory* d = nullptr;
    std::size_t i = 0;
    if (int rc = find_listed(where, ref, d, i); rc != DOS_OK) return rc;
    return set_entry_attributes(*d, i, attributes);
}

// ---------------------------------------------------------------- entries

int volume::mark_deleted(directory& d, std::size_t i) {
    // The first delete in a directory also marks the orphan slots it holds
    // (what a cut of an earlier delete left): a second run finishes what the
    // first could not. Entry i is live still, so its own slots are no
    // orphans.
    if (swept_.insert(d.first_cluster).second) {
        std::vector<std::size_t> orphans;
        for (const std::size_t k : deleted_remnants(d))
            if (!is_deleted(d.entry(k)) && k != i) orphans.push_back(k);
        for (std::size_t n = 0; n < orphans.size();) {
            std::size_t m = n;
            while (m + 1 < orphans.size() && orphans[m + 1] == orphans[m] + 1) ++m;
            for (std::size_t k = n; k <= m; ++k) d.entry(orphans[k])[0] = DELETED;
            if (int rc = write_entries(d, orphans[n], orphans[m]); rc != DOS_OK) return rc;
            n = m + 1;
        }
    }
    const std::size_t start = long_name_start(d, i);
    // Orphan slots right before the entry's own (or before it, when it has
    // none) go with it: a cut of an earlier delete may have left them.
    std::size_t first = start;
    while (first > 0 && is_orphan_slot(d, first - 1)) --first;
    d.entry(i)[0] = DELETED;
    if (first == i) return write_entries(d, i, i);
    // The entry and its slots in one write where they lie in one piece the
    // disk writes whole; else the entry first, flushed, then the slots: a
    // cut between leaves orphan slots, never part of a long name on a live
    // entry.
    const bool one_piece = d.position(first) / ATOMIC_BYTES == d.position(i) / ATOMIC_BYTES;
    if (!one_piece) {
        if (int rc = write_entries(d, i, i); rc != DOS_OK) return rc;
        if (int rc = batch_->commit(); rc != DOS_OK) return rc;
    }
    for (std::size_t j = first; j < i; ++j) d.entry(j)[0] = DELETED;
    return write_entries(d, first, one_piece ? i : i - 1);
}

int volume::remove_file_entry(directory& d, std::size_t i, claim_conflict& conflict) {
    std::uint8_t* e = d.entry(i);
    if (e[OFF_ATTR] & (ATTR_DIRECTORY | ATTR_READ_ONLY)) return ERROR_ACCESS_DENIED;
    if (read_only()) return ERROR_ACCESS_DENIED;
    std::vector<std::uint32_t> chain;
    if (int rc = entry_chain(e, chain); rc != DOS_OK) return rc;
    if (int rc = check_claims(chain, d.first_cluster, i, conflict); rc != DOS_OK) return rc;
    if (int rc = batch_->begin(change_kind::freeing); rc != DOS_OK) return rc;
    // The entry and its long-name slots are marked deleted (written back
    // before the FAT that frees the chain: see change_batch::commit).
    if (int rc = mark_deleted(d, i); rc != DOS_OK) return rc;
    if (int rc = free_chain(chain); rc != DOS_OK) return rc;
    return batch_->finish();
}

// Removes the subdirectory of entry i of the directory at parent when it is
// empty; with schedule, overwrites its clusters once the removal is on the
// disk.
int volume::remove_directory_entry(std::uint32_t parent, std::size_t i, overwrite_schedule* schedule,
                                   claim_conflict& conflict, int& overwrite_failure) {
    directory* d = nullptr;
    if (int rc = directory_at(parent, false, d); rc != DOS_OK) return rc;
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
    if (int rc = check_claims(chain, parent, i, conflict); rc != DOS_OK) return rc;
    dirs_.erase(first);
    // Reading the directory may have let the parent's copy go: it is read
    // again, and the entry must still be there, as it was.
    if (int rc = directory_at(parent, false, d); rc != DOS_OK) return rc;
    if (i >= d->count() || std::memcmp(d->entry(i), listed.data(), ENTRY_SIZE) != 0) return ERROR_PATH_NOT_FOUND;
    if (int rc = batch_->begin(change_kind::freeing); rc != DOS_OK) return rc;
    if (int rc = mark_deleted(*d, i); rc != DOS_OK) return rc;
    if (int rc = free_chain(chain); rc != DOS_OK) return rc;
    ++removals_;
    if (schedule == nullptr) return batch_->finish();
    // Its clusters are overwritten only once its removal is on the disk.
    if (int rc = batch_->commit(); rc != DOS_OK) return rc;
    overwrite_failure = overwrite_clusters(chain, *schedule);
    return DOS_OK;
}

int volume::set_entry_attributes(directory& d, std::size_t i, unsigned attributes) {
    if (attributes & ~unsigned{ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE})
        return ERROR_ACCESS_DENIED;
    if (read_only()) return ERROR_ACCESS_DENIED;
    if (int rc = batch_->begin(change_kind::neutral); rc != DOS_OK) return rc;
    std::uint8_t* e = d.entry(i);
    e[OFF_ATTR] = static_cast<std::uint8_t>((e[OFF_ATTR] & (ATTR_DIRECTORY | ATTR_VOLUME)) | attributes);
    if (int rc = write_entries(d, i, i); rc != DOS_OK) return rc;
    return batch_->finish();
}

}  // namespace dos::fat
