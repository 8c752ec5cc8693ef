// The walk of vlst over one directory or a tree.
#pragma once

#include <string>

#include "toolkit/walk.h"

namespace vlst {

// Called once per directory with its entries, the recursion flag and its path.
using display_routine = void (*)(const toolkit::dir_list& entries, bool recursive,
                                 const std::string& path);

// Lists the directory of spec (or, when its name pattern named exactly one
// directory and it is not recursive, that directory's contents), then, when
// recursive, every plain subdirectory in list order, depth first, each
// directory before its subdirectories. A directory that cannot be read is
// reported on standard error with its reason and the walk goes on. Returns
// the number of such directories.
[[nodiscard]] long list_tree(const toolkit::file_spec& spec, unsigned attr_mask, int sort_order,
                             display_routine display);

}  // namespace vlst
