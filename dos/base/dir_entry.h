// One entry of a directory, the one record every layer passes on: a drive's
// listing makes it, the services hand it on, the tools keep it in their
// lists and act on it. It carries what identifies the very entry listed
// (entry_ref), so that every action on it goes to that entry and no other,
// without its name being looked up again.
#pragma once

#include <cstdint>
#include <string>

#include "dos/base/entry_ref.h"
#include "dos/base/rare_text.h"

namespace dos {

// (Fields are ordered so that none is padded: a large directory holds one
// of these per entry while it is listed.)
struct dir_entry {
    std::string name;              // 8.3 name, upper case, no "." appended ("README", "A.TXT", ".", "..")
    std::uint8_t attributes = 0;   // DOS attribute byte
    // A plain directory kept in a list only so that a walk can descend into
    // it: its name did not match what was asked for.
    bool unmatched = false;
    // False for a file a listing named without looking at it (see
    // list_request::look_later): its attributes, times, size and identity
    // are unknown until it is looked at.
    bool looked = true;
    // The bytes the drive allocated to the entry when it knows them (a host
    // file: st_blocks x 512); otherwise the size in whole clusters counts.
    bool allocated_known = false;
    std::uint16_t date = 0;        // DOS packed date
    std::uint16_t time = 0;        // DOS packed time
    entry_ref ref;                 // which entry it is (see entry_ref)
    std::uint64_t size = 0;        // bytes (0 for a directory)
    std::uint64_t allocated = 0;   // when allocated_known
    // The entry's long name: the host name on a host drive, the text of the
    // long-name slots on an image (absent when it has none, or when the
    // listing was not asked for long names).
    rare_text long_name{};
};

}  // namespace dos
