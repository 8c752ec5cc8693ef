// Who claims which cluster: counted once per reading of the volume, asked
// before any chain is freed or overwritten.
#include "dos/fat/volume.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "dos/base/codes.h"

namespace dos::fat {

// One pass over the FAT (each entry that leads on points at the next
// cluster), then every directory reachable from the root, each read once
// whatever number of entries lead to it: each live entry points at its first
// cluster. A directory that cannot be read is noted, and the counts are
// then unproven; the FAT that cannot be read fails the count.
error volume::count_claims() {
    if (claims_.counted()) return error::none;
    claims_.begin(g_.max_cluster());
    const error scanned = fat_.scan([this](std::uint32_t, std::uint32_t value) {
        if (fat_.classify(value) == cluster_kind::next) claims_.point_at(value);
    });
    if (scanned != error::none) {
        claims_.reset();
        return scanned;
    }
    if (g_.fat32()) claims_.point_at(g_.root_cluster);
    struct place {
        std::uint32_t cluster;
        std::string path;
    };
    std::vector<place> pending{{0, ""}};
    std::unordered_set<std::uint32_t> seen{0};
    if (g_.fat32()) seen.insert(g_.root_cluster);
    directory copy;
    while (!pending.empty()) {
        const place at = std::move(pending.back());
        pending.pop_back();
        const directory* d = dirs_.find(at.cluster);
        if (d == nullptr || !d->whole) {
            if (error rc = read_directory_from_disk(at.cluster, true, copy); rc != error::none) {
                claims_.note_unreadable(at.path.empty() ? "\\" : at.path, rc);
                continue;
            }
            d = &copy;
        }
        for (std::size_t i = 0; i < d->count(); ++i) {
            const std::uint8_t* e = d->entry(i);
            if (ends_directory(e)) break;
            if (is_deleted(e) || is_long_name(e) || (at.cluster != 0 && i < 2 && is_dot_entry(e))) continue;
            const std::uint32_t first = first_cluster(e, g_.type());
            claims_.point_at(first);
            if (!is_directory(e) || first < 2 || first > g_.max_cluster()) continue;
            if (!seen.insert(first).second) continue;
            pending.push_back({first, at.path + "\\" + entry_name(e)});
        }
    }
    claims_.finish();
    return error::none;
}

error volume::check_claims(const std::vector<std::uint32_t>& chain, std::uint32_t dir, std::size_t slot,
                         claim_conflict& conflict) {
    conflict = claim_conflict{};
    if (chain.empty()) return error::none;
    if (error rc = count_claims(); rc != error::none) return rc;
    if (!claims_.unreadable().empty()) {
        conflict.unproven = true;
        conflict.other = claims_.unreadable();
        conflict.read_error = claims_.read_error();
        conflict.first_time = claims_.first_refusal();
        return error::cross_linked;
    }
    for (const std::uint32_t c : chain) {
        if (!claims_.shared(c)) continue;
        conflict.other = find_claimant(c, dir, slot, conflict);
        return error::cross_linked;
    }
    return error::none;
}

// Only asked once a conflict is found: each directory is read again and each
// chain followed, until one holds the cluster.
std::string volume::find_claimant(std::uint32_t cluster, std::uint32_t skip_dir, std::size_t skip_slot,
                                  claim_conflict& conflict) {
    // The first thing that could not be read is kept.
    const auto unread = [&conflict](const std::string& where, bool directory, error err) {
        if (conflict.search_error != error::none) return;
        conflict.unread = where.empty() ? "\\" : where;
        conflict.unread_directory = directory;
        conflict.search_error = err;
    };
    struct place {
        std::uint32_t cluster;
        std::string path;
    };
    std::vector<place> pending{{0, ""}};
    std::unordered_set<std::uint32_t> seen{0};
    std::vector<std::uint32_t> chain;
    if (g_.fat32()) {
        seen.insert(g_.root_cluster);
        if (error err = directory_chain_of(g_.root_cluster, chain); err != error::none) unread("", true, err);
        if (std::find(chain.begin(), chain.end(), cluster) != chain.end()) return "\\";  // the root itself
    }
    directory copy;
    while (!pending.empty()) {
        const place at = std::move(pending.back());
        pending.pop_back();
        if (error err = read_directory_from_disk(at.cluster, true, copy); err != error::none) {
            unread(at.path, true, err);
            continue;
        }
        for (std::size_t i = 0; i < copy.count(); ++i) {
            const std::uint8_t* e = copy.entry(i);
            if (ends_directory(e)) break;
            if (is_deleted(e) || is_long_name(e) || (at.cluster != 0 && i < 2 && is_dot_entry(e))) continue;
            const std::uint32_t first = first_cluster(e, g_.type());
            if (first < 2 || first > g_.max_cluster()) continue;
            const std::string here = at.path + "\\" + entry_name(e);
            chain.clear();
            // A chain that cannot be followed whole (damaged, or a read of
            // the FAT failed) claims what could be followed of it, and is said.
            if (error err = entry_chain(e, chain); err != error::none) unread(here, false, err);
            if (chain.empty()) chain.push_back(first);
            if (!(at.cluster == skip_dir && i == skip_slot) &&
                std::find(chain.begin(), chain.end(), cluster) != chain.end())
                return here;
            if (is_directory(e) && seen.insert(first).second) pending.push_back({first, here});
        }
    }
    return {};
}

}  // namespace dos::fat
