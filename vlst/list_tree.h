// The walk of vlst over one directory or a tree.
#pragma once

#include <string>

#include "toolkit/dir_scan.h"

namespace vlst {

// Called once per directory with its entries, the recursion flag and its path.
using display_routine = void (*)(const toolkit::dir_list& entries, int recursive,
                                 const std::string& path);

// Lists dir_path (or, when the name pattern named exactly one directory and
// recursive is clear, that directory's contents), then, when recursive is
// set, every plain subdirectory in list order, depth-first.
void list_tree(const std::string& dir_path, unsigned attr_mask, int recursive, int sort_order,
               display_routine display);

}  // namespace vlst
