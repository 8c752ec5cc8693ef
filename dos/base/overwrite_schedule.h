// What a secure overwrite writes over what it frees, pass by pass: the
// schedule of passes and the bytes of each belong to the program that asks
// for the overwrite; where they go (which clusters, which bytes of which
// directory entries) belongs to the drive's file system, which alone knows
// its on-disk format.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dos {

// One pass over the deleted entries of a directory.
enum class entry_pass_kind {
    random,   // every byte of every entry its own random byte
    pattern,  // every byte the pass's value
    blank,    // the final pass: the entry left blank and deleted
};

struct entry_pass {
    entry_pass_kind kind = entry_pass_kind::blank;
    std::uint8_t value = 0;  // the byte of a pattern pass
};

class overwrite_schedule {
public:
    virtual ~overwrite_schedule() = default;

    // How many passes go over the clusters of a file or removed directory.
    virtual int data_passes() const = 0;
    // Fills buffer with size bytes of data pass k (0 .. data_passes() - 1).
    // Called for consecutive runs of one pass in order.
    virtual void fill_data(int pass, std::uint8_t* buffer, std::size_t size) = 0;

    // Entry pass k of a scrub of a directory's deleted entries, k counting
    // from 0 until a blank pass ends it. Asked once per pass of each part of
    // the directory rewritten, in order.
    virtual entry_pass begin_entry_pass(int k) = 0;
    // The next random byte, for a random entry pass.
    virtual std::uint8_t random_byte() = 0;

    // After each write of a data pass: done of total bytes of that pass.
    virtual void progress(int pass, std::uint64_t done, std::uint64_t total) {
        (void)pass, (void)done, (void)total;
    }
    // Asked between writes: true stops the overwrite where it is (a signal
    // arrived), and it then fails with error interrupted.
    virtual bool stop_requested() { return false; }
};

}  // namespace dos
