// The directory walk shared by the tools: one directory, or a whole tree,
// read with get_dir and handed to a visitor before and after its
// subdirectories, with every directory that cannot be read reported to the
// visitor as an error of that directory.
#pragma once

#include <string>
#include <vector>

#include "toolkit/date_time.h"
#include "toolkit/dir_scan.h"
#include "toolkit/file_spec.h"
#include "toolkit/messages.h"
#include "toolkit/run_step.h"

namespace toolkit {

// Why a directory could not be walked.
enum class walk_fault {
    unreadable,         // get_dir failed: missing, access denied, damaged (dos_code)
    loop,               // the directory is one of its own ancestors (never entered)
    other_file_system,  // on another file system than the walk's top (never entered)
};

// A directory the walk could not read or enter.
struct [[nodiscard]] walk_error {
    walk_fault fault = walk_fault::unreadable;
    dos::error dos_code = dos::error::none;  // why; error::read_fault for a loop
    std::string dir;   // the directory's path
    // The reason text: the code's reason, or "directory contains itself".
    std::string reason() const;
};

// What a visitor tells the walk after the pre-order visit.
enum class walk_step {
    descend,  // go on into the subdirectories
    prune,    // leave the subdirectories out
};

// Where the walk found a directory: the listing of the directory that holds
// it and its entry there. Both null for the top directory.
struct walk_origin {
    const dir_scan* parent = nullptr;
    const dir_entry* entry = nullptr;
};

// The visitor: called with each directory's path and its entries.
class walk_visitor {
public:
    virtual ~walk_visitor() = default;
    // Before the subdirectories (the top directory first).
    virtual walk_step enter(const std::string& dir, const dir_list& entries) = 0;
    // After every subdirectory has been walked (the top directory last),
    // with the directory as its listing keeps it and where it was found (a
    // visitor that deletes what it was shown takes the listings from
    // scan.directory and origin.parent->directory).
    virtual void leave(const std::string& dir, const dir_scan& scan, const walk_origin& origin) = 0;
    // A directory that could not be read or entered; it gets neither enter
    // nor leave. The walk goes on with the rest.
    virtual void failed(const walk_error& error) = 0;
};

// What to walk: the file-spec as parsed, the attribute mask for get_dir,
// the order of the entries and the run's report mode (for the file-spec the
// walk parses again).
struct walk_request {
    file_spec spec;
    unsigned attr_mask = 0;
    sort_order order = sort_order::by_name;
    debug_report debug = debug_report::none;
    // The paths handed to the visitor are made of long names (a run with
    // long names that says them).
    bool long_paths = false;
    // What the walk's scans ask of the drive besides the pattern's names:
    // long names, and files by name alone (see scan_options).
    bool long_names = false;
    bool look_later = false;
    // Without recursion, directories the pattern does not name are left
    // out of the scans (a listing tells them apart from an empty directory
    // and keeps them).
    bool leave_unnamed_directories = false;
    // A subdirectory on another file system than the top directory walked
    // (a mount point on a host drive) is not entered: the visitor hears of
    // it as walk_fault::other_file_system.
    bool one_file_system = false;
};

// Walks request; top receives the top directory as walked. Without
// recursion, a file-spec that named one plain directory exactly walks that
// directory's contents instead (when debug is path, the report is of that
// directory, and the run ends instead). A scan that runs out of memory ends
// the run at once: no visitor is called after it.
run_step walk_tree(const walk_request& request, walk_visitor& visitor, std::string& top);

}  // namespace toolkit
