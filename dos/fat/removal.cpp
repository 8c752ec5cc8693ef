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
error volume::release_chain(const std::uint8_t* e, std::vector<std::uint32_t>& out) {
    out.clear();
    const std::uint64_t size = entry_size(e);
    const std::uint64_t covered = (size + cluster_bytes() - 1) / cluster_bytes() + 1;
    const std::uint32_t limit = file_chain_limit(size);
    std::unordered_set<std::uint32_t> seen;
    for (std::uint32_t c = first_cluster(e, g_.type()); c != 0;) {
        const bool checked = out.size() < covered;
        if (c < 2 || c > g_.max_cluster() || out.size() >= limit || !seen.insert(c).second) {
            if (checked) return error::read_fault;
            break;
        }
        std::uint32_t next = 0;
        if (error rc = fat_.entry(c, next); rc != error::none) return rc;
        const cluster_kind kind = fat_.classify(next);
        if (kind != cluster_kind::next && kind != cluster_kind::end) {
            if (checked) return error::read_fault;
            break;  // c itself is free (or not for a chain): not this file's
        }
        out.push_back(c);
        if (kind == cluster_kind::end) break;
        c = next;
    }
    return error::none;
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
error volume::release_entry(directory& d, std::size_t i, release_end end) {
    std::vector<std::uint32_t> chain;
    if (error rc = release_chain(d.entry(i), chain); rc != error::none) return rc;
    // A chain another entry claims too is not let go: that would free the
    // other's clusters.
    claim_conflict conflict;
    if (error rc = check_claims(chain, d.first_cluster, i, conflict); rc != error::none) {
        if (rc != error::cross_linked) return rc;
        // A directory that could not be read: that read's fault. Clusters
        // another entry claims: the chain is not this program's to let go.
        return conflict.unproven ? conflict.read_error : error::access_denied;
    }
    if (error rc = batch_->commit(); rc != error::none) return rc;  // nothing else joins the steps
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
            if (error rc = batch_->begin(change_kind::neutral); rc != error::none) return rc;
            set_entry_size(d.entry(i), 0);
            if (error rc = write_entries(d, i, i); rc != error::none) return rc;
            if (error rc = batch_->commit(); rc != error::none) return rc;
        }
        while (last > 0) {
            std::size_t m = last - 1;
            while (m > 0 && piece(chain[m]) < 0) --m;
            const std::int64_t p = piece(chain[m]);
            if (p < 0) break;  // the first cluster alone is left
            while (m > 0 && piece(chain[m - 1]) == p) --m;
            if (error rc = batch_->begin(change_kind::freeing); rc != error::none) return rc;
            for (const std::uint32_t c : cut_off)
                if (error rc = fat_.set(c, 0); rc != error::none) return rc;
            cut_off.clear();
            if (error rc = fat_.set(chain[m], fat_.end_of_chain()); rc != error::none) return rc;
            for (std::size_t k = m + 1; k <= last; ++k) {
                if (piece(chain[k]) == p) {
                    if (error rc = fat_.set(chain[k], 0); rc != error::none) return rc;
                } else {
                    cut_off.push_back(chain[k]);
                }
            }
            if (error rc = batch_->commit(); rc != error::none) return rc;
            last = m;
        }
    }
    if (error rc = batch_->begin(change_kind::freeing); rc != error::none) return rc;
    std::uint8_t* e = d.entry(i);
    if (end == release_end::deleted) {
        if (error rc = mark_deleted(d, i); rc != error::none) return rc;
    } else {
        set_first_cluster(e, 0, g_.type());
        set_entry_size(e, 0);
        e[OFF_ATTR] = static_cast<std::uint8_t>(e[OFF_ATTR] | ATTR_ARCHIVE);
        stamp(e);
        if (error rc = write_entries(d, i, i); rc != error::none) return rc;
    }
    for (const std::uint32_t c : cut_off)
        if (error rc = fat_.set(c, 0); rc != error::none) return rc;
    if (!chain.empty()) {
        chain.resize(last + 1);
        if (error rc = free_chain(chain); rc != error::none) return rc;
    }
    // On the disk before the caller goes on: a rename that returns has put
    // the file in place, and its working file is gone, for good.
    return batch_->commit();
}

// ---------------------------------------------------------------- listed entries

error volume::remove_listed_file(directory_reading& where, const entry_ref& ref, claim_conflict& conflict) {
    if (error rc = held(where, access::change); rc != error::none) return rc;
    // After a failed write-back what the disk holds is not known: a file
    // gone from the copy in memory may still be there.
    if (batch_->failure() != error::none) return batch_->failure();
    directory* d = nullptr;
    std::size_t i = 0;
    if (error rc = find_listed(where, ref, d, i); rc != error::none) return rc;
    return remove_file_entry(*d, i, conflict);
}

error volume::remove_listed_directory(directory_reading& where, const entry_ref& ref, overwrite_schedule* schedule,
                                    claim_conflict& conflict, error& overwrite_failure) {
    overwrite_failure = error::none;
    if (error rc = held(where, access::change); rc != error::none) return rc;
    directory* d = nullptr;
    std::size_t i = 0;
    if (error rc = find_listed(where, ref, d, i); rc != error::none)
        return rc == error::file_not_found ? error::path_not_found : rc;
    if (!is_directory(d->entry(i))) return error::directory_changed;
    return remove_directory_entry(where.cluster, i, schedule, conflict, overwrite_failure);
}

error volume::set_listed_attributes(directory_reading& where, const entry_ref& ref, unsigned attributes) {
    if (error rc = held(where, access::change); rc != error::none) return rc;
    directory* d = nullptr;
    std::size_t i = 0;
    if (error rc = find_listed(where, ref, d, i); rc != error::none) return rc;
    return set_entry_attributes(*d, i, attributes);
}

// ---------------------------------------------------------------- entries

error volume::mark_deleted(directory& d, std::size_t i) {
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
            if (error rc = write_entries(d, orphans[n], orphans[m]); rc != error::none) return rc;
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
        if (error rc = write_entries(d, i, i); rc != error::none) return rc;
        if (error rc = batch_->commit(); rc != error::none) return rc;
    }
    for (std::size_t j = first; j < i; ++j) d.entry(j)[0] = DELETED;
    return write_entries(d, first, one_piece ? i : i - 1);
}

error volume::remove_file_entry(directory& d, std::size_t i, claim_conflict& conflict) {
    std::uint8_t* e = d.entry(i);
    if (e[OFF_ATTR] & (ATTR_DIRECTORY | ATTR_READ_ONLY)) return error::access_denied;
    if (read_only()) return error::access_denied;
    std::vector<std::uint32_t> chain;
    if (error rc = entry_chain(e, chain); rc != error::none) return rc;
    if (error rc = check_claims(chain, d.first_cluster, i, conflict); rc != error::none) return rc;
    if (error rc = batch_->begin(change_kind::freeing); rc != error::none) return rc;
    // The entry and its long-name slots are marked deleted (written back
    // before the FAT that frees the chain: see change_batch::commit).
    if (error rc = mark_deleted(d, i); rc != error::none) return rc;
    if (error rc = free_chain(chain); rc != error::none) return rc;
    return batch_->finish();
}

// Removes the subdirectory of entry i of the directory at parent when it is
// empty; with schedule, overwrites its clusters once the removal is on the
// disk.
error volume::remove_directory_entry(std::uint32_t parent, std::size_t i, overwrite_schedule* schedule,
                                   claim_conflict& conflict, error& overwrite_failure) {
    directory* d = nullptr;
    if (error rc = directory_at(parent, false, d); rc != error::none) return rc;
    const std::uint8_t* e = d->entry(i);
    entry_bytes listed{};
    std::memcpy(listed.data(), e, ENTRY_SIZE);
    if (!(e[OFF_ATTR] & ATTR_DIRECTORY)) return error::path_not_found;
    if (e[OFF_ATTR] & ATTR_READ_ONLY) return error::access_denied;
    if (read_only()) return error::access_denied;
    const std::uint32_t first = first_cluster(e, g_.type());
    if (first < 2 || first > g_.max_cluster()) return error::read_fault;
    {
        // Reading the directory may make room in the cache: the parent is
        // looked up again after it.
        directory* inner = nullptr;
        if (error rc = directory_at(first, false, inner); rc != error::none) return rc;
        for (std::size_t k = 0; k < inner->count(); ++k) {
            const std::uint8_t* x = inner->entry(k);
            if (x[0] == 0) break;
            if (x[0] == DELETED || is_long_name(x) || (k < 2 && is_dot_entry(x))) continue;
            return error::access_denied;  // not empty
        }
    }
    std::vector<std::uint32_t> chain;
    if (error rc = directory_chain_of(first, chain); rc != error::none) return rc;
    if (error rc = check_claims(chain, parent, i, conflict); rc != error::none) return rc;
    dirs_.erase(first);
    // Reading the directory may have let the parent's copy go: it is read
    // again, and the entry must still be there, as it was.
    if (error rc = directory_at(parent, false, d); rc != error::none) return rc;
    if (i >= d->count() || std::memcmp(d->entry(i), listed.data(), ENTRY_SIZE) != 0) return error::path_not_found;
    if (error rc = batch_->begin(change_kind::freeing); rc != error::none) return rc;
    if (error rc = mark_deleted(*d, i); rc != error::none) return rc;
    if (error rc = free_chain(chain); rc != error::none) return rc;
    ++removals_;
    if (schedule == nullptr) return batch_->finish();
    // Its clusters are overwritten only once its removal is on the disk.
    if (error rc = batch_->commit(); rc != error::none) return rc;
    overwrite_failure = overwrite_clusters(chain, *schedule);
    return error::none;
}

error volume::set_entry_attributes(directory& d, std::size_t i, unsigned attributes) {
    if (attributes & ~unsigned{ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE})
        return error::access_denied;
    if (read_only()) return error::access_denied;
    if (error rc = batch_->begin(change_kind::neutral); rc != error::none) return rc;
    std::uint8_t* e = d.entry(i);
    e[OFF_ATTR] = static_cast<std::uint8_t>((e[OFF_ATTR] & (ATTR_DIRECTORY | ATTR_VOLUME)) | attributes);
    if (error rc = write_entries(d, i, i); rc != error::none) return rc;
    return batch_->finish();
}

}  // namespace dos::fat
