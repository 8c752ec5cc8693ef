// The lookups of the entries of one open host directory, made together:
// through io_uring when the program was built with it and the kernel lets
// it be used, else one plain call after another.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <vector>

namespace dos {

// What one entry's lookup gave: its status (as lstat reports it) or the
// error number of the failed lookup.
struct entry_lookup {
    struct stat st;
    int error = 0;
};

// Looks up names[k] relative to dir_fd for each k in the list, without
// following a link, into out (resized to names' count, in their order).
void look_up_entries(int dir_fd, const std::vector<const char*>& names, std::vector<entry_lookup>& out);

}  // namespace dos
