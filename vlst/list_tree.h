// The walk of vlst over one directory or a tree.
#pragma once

#include <string>

#include "toolkit/walk.h"
#include "vlst/display.h"

namespace vlst {

// Lists the directory of spec (or, when its name pattern named exactly one
// directory and it is not recursive, that directory's contents), then, when
// recursive, every plain subdirectory in list order, depth first, each
// directory before its subdirectories, into state (entries in the sort order
// of its settings). A directory that cannot be read is reported on standard
// error with its reason and the walk goes on. Returns the number of such
// directories. top receives the directory the walk started in: the one the
// file-spec names, also when it names it without a final backslash.
[[nodiscard]] long list_tree(const toolkit::file_spec& spec, unsigned attr_mask, listing_state& state,
                             std::string& top, dos::listed_dir& top_directory);

}  // namespace vlst
