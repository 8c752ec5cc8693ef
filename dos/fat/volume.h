// A FAT12, FAT16 or FAT32 volume on a sector_device: the operations an image drive
// offers, built on the boot sector (boot_sector.h), the file allocation
// table (fat_table.h), directories and their entries (directory.h,
// dir_entry.h) and file data (file.cpp). Directories are held
// (directory_reading): reached once from the root, entry by entry, and every
// operation on a listed entry finds it at its place there; only the files a
// program writes of its own are reached by their paths.
//
// The volume owns its on-disk format: what a secure overwrite writes over a
// file's clusters, a removed directory's clusters and a directory's deleted
// entries is written here, from the bytes a schedule gives, so that each
// write is known to the caches it concerns.
//
// Changes are written in an order after which a crash leaves at worst lost
// clusters: an entry is marked deleted before its chain is freed, a new
// cluster is allocated in every FAT copy before anything points at it.
// Changes are gathered in a batch and written back in that order at its end
// (see change_batch in write_back.h). No cluster another live entry claims
// too is ever freed or overwritten (see cluster_claims).
//
// Directories read are kept in memory, exactly as on the disk (see
// directory_cache); a write below the file system that overlaps one drops
// it, so what was written is what the next directory read returns.
//
// Files of the implementation, by job: volume.cpp (mounting, locks, the
// FAT), volume_directories.cpp (reading and writing directories),
// held_directories.cpp (lookup and listing), removal.cpp (deletes and
// removals), claims.cpp (who claims which cluster), own_files.cpp and
// file.cpp (files by path, their data, renames), sectors.cpp and
// overwrite.cpp (logical sectors, secure overwrite and scrub).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "dos/base/drive.h"
#include "dos/fat/boot_sector.h"
#include "dos/fat/cluster_claims.h"
#include "dos/fat/dir_entry.h"
#include "dos/fat/directory.h"
#include "dos/fat/fat_table.h"
#include "dos/fat/write_back.h"
#include "dos/disk/sector_device.h"

namespace dos::fat {

// State of one open file.
struct file_state {
    std::uint64_t entry_position = 0;      // byte position of its directory entry
    entry_bytes entry{};                   // the entry as it is to be
    entry_bytes on_disk{};                 // the entry as last written
    std::uint64_t position = 0;
    bool writable = false;
    // Chain cache, valid while the volume's FAT generation is unchanged.
    std::vector<std::uint32_t> chain;
    std::uint64_t chain_generation = ~std::uint64_t{0};
};

class volume {
public:
    // Reads the boot sector at the start of the device's window, checks it,
    // narrows the window to the volume and loads the first FAT.
    static std::unique_ptr<volume> mount(std::unique_ptr<disk::sector_device> device, std::string& why);
    ~volume();
    volume(const volume&) = delete;
    volume& operator=(const volume&) = delete;

    const layout& geometry() const { return g_; }
    bool read_only() const { return dev_->read_only(); }
    // From now on every change is checked and kept in memory, and nothing
    // is written to the device (see change_policy.h).
    void rehearse() {
        rehearsal_ = true;
        batch_->rehearse();
    }

    // How a held directory was reached: the entry at slot of its parent's
    // directory (parent_cluster, 0 for the root), whose first cluster is
    // cluster. The steps of a directory lead back to the root.
    struct directory_step {
        std::shared_ptr<const directory_step> parent;  // null: the parent is the root
        std::uint32_t parent_cluster = 0;
        std::uint32_t slot = 0;
        std::uint32_t cluster = 0;
    };
    // A directory held: its first cluster (0: the root), the reading of the
    // volume in which it was last found as it was reached, and how it was
    // reached. A directory held across a new reading (the lock taken again)
    // is checked again, step by step from the root, before it is used.
    struct directory_reading {
        std::uint32_t cluster = 0;
        std::uint64_t reading = 0;
        std::shared_ptr<const directory_step> step;
        bool checked = true;  // its "." and ".." were found as they must be
        std::uint64_t removals = 0;  // the volume's count of removed directories when last looked at
    };

    // An entry is known by its ref (entry_ref): place is its slot + 1 in the
    // held directory, node its first cluster, listing the reading of the
    // volume that listed it. It designates the entry listed while that slot
    // holds a live entry of the same first cluster, within that reading (a
    // directory also after it: see find_listed); no name is compared.

    error open_root(directory_reading& where);
    // The entries of the held directory, "." and ".." first in a
    // subdirectory, each made as the cursor gives it from the kept copy of
    // the directory (which the cursor holds on to).
    error open_list(directory_reading& where, const list_request& request, std::unique_ptr<listing_cursor>& out);
    // The entry name designates in the held directory, as a listing shows
    // it (letters compared without case; with long_names, name is typed
    // UTF-8 and an entry's long name answers to it too):
    // error::file_not_found when none, error::ambiguous_name when more than
    // one entry does.
    error find(directory_reading& where, const std::string& name, bool want_directory, bool long_names, dir_entry& out);
    // Whether the held directory's entry ref is still the directory it was.
    error still_holds(directory_reading& where, const entry_ref& ref);
    // Enters the subdirectory a listing of parent showed as ref, by its
    // first cluster (never by a path): error::path_not_found when parent no
    // longer holds that entry at its place, error::read_fault when it is the
    // root itself. At its first use the directory must show itself as what
    // it claims to be, else that use fails with error::read_fault: its "."
    // names its own first cluster, its ".." names parent (0 for the root;
    // on FAT32 the root's cluster too).
    error open_child(directory_reading& parent, const entry_ref& ref, directory_reading& out);
    // Deletes the file a listing of the held directory showed as ref:
    // error::file_not_found when the place holds no live entry now,
    // error::directory_changed when it holds another cluster, error::access_denied
    // for a read-only file or a directory, error::cross_linked (with
    // conflict) when its chain is claimed by another entry too.
    error remove_listed_file(directory_reading& where, const entry_ref& ref, claim_conflict& conflict);
    // Removes the empty subdirectory a listing showed as ref:
    // error::directory_changed when that place holds another cluster now,
    // error::cross_linked (with conflict) when its clusters are claimed by
    // another entry too. With schedule, its clusters are overwritten once
    // its removal is on the disk; what fails of that overwrite goes to
    // overwrite_failure.
    error remove_listed_directory(directory_reading& where, const entry_ref& ref, overwrite_schedule* schedule,
                                claim_conflict& conflict, error& overwrite_failure);
    error set_listed_attributes(directory_reading& where, const entry_ref& ref, unsigned attributes);
    // Whether the held directory holds no entry but its "." and "..", as it
    // is now.
    error listed_is_empty(directory_reading& where, bool& empty);
    // The clusters of the entry a listing showed as ref, in chain order, as
    // the FAT gives them: every cluster of a file, whatever its size says
    // (see file_chain_limit), every cluster of a directory.
    // error::read_fault for a chain that loops, leaves the volume or is
    // longer than its object may be.
    error listed_allocation(directory_reading& where, const entry_ref& ref, std::vector<std::uint32_t>& clusters);
    // Overwrites every cluster of the file listed as ref (see listed_allocation)
    // with the data passes of schedule, each pass on the device before the
    // next; error::cross_linked (with conflict) and nothing written when a
    // cluster is claimed by another entry too or cannot be proved free of
    // claims; error::interrupted when schedule asked to stop.
    error overwrite_listed_file(directory_reading& where, const entry_ref& ref, overwrite_schedule& schedule,
                              claim_conflict& conflict);
    // Rewrites every remnant of a deleted entry in the held directory (its
    // deleted entries, and long-name slots that lead to no live entry) with
    // the entry passes of schedule, each pass on the device before the next,
    // ending with each of them blank and deleted.
    error scrub_directory(directory_reading& where, overwrite_schedule& schedule);

    error free_space(disk_free& out);
    error open(const drive_path& path, open_mode mode, file_state& out);
    error create(const drive_path& path, file_state& out);
    error rename(const drive_path& from, const drive_path& to);

    error file_read(file_state& f, void* buffer, std::size_t size, std::size_t& got);
    error file_write(file_state& f, const void* buffer, std::size_t size);
    error file_truncate(file_state& f);
    error file_size(const file_state& f, std::uint64_t& out) const;
    // Pushes everything written so far to the device.
    error sync();
    // Locks the image for changing now (see use): error::sharing_violation
    // while another program holds it.
    error prepare_change() { return take_lock(access::change); }
    // The DOS error of a write-back that failed, or 0.
    error write_back_failure() const { return batch_->failure(); }

    error read_sectors(std::uint32_t first, std::uint32_t count, void* buffer);
    // Writes logical sectors below the file system; they are on the device
    // before it returns.
    error write_sectors(std::uint32_t first, std::uint32_t count, const void* buffer);

    // The bytes a disk writes whole, whatever part of a write a power cut
    // lets through (see fat_table::PIECE_BYTES): changes that must reach the
    // disk together (the two entries of a rename over an existing file, an
    // end mark and the FAT entries it frees) lie within one such piece.
    static constexpr std::uint32_t ATOMIC_BYTES = fat_table::PIECE_BYTES;

    // FAT access (exposed for tests and checks).
    error fat_entry(std::uint32_t cluster, std::uint32_t& value) { return fat_.entry(cluster, value); }
    // The chain from first (0 = empty) of a file of size bytes, or of a
    // directory; error::read_fault when it loops, leaves the volume, ends in
    // a free, bad or reserved entry, or holds more clusters than such an
    // object may have.
    error file_chain_of(std::uint32_t first, std::uint64_t size, std::vector<std::uint32_t>& out) {
        return fat_.chain_of(first, out, file_chain_limit(size));
    }
    error directory_chain_of(std::uint32_t first, std::vector<std::uint32_t>& out) {
        return fat_.chain_of(first, out, directory_chain_limit());
    }

    // The most clusters a directory may have: what MAX_DIRECTORY_ENTRIES
    // entries need.
    std::uint32_t directory_chain_limit() const;
    // The most clusters a file of size bytes may have: its size rounded up
    // to clusters, and the clusters a crash may leave on its chain beyond
    // that (a chain longer than its file is an outcome the write-back order
    // allows): what one write-back batch can allocate before the entry
    // that covers it is written, CHAIN_SLACK_BYTES.
    std::uint32_t file_chain_limit(std::uint64_t size) const;
    static constexpr std::uint64_t CHAIN_SLACK_BYTES = 16u << 20;
    // Bytes of the FAT read since the volume was (last) read in.
    std::uint64_t fat_bytes_read() const { return fat_.bytes_read(); }
    // Bytes of directories read from the device since mount (for checks).
    std::uint64_t directory_bytes_read() const { return directory_bytes_read_; }

private:
    explicit volume(std::unique_ptr<disk::sector_device> device) : dev_(std::move(device)) {}

    std::uint64_t sector_position(std::uint64_t sector) const { return sector * g_.bytes_per_sector; }
    std::uint64_t cluster_position(std::uint32_t cluster) const {
        return sector_position(g_.cluster_sector(cluster));
    }
    std::uint32_t cluster_bytes() const { return g_.cluster_bytes(); }

    error reload_fat();
    // Locks the image for what the caller is about to do (a change takes
    // the exclusive lock) when the volume does not hold that lock yet; what
    // was read before the lock is read again.
    enum class access { read, change };
    error take_lock(access wanted);

    // Whether pending changes concern the bytes [pos, pos + size) of the
    // volume: they lie there, in the FAT, or free a cluster there.
    bool touches_pending(std::uint64_t pos, std::uint64_t size);
    // Writes size bytes at pos below the file system, after the pending
    // changes that concern them; the kept directories it overlaps are
    // dropped. Not flushed.
    error write_below(std::uint64_t pos, const void* bytes, std::size_t size);
    // Pushes writes below the file system to the device.
    error flush_below();

    // The kept copy of a directory (at least up to its end mark; whole: all
    // of it), valid until the next directory is read or the cache emptied.
    error directory_at(std::uint32_t first, bool whole, directory*& out);
    // A copy of a directory, for changes that involve two.
    error read_directory(std::uint32_t first, bool whole, directory& out);
    error read_directory_from_disk(std::uint32_t first, bool whole, directory& out);
    error resolve_directory(const drive_path& path, std::size_t components, std::uint32_t& cluster);
    error locate(const drive_path& path, directory*& dir, std::size_t& index, bool whole);
    // Deletes entry index of d (a file), its long-name slots and its chain,
    // once the chain is found claimed by no other entry.
    error remove_file_entry(directory& d, std::size_t index, claim_conflict& conflict);
    error remove_directory_entry(std::uint32_t parent, std::size_t index, overwrite_schedule* schedule,
                               claim_conflict& conflict, error& overwrite_failure);
    error set_entry_attributes(directory& d, std::size_t index, unsigned attributes);
    // Marks entry index of d and its long-name slots deleted: the entry
    // first, then, in a write of their own where they lie elsewhere, its
    // slots, so that a cut between leaves the whole entry or orphan slots,
    // never a part of a long name on a live entry. Orphan slots of d met on
    // the way (a cut of an earlier delete) are marked deleted with them.
    error mark_deleted(directory& d, std::size_t index);
    // Takes the lock a held directory's use needs and, in a new reading of
    // the volume, checks again that its steps still lead to it.
    error held(directory_reading& where, access wanted);
    error check_steps(const directory_step* step);
    // The entry of the held directory a listing showed as ref, at its place:
    // error::file_not_found when the place holds no live entry now,
    // error::directory_changed when it holds another first cluster.
    error find_listed(directory_reading& where, const entry_ref& ref, directory*& d, std::size_t& index);
    // The first cluster of the directory entry e (of the directory at
    // parent), entered only as what it claims to be (see open_child).
    error enter_directory(std::uint32_t parent, const std::uint8_t* e, std::uint32_t& cluster);
    error directory_cluster_of(const std::uint8_t* e, std::uint32_t& cluster) const;
    error check_dot_entries(std::uint32_t cluster, std::uint32_t parent);

    // Who claims which cluster, counted once per reading of the volume at the
    // first need (see cluster_claims).
    error count_claims();
    // Whether chain (of the entry at slot of the directory at dir) may be
    // freed or overwritten: error::none when no other live entry claims a
    // cluster of it, else error::cross_linked with conflict filled in (the
    // other claimant, or the directory that could not be read); another
    // code when the FAT cannot be read.
    error check_claims(const std::vector<std::uint32_t>& chain, std::uint32_t dir, std::size_t slot,
                     claim_conflict& conflict);
    // The path of a live entry (not slot of the directory at skip_dir) whose
    // chain holds cluster, looked for from the root; "" when none does. What
    // it could not read is said in conflict (unread, search_error).
    std::string find_claimant(std::uint32_t cluster, std::uint32_t skip_dir, std::size_t skip_slot,
                              claim_conflict& conflict);
    // Writes every data pass of schedule over clusters, each pass flushed.
    error overwrite_clusters(const std::vector<std::uint32_t>& clusters, overwrite_schedule& schedule);

    error write_entries(const directory& dir, std::size_t first, std::size_t last);
    error free_slot(directory& dir, std::size_t& index);
    // Makes entry index of d, its end mark, a slot to write: the entry after
    // it becomes the end mark first.
    error take_end_mark(directory& d, std::size_t index);
    // A free entry of d (a deleted one, or the end mark) in the piece (see
    // ATOMIC_BYTES) that holds a file of the same base name as name11: a
    // later rename of one over the other is then one write. False when
    // there is none.
    bool namesake_slot(const directory& d, const std::uint8_t* name11, std::size_t& index) const;
    // What release_entry leaves of a file's entry: nothing (its long-name
    // slots deleted with it), or an empty file of the same name.
    enum class release_end { deleted, emptied };
    // Frees the chain of file entry index of d and deletes or empties the
    // entry, in steps after each of which the disk holds a consistent
    // volume, so that a cut at any write loses at most a few clusters,
    // never the chain (see the definition).
    error release_entry(directory& d, std::size_t index, release_end end);
    // The chain release_entry frees (see the definition).
    error release_chain(const std::uint8_t* entry, std::vector<std::uint32_t>& out);
    // The chain of an entry, bounded as its kind (file or directory) allows.
    error entry_chain(const std::uint8_t* entry, std::vector<std::uint32_t>& out) {
        if (entry[OFF_ATTR] & ATTR_DIRECTORY) return directory_chain_of(first_cluster(entry, g_.type()), out);
        return file_chain_of(first_cluster(entry, g_.type()), entry_size(entry), out);
    }
    // Returns the clusters of chain to the free pool (in memory).
    error free_chain(const std::vector<std::uint32_t>& chain);
    error file_chain(file_state& f);
    error update_entry(file_state& f);
    error data_io(const file_state& f, std::uint64_t offset, void* buffer, std::size_t size, bool writing);

    std::unique_ptr<disk::sector_device> dev_;
    layout g_;
    fat_table fat_;
    directory_cache dirs_;
    std::unique_ptr<write_back> cache_;
    std::unique_ptr<change_batch> batch_;
    // Counts the readings of the volume (at mount and after each lock taken):
    // what a listing found holds only within its reading.
    std::uint64_t reading_ = 0;
    cluster_claims claims_;
    // Directories this program has removed: a held directory is checked
    // again only when one has been since it was last looked at.
    std::uint64_t removals_ = 0;
    // Directories whose orphan long-name slots this reading has marked
    // deleted (see mark_deleted).
    std::unordered_set<std::uint32_t> swept_;
    std::uint64_t directory_bytes_read_ = 0;
    bool rehearsal_ = false;
};

}  // namespace dos::fat
