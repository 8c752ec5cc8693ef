// The deletion walk: reading each directory, descending into subdirectories
// first, selecting, confirming and deleting files, and removing the
// directories the deletion empties.
#pragma once

#include <string>

#include "toolkit/dir_scan.h"
#include "toolkit/file_spec.h"
#include "vrem/secure.h"
#include "vrem/settings.h"

namespace vrem {

// Hidden, system and directory entries are read as well as plain files.
constexpr unsigned WALK_ATTRIBUTE_MASK = dos::ATTR_HIDDEN | dos::ATTR_SYSTEM | dos::ATTR_DIRECTORY;

// The working state of one delete run: the settings it reads, the counters
// it keeps and, with "/secure", the overwrite's state.
struct delete_run {
    const delete_settings& settings;
    run_counters& counters;
    secure_state* secure = nullptr;
};

enum class walk_outcome {
    emptied,  // nothing kept back and every subdirectory removed
    kept,     // something stays (kept back, declined, failed or unreadable)
};

enum class removal {
    removed,
    kept,  // not allowed, not empty, declined or failed
};

enum class emptiness {
    empty,       // only "." and ".."
    not_empty,
    unreadable,  // reported, and counted as a failure
};

enum class directory_answer { go_on, declined };
enum class file_answer { remove, leave, leave_rest };

// What walk_directory did with the top directory: top, the directory
// walked (when the file-spec named one plain directory exactly, that
// directory), and top_directory, that directory as it was held.
struct walked_top {
    walk_outcome outcome = walk_outcome::kept;
    std::string top;
    dos::listed_dir top_directory;
};

// Deletes the selected files of spec's directory (and, when recursive, of
// its whole tree, depth first) and says into out what became of the top
// directory. Every directory that cannot be read is reported and counted as
// a failure. The run ends at once when the walk ends it (see
// toolkit::walk_tree).
toolkit::run_step walk_directory(delete_run& run, const toolkit::file_spec& spec, walked_top& out);

// Deletes the files of list that pass the selection and the questions, as
// the entries of the directory listed held (dir names it in messages). True
// when no listed file was kept back.
bool delete_listed_files(delete_run& run, const toolkit::dir_list& list, const std::string& dir,
                         const dos::listed_dir& listed);

// The per-directory question (or "Directory" line).
directory_answer ask_directory(const delete_settings& settings, const std::string& dir);

// The per-file question (with "/verify=all"); "/list" names a file only
// once it is deleted.
file_answer ask_file(const delete_settings& settings, const toolkit::dir_entry& entry);

// Removes the directory own holds (dir names it in messages) when allowed,
// empty, not the current directory nor a root, and (with /verify=all)
// accepted: its emptiness comes from its own listing, and it is removed
// through its parent as the entry it was reached by.
removal remove_emptied_directory(delete_run& run, const std::string& dir, const dos::listed_dir& own);

// Whether the directory own holds is empty now, read again through what is
// held of it; one that cannot be read is reported and counted.
emptiness directory_is_empty(delete_run& run, const std::string& dir, const dos::listed_dir& own);

}  // namespace vrem
