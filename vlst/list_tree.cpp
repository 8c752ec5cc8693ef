// Depth-first walk: each directory is shown before its subdirectories.
#include "vlst/list_tree.h"

#include <vector>

#include "toolkit/file_spec.h"

namespace vlst {

void list_tree(const std::string& dir_path, unsigned attr_mask, int recursive, int sort_order,
               display_routine display) {
    std::string path = dir_path;
    toolkit::dir_list entries;
    int named_dir = -1;
    toolkit::get_dir(path, attr_mask, sort_order, named_dir, entries);

    if (!recursive && named_dir >= 0 && static_cast<std::size_t>(named_dir) < entries.size()) {
        // The file-spec named one directory: list what is inside it.
        const std::string spec =
            toolkit::join_entry_path(path, entries[static_cast<std::size_t>(named_dir)].name) + "\\";
        std::string inner_path;
        int dropped_recursive = 0;
        toolkit::parse_file_spec(spec, 0, inner_path, dropped_recursive);
        path = inner_path;
        entries.clear();
        named_dir = -1;
        toolkit::get_dir(path, attr_mask, sort_order, named_dir, entries);
    }

    display(entries, recursive, path);
    if (!recursive) return;

    // Keep only the names to descend into, so that each level of a deep walk
    // holds its subdirectory names and not its whole entry list.
    std::vector<std::string> subdirectories;
    for (const toolkit::dir_entry& e : entries)
        if (toolkit::is_plain_directory(e.attributes)) subdirectories.push_back(e.name);
    toolkit::dir_list().swap(entries);

    for (const std::string& name : subdirectories)
        list_tree(toolkit::join_entry_path(path, name), attr_mask, recursive, sort_order, display);
}

}  // namespace vlst
