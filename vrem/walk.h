// The deletion walk: reading each directory, descending into subdirectories
// first, selecting, confirming and deleting files, and removing the
// directories the deletion empties.
#pragma once

#include <string>

#include "toolkit/dir_scan.h"

namespace vrem {

// Hidden, system and directory entries are read as well as plain files.
constexpr unsigned WALK_ATTRIBUTE_MASK = 0x16;

// Deletes the selected files of dir (and, when recursive, of its whole tree,
// depth first). When the file-spec named one plain directory exactly, dir is
// replaced by that directory. Returns 1 when dir was emptied (nothing kept
// back and every subdirectory removed), else 0.
int walk_directory(std::string& dir, unsigned attr_mask, int recursive);

// Deletes the files of list that pass the selection and the questions.
// Returns 1 when no listed file was kept back, else 0.
int delete_listed_files(const toolkit::dir_list& list, const std::string& dir);

// The per-directory question (or "Directory" line). 0: go on; 1: declined.
int ask_directory(const std::string& dir);

// The per-file question (or listing line). 0: delete; 1: leave this file;
// 2: leave it and the rest of the directory.
int ask_file(const toolkit::dir_entry& entry);

// Removes dir when allowed, empty, not the current directory nor a root, and
// (with /verify=all) accepted. 0 when removed, 1 when not.
int remove_emptied_directory(const std::string& dir);

// 0: dir holds more than "." and ".."; 1: only those; -1: nothing found.
int directory_is_empty(const std::string& dir);

// The full name of entry name in dir: dir, a backslash unless dir already
// ends in one, and the name.
std::string full_file_name(const std::string& dir, const std::string& name);

}  // namespace vrem
