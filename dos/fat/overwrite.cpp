// The secure overwrite below the file system: a listed file's clusters, a
// removed directory's clusters and the remnants of deleted entries of a
// held directory, rewritten pass after pass with the bytes a schedule
// gives. Each pass over a run of bytes is on the device (flushed) before the
// next pass over the same bytes begins; otherwise the device would only
// ever see the last pass. The kept copies of directories follow what is
// written, so that nothing is read again.
#include "dos/fat/volume.h"

#include <algorithm>
#include <cstring>

#include "dos/base/codes.h"

namespace dos::fat {

namespace {

constexpr std::size_t DATA_RUN = 1u << 20;  // bytes written per call

// Consecutive clusters of a chain as runs of bytes on the volume.
struct byte_run {
    std::uint64_t pos = 0;
    std::uint64_t size = 0;
};

// Rewrites one remnant of a deleted entry for one pass: its first byte
// stays the deleted mark through every pass, so that the slot is a deleted
// entry at every moment (never a live entry with a random name, cluster and
// size, never a 00h that would end the directory before the entries that
// follow it). The final blank pass leaves blanks in the name and zeros
// elsewhere.
void rewrite_remnant(std::uint8_t* e, const entry_pass& pass, overwrite_schedule& schedule) {
    e[0] = DELETED;
    for (std::size_t i = 1; i < ENTRY_SIZE; ++i) {
        switch (pass.kind) {
            case entry_pass_kind::random:
                e[i] = schedule.random_byte();
                break;
            case entry_pass_kind::pattern:
                e[i] = pass.value;
                break;
            case entry_pass_kind::blank:
                // The name's blanks, then zeros: attributes, the creation
                // time, last-access date, (on FAT32) the high word of the
                // first cluster, the time, date, first cluster and size.
                e[i] = i < OFF_ATTR ? std::uint8_t{' '} : std::uint8_t{0};
                break;
        }
    }
}

}  // namespace

error volume::overwrite_clusters(const std::vector<std::uint32_t>& clusters, overwrite_schedule& schedule) {
    if (clusters.empty() || rehearsal_) return error::none;
    std::vector<byte_run> runs;
    for (std::size_t k = 0; k < clusters.size();) {
        std::size_t n = 1;
        while (k + n < clusters.size() && clusters[k + n] == clusters[k + n - 1] + 1) ++n;
        runs.push_back({cluster_position(clusters[k]), std::uint64_t{n} * cluster_bytes()});
        k += n;
    }
    const std::uint64_t total = std::uint64_t{clusters.size()} * cluster_bytes();
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(total, DATA_RUN)));
    for (int k = 0; k < schedule.data_passes(); ++k) {
        std::uint64_t done = 0;
        for (const byte_run& r : runs) {
            for (std::uint64_t at = 0; at < r.size;) {
                if (schedule.stop_requested()) return error::interrupted;
                const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), r.size - at));
                schedule.fill_data(k, buffer.data(), n);
                if (error rc = write_below(r.pos + at, buffer.data(), n); rc != error::none) return rc;
                at += n;
                done += n;
                schedule.progress(k, done, total);
            }
        }
        if (error rc = flush_below(); rc != error::none) return rc;
    }
    return error::none;
}

error volume::overwrite_listed_file(directory_reading& where, const entry_ref& ref, overwrite_schedule& schedule,
                                  claim_conflict& conflict) {
    conflict = claim_conflict{};
    if (error rc = held(where, access::change); rc != error::none) return rc;
    if (read_only()) return error::access_denied;
    directory* d = nullptr;
    std::size_t i = 0;
    if (error rc = find_listed(where, ref, d, i); rc != error::none) return rc;
    if (is_directory(d->entry(i))) return error::directory_changed;
    entry_bytes e{};
    std::memcpy(e.data(), d->entry(i), ENTRY_SIZE);
    const std::uint32_t dir = d->first_cluster;
    std::vector<std::uint32_t> chain;
    if (error rc = entry_chain(e.data(), chain); rc != error::none) return rc;
    if (error rc = check_claims(chain, dir, i, conflict); rc != error::none) return rc;
    return overwrite_clusters(chain, schedule);
}

// Pass after pass over the whole directory: each remnant is rewritten in the
// kept copy, and every sector of the directory up to the one that holds its
// end mark is written (whether or not it holds a remnant), the pass flushed
// before the next begins. The kept copy is what the disk holds after each
// pass.
error volume::scrub_directory(directory_reading& where, overwrite_schedule& schedule) {
    if (error rc = held(where, access::change); rc != error::none) return rc;
    if (read_only()) return error::access_denied;
    // The deletes not yet written back go first: the scrub has the last word.
    if (error rc = batch_->commit(); rc != error::none) return rc;
    directory* d = nullptr;
    if (error rc = directory_at(where.cluster, false, d); rc != error::none) return rc;
    // Held on to: the writes below must not let it go.
    const std::shared_ptr<directory> kept = dirs_.share(where.cluster);
    const std::vector<std::size_t> remnants = deleted_remnants(*kept);
    if (rehearsal_) return error::none;
    // The sectors up to the end mark's, or all that were read when there is
    // none.
    const std::uint32_t bps = g_.bytes_per_sector;
    std::size_t end = kept->count();
    for (std::size_t i = 0; i < kept->count(); ++i)
        if (ends_directory(kept->entry(i))) {
            end = i;
            break;
        }
    const std::size_t last_byte = end < kept->count() ? end * ENTRY_SIZE : kept->data.size() - 1;
    std::vector<std::size_t> sectors;  // byte offsets in kept->data of the sectors written
    for (std::size_t at = 0; at <= last_byte; at += bps) sectors.push_back(at);
    for (int k = 0;; ++k) {
        const entry_pass pass = schedule.begin_entry_pass(k);
        for (const std::size_t i : remnants) rewrite_remnant(kept->entry(i), pass, schedule);
        for (const std::size_t sector : sectors) {
            const std::uint64_t pos = kept->position(sector / ENTRY_SIZE);
            if (batch_->pending() && touches_pending(pos, bps)) {
                if (error rc = batch_->commit(); rc != error::none) return rc;
            }
            if (error rc = dev_->write(pos, kept->data.data() + sector, bps); rc != error::none) {
                batch_->fail(rc);
                dirs_.clear();
                return rc;
            }
        }
        if (error rc = flush_below(); rc != error::none) {
            dirs_.clear();
            return rc;
        }
        if (pass.kind == entry_pass_kind::blank) break;
    }
    // Remnants hold no name: the index of the kept copy needs no change, but
    // where a slot became deleted its end is looked for again.
    if (!remnants.empty()) note_written(*kept, remnants.front(), remnants.back());
    return error::none;
}

}  // namespace dos::fat
