// A FAT12, FAT16 or FAT32 volume on a sector_device: the operations an image drive
// offers, built on the boot sector (boot_sector.h), the file allocation
// table (fat_table.h), directories and their entries (directory.h,
// dir_entry.h) and file data (file.cpp). Directories are held
// (directory_reading): reached once from the root, entry by entry, and every
// operation on a listed entry finds it at its place there; only the files a
// program writes of its own are reached by their paths.
//
// Changes are written in an order after which a crash leaves at worst lost
// clusters: an entry is marked deleted before its chain is freed, a new
// cluster is allocated in every FAT copy before anything points at it.
// Changes are gathered in a batch and written back in that order at its end
// (see change_batch in write_back.h).
// Directories read are kept in memory, exactly as on the disk (see
// directory_cache); a logical sector write empties that cache, so what it
// wrote is what the next directory read returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dos/base/drive.h"
#include "dos/fat/boot_sector.h"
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

    int open_root(directory_reading& where);
    // The entries of the held directory, "." and ".." first in a
    // subdirectory; each carries its place (slot + 1).
    int list(directory_reading& where, std::vector<dir_item>& out, bool long_names = true);
    // The entry name designates in the held directory, as a listing shows
    // it (letters compared without case; with long_names, name is typed
    // UTF-8 and an entry's long name answers to it too):
    // ERROR_FILE_NOT_FOUND when none, ERROR_AMBIGUOUS_NAME when more than
    // one entry does.
    int find(directory_reading& where, const std::string& name, bool want_directory, bool long_names, dir_item& out);
    // Enters the subdirectory a listing of parent showed as name and ref,
    // by its first cluster (never by a path): ERROR_PATH_NOT_FOUND when
    // parent no longer holds that entry at its place, ERROR_READ_FAULT
    // when it is the root itself. At its first use the directory must show
    // itself as what it claims to be, else that use fails with
    // ERROR_READ_FAULT: its "." names its own first cluster, its ".."
    // names parent (0 for the root; on FAT32 the root's cluster too).
    int open_child(directory_reading& parent, const std::string& name, const entry_ref& ref, directory_reading& out);
    // Deletes the file a listing of the held directory showed as name and
    // ref, found at its place and checked against what the listing showed
    // (never by a path): ERROR_FILE_NOT_FOUND when the place holds no such
    // entry now, ERROR_ACCESS_DENIED when it holds another cluster, a
    // read-only file or a directory.
    int remove_listed_file(directory_reading& where, const std::string& name, const entry_ref& ref);
    // Removes the empty subdirectory a listing showed as name and ref,
    // found at its place: ERROR_DIRECTORY_CHANGED when that place holds
    // another cluster now.
    int remove_listed_directory(directory_reading& where, const std::string& name, const entry_ref& ref);
    int set_listed_attributes(directory_reading& where, const std::string& name, const entry_ref& ref,
                              unsigned attributes);
    // Whether the held directory holds no entry but its "." and "..", as it
    // is now.
    int listed_is_empty(directory_reading& where, bool& empty);
    // The clusters of the entry a listing showed as name and ref, in chain
    // order, as the FAT gives them: every cluster of a file, whatever its
    // size says (see file_chain_limit), every cluster of a directory.
    // ERROR_READ_FAULT for a chain that loops, leaves the volume or is
    // longer than its object may be.
    int listed_allocation(directory_reading& where, const std::string& name, const entry_ref& ref,
                          std::vector<std::uint32_t>& clusters);
    // The clusters of the held directory itself; the fixed root of FAT12/16
    // has none (fixed_root set).
    int directory_allocation(directory_reading& where, std::vector<std::uint32_t>& clusters, bool& fixed_root);
    // Whether a cluster of the entry shown as name and ref (or, without a
    // name, of the held directory itself) is also claimed by the chain of
    // another live entry of the volume; other then names one, as a path
    // from the root ("\DIR\B.TXT"). The claims of every chain are counted
    // once per mount, at the first call.
    int shared_clusters(directory_reading& where, const std::string* name, const entry_ref* ref, bool& shared,
                        std::string& other);
    int free_space(disk_free& out);
    int open(const drive_path& path, open_mode mode, file_state& out);
    int create(const drive_path& path, file_state& out);
    int rename(const drive_path& from, const drive_path& to);

    int file_read(file_state& f, void* buffer, std::size_t size, std::size_t& got);
    int file_write(file_state& f, const void* buffer, std::size_t size);
    int file_truncate(file_state& f);
    int file_size(const file_state& f, std::uint64_t& out) const;
    // Pushes everything written so far to the device.
    int sync();
    // Locks the image for changing now (see use): ERROR_SHARING_VIOLATION
    // while another program holds it.
    int prepare_change() { return take_lock(access::change); }
    // The DOS error of a write-back that failed, or 0.
    int write_back_failure() const { return batch_->failure(); }

    int read_sectors(std::uint32_t first, std::uint32_t count, void* buffer);
    // Writes logical sectors below the file system; with flush they are on
    // the device before it returns, without it at the next flush_sectors.
    int write_sectors(std::uint32_t first, std::uint32_t count, const void* buffer, bool flush = true);
    // Pushes logical sector writes to the device.
    int flush_sectors();

    // The bytes a disk writes whole, whatever part of a write a power cut
    // lets through (see fat_table::PIECE_BYTES): changes that must reach the
    // disk together (the two entries of a rename over an existing file, an
    // end mark and the FAT entries it frees) lie within one such piece.
    static constexpr std::uint32_t ATOMIC_BYTES = fat_table::PIECE_BYTES;

    // FAT access (exposed for tests and checks).
    int fat_entry(std::uint32_t cluster, std::uint32_t& value) { return fat_.entry(cluster, value); }
    // The chain from first (0 = empty) of a file of size bytes, or of a
    // directory; ERROR_READ_FAULT when it loops, leaves the volume, ends in
    // a free, bad or reserved entry, or holds more clusters than such an
    // object may have.
    int file_chain_of(std::uint32_t first, std::uint64_t size, std::vector<std::uint32_t>& out) {
        return fat_.chain_of(first, out, file_chain_limit(size));
    }
    int directory_chain_of(std::uint32_t first, std::vector<std::uint32_t>& out) {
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

private:
    explicit volume(std::unique_ptr<disk::sector_device> device) : dev_(std::move(device)) {}

    std::uint64_t sector_position(std::uint64_t sector) const { return sector * g_.bytes_per_sector; }
    std::uint64_t cluster_position(std::uint32_t cluster) const {
        return sector_position(g_.cluster_sector(cluster));
    }
    std::uint32_t cluster_bytes() const { return g_.cluster_bytes(); }

    int reload_fat();
    // Locks the image for what the caller is about to do (a change takes
    // the exclusive lock) when the volume does not hold that lock yet; what
    // was read before the lock is read again.
    enum class access { read, change };
    int take_lock(access wanted);

    // Whether pending changes concern logical sectors [first, first + count):
    // they lie there, in the FAT, or free a cluster there.
    bool touches_pending(std::uint32_t first, std::uint32_t count);

    // The kept copy of a directory (at least up to its end mark; whole: all
    // of it), valid until the next directory is read or the cache emptied.
    int directory_at(std::uint32_t first, bool whole, directory*& out);
    // A copy of a directory, for changes that involve two.
    int read_directory(std::uint32_t first, bool whole, directory& out);
    int read_directory_from_disk(std::uint32_t first, bool whole, directory& out);
    int resolve_directory(const drive_path& path, std::size_t components, std::uint32_t& cluster);
    int locate(const drive_path& path, directory*& dir, std::size_t& index, bool whole);
    // Deletes entry index of d (a file), its long-name slots and its chain;
    // node, when given, is the first cluster the entry must still have.
    int remove_file_entry(directory& d, std::size_t index, const std::uint64_t* node);
    int remove_directory_entry(std::uint32_t parent, directory& parent_dir, std::size_t index);
    int set_entry_attributes(directory& d, std::size_t index, unsigned attributes);
    // Takes the lock a held directory's use needs and, in a new reading of
    // the volume, checks again that its steps still lead to it.
    int held(directory_reading& where, access wanted);
    int check_steps(const directory_step* step);
    // The entry of the held directory a listing showed as name and ref, at
    // its place: ERROR_FILE_NOT_FOUND when the place holds no entry shown
    // so now, ERROR_ACCESS_DENIED when it holds another first cluster.
    int find_listed(directory_reading& where, const std::string& name, const entry_ref& ref, directory*& d,
                    std::size_t& index);
    // The first cluster of the directory entry e (of the directory at
    // parent), entered only as what it claims to be (see open_child).
    int enter_directory(std::uint32_t parent, const std::uint8_t* e, std::uint32_t& cluster);
    int directory_cluster_of(const std::uint8_t* e, std::uint32_t& cluster) const;
    int check_dot_entries(std::uint32_t cluster, std::uint32_t parent);
    // Counts, once, how many live entries claim each cluster (2 meaning two
    // or more); finds a live entry other than the one at slot of directory
    // at whose chain holds cluster, and its path.
    int count_claims();
    void claim(const std::vector<std::uint32_t>& chain);
    unsigned claims_of(std::uint32_t cluster) const;
    int find_claimant(std::uint32_t cluster, std::uint32_t at, std::size_t slot, std::string& path);
    void list_entries(const directory& d, std::uint32_t cluster, std::vector<dir_item>& out, bool long_names);
    int write_entries(const directory& dir, std::size_t first, std::size_t last);
    int free_slot(directory& dir, std::size_t& index);
    // Makes entry index of d, its end mark, a slot to write: the entry after
    // it becomes the end mark first.
    int take_end_mark(directory& d, std::size_t index);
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
    int release_entry(directory& d, std::size_t index, release_end end);
    // The chain release_entry frees (see the definition).
    int release_chain(const std::uint8_t* entry, std::vector<std::uint32_t>& out);
    // The chain of an entry, bounded as its kind (file or directory) allows.
    int entry_chain(const std::uint8_t* entry, std::vector<std::uint32_t>& out) {
        if (entry[OFF_ATTR] & ATTR_DIRECTORY) return directory_chain_of(first_cluster(entry, g_.type()), out);
        return file_chain_of(first_cluster(entry, g_.type()), entry_size(entry), out);
    }
    // Returns the clusters of chain to the free pool (in memory).
    int free_chain(const std::vector<std::uint32_t>& chain);
    int file_chain(file_state& f);
    int update_entry(file_state& f);
    int data_io(const file_state& f, std::uint64_t offset, void* buffer, std::size_t size, bool writing);

    std::unique_ptr<disk::sector_device> dev_;
    layout g_;
    fat_table fat_;
    directory_cache dirs_;
    std::unique_ptr<write_back> cache_;
    std::unique_ptr<change_batch> batch_;
    // Counts the readings of the volume (at mount and after each lock taken):
    // what a listing found holds only within its reading.
    std::uint64_t reading_ = 0;
    // How many live entries' chains claim each cluster, two bits a cluster
    // (0, 1, 2 = two or more), counted at the first need.
    std::vector<std::uint8_t> claims_;
    bool claims_counted_ = false;
    // Directories this program has removed: a held directory is checked
    // again only when one has been since it was last looked at.
    std::uint64_t removals_ = 0;
};

}  // namespace dos::fat
