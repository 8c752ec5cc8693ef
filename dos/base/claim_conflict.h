// Why a drive refused to free or overwrite an entry's clusters: another live
// entry claims some of them too (a cross-link of a damaged volume), or a
// directory of the volume could not be read, so that what it holds may
// claim them.
#pragma once

#include <string>

#include "dos/base/codes.h"

namespace dos {

struct claim_conflict {
    // A directory could not be read: other names it, and read_error says why.
    bool unproven = false;
    // The other claimant ("\KEEP\K.TXT"), or the directory that could not be
    // read, as a path from the drive's root.
    std::string other;
    error read_error = error::none;
    // unproven: this is the first refusal since the directory was found
    // unreadable (its fault is said once).
    bool first_time = false;
    // The clusters are shared, but the search for the other claimant could
    // not read all it looked at: where (a directory, or the entry whose chain
    // could not be followed) and why; other then names the one found, or
    // none.
    std::string unread;
    bool unread_directory = false;
    error search_error = error::none;
};

}  // namespace dos
