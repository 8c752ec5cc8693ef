// File-specs: resolving a wildcarded path with optional "..." to a directory,
// a recursion flag and a compiled name pattern, and matching names.
#pragma once

#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/base/name_match.h"
#include "toolkit/debug_report.h"
#include "toolkit/run_step.h"

namespace toolkit {

// A compiled file-name pattern: pieces "*", "?" and literal runs, in order.
// With long names, the name as typed instead (long_form), the one pattern an
// entry's long name and its 8.3 name are both matched to (see
// dos::long_pattern::matches_entry); pieces then serve no matching.
struct name_pattern {
    std::vector<std::string> pieces;
    bool long_names = false;
    dos::long_pattern long_form;
    // With long names on a host drive: a host name that is the typed name
    // byte for byte is taken before the names that answer to it only
    // without regard to case (host names are case-sensitive; on an image
    // no name is preferred, and a typed name two entries answer to is
    // ambiguous).
    bool exact_first = false;
    // The pieces joined again ("*.C").
    std::string text() const;
};

// What one file-spec selects.
struct file_spec {
    std::string dir_path;  // "C:\" or "C:\WORK", for what the run says
    bool recursive = false;
    name_pattern pattern;
    dos::listed_dir directory;  // the directory itself, reached once and held
    bool long_names = false;    // names given and shown as long names
};

// Parses spec into out: the absolute directory, the recursion flag and the
// compiled file name. spec is in the form its drive keeps names: a typed
// file-spec goes through dos::typed_path first, once. exact_name set: a
// name is taken literally. With long_names, spec is UTF-8 as typed: each
// directory component and the file name also answer to long names. The run
// ends when the directory cannot be used (see resolve_directory), with
// status 1 when it does not exist (after its message on standard error),
// and with status 1 after the report when debug is path.
run_step parse_file_spec(const std::string& spec, bool exact_name, debug_report debug, file_spec& out,
                         bool long_names = false);

// What resolve_directory found.
struct [[nodiscard]] directory_lookup {
    enum class result {
        found,    // out and held hold the directory
        missing,  // no such directory (a file, an unknown drive, ...)
        fault,    // it cannot be used: said, and the run ends (step)
    };
    result found = result::missing;
    run_step step = run_step::go_on();
};

// Absolute path of directory text dir into out, and the directory itself
// into held (reached once, from its drive's root). Reads the drive's
// current directory but changes no current drive or directory. A fault,
// after its message, ends the run: with status 1 when there is no current
// directory to resolve dir against, the drive is another program's or the
// directory cannot be read, with status 2 when more than one entry answers
// to a name of the path.
directory_lookup resolve_directory(const std::string& dir, std::string& out, dos::listed_dir& held,
                                   bool long_names = false);

// The path report of "/debug=path": the directory, the recursion flag and
// the file name as read; the run then ends with status 1.
run_step report_path_reading(const std::string& dir_path, bool recursive, const std::string& file_part,
                             bool long_names = false);

enum class match_result { none, wildcard, exact };

// none: no match; wildcard: a match with a wildcard against some character;
// exact: a match of the name as written. name is in its dotted form (see
// dotted_name).
match_result match_name(const name_pattern& pattern, const std::string& name);

// The form a DOS name is matched, ordered and shown in: a name without
// extension with a final "." ("README" is "README."), so that "*." and
// "TEMP." select it as DOS does. Written into out, which is returned.
const std::string& dotted_name(const std::string& dos_name, std::string& out);
std::string dotted_name(const std::string& dos_name);

// The other way: a name (or an exact name pattern) without its final "."
// ("README." is "README", "TEMP.*" stays).
std::string undotted_name(const std::string& name);

// Compiles a file name (no defaults applied).
name_pattern compile_name_pattern(const std::string& file_name);

}  // namespace toolkit
