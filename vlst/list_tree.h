// The walk of vlst over one directory or a tree.
#pragma once

#include <string>

#include "toolkit/walk.h"
#include "vlst/display.h"

namespace vlst {

// What list_tree listed: top, the directory the walk started in (the one
// the file-spec names, also when it names it without a final backslash),
// that directory as it was held, and how many directories could not be read.
struct listed_tree {
    std::string top;
    dos::listed_dir top_directory;
    long unreadable = 0;
};

// Lists the directory of spec (or, when its name pattern named exactly one
// directory and it is not recursive, that directory's contents), then, when
// recursive, every plain subdirectory in list order, depth first, each
// directory before its subdirectories, into state (entries in the sort order
// of its settings), and says what it listed into out. A directory that
// cannot be read is reported on standard error with its reason and the walk
// goes on. The run ends where the walk ends it (see toolkit::walk_tree).
toolkit::run_step list_tree(const toolkit::file_spec& spec, unsigned attr_mask, listing_state& state,
                            listed_tree& out);

}  // namespace vlst
