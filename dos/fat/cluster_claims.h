// Who claims each cluster of a volume. In a sound volume every cluster of a
// live chain is pointed at exactly once: the first by its directory entry
// (or, for the FAT32 root, by the boot sector), each other one by the FAT
// entry of the cluster before it. A cluster pointed at twice is claimed by
// two chains (two entries of one first cluster, a chain that runs into
// another, an entry that points into the middle of a chain): freeing or
// overwriting it for one of them destroys the other's data.
//
// The counts are made once per reading of the volume, from one pass over the
// FAT and one read of every directory reachable from the root; a directory
// that cannot be read leaves them unproven, since what it holds may point
// anywhere.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "dos/base/codes.h"

namespace dos::fat {

class cluster_claims {
public:
    // Forgets the counts (a new reading of the volume).
    void reset() {
        counted_ = false;
        once_.clear();
        shared_.clear();
        unreadable_.clear();
        read_error_ = error::none;
        said_ = false;
    }
    bool counted() const { return counted_; }
    // Starts counting for clusters 2 .. max_cluster.
    void begin(std::uint32_t max_cluster) {
        reset();
        once_.assign((std::size_t{max_cluster} + 1 + 7) / 8, 0);
        max_cluster_ = max_cluster;
    }
    // One more pointer at cluster (one outside the volume is no claim).
    void point_at(std::uint32_t cluster) {
        if (cluster < 2 || cluster > max_cluster_) return;
        std::uint8_t& byte = once_[cluster / 8];
        const auto bit = static_cast<std::uint8_t>(1u << (cluster % 8));
        if (byte & bit)
            shared_.insert(cluster);
        else
            byte = static_cast<std::uint8_t>(byte | bit);
    }
    // The directory at path (from the root) could not be read: err.
    void note_unreadable(const std::string& path, error err) {
        if (!unreadable_.empty()) return;
        unreadable_ = path;
        read_error_ = err;
    }
    void finish() { counted_ = true; }

    // Whether cluster is pointed at more than once.
    bool shared(std::uint32_t cluster) const { return shared_.count(cluster) != 0; }
    // A directory that could not be read ("" when every one was read).
    const std::string& unreadable() const { return unreadable_; }
    error read_error() const { return read_error_; }
    // True the first time it is asked after an unreadable directory was
    // found: the caller says so once.
    bool first_refusal() {
        const bool first = !said_;
        said_ = true;
        return first;
    }

private:
    bool counted_ = false;
    std::uint32_t max_cluster_ = 0;
    std::vector<std::uint8_t> once_;            // a bit a cluster: pointed at
    std::unordered_set<std::uint32_t> shared_;  // pointed at more than once
    std::string unreadable_;
    error read_error_ = error::none;
    bool said_ = false;
};

}  // namespace dos::fat
