/*
 * Chooses for each path whether it is shown and taken as host text or as DOS text, by whether the
 * drive it names, else the current one, is a host drive; printable ASCII passes through unchanged.
 */
#include "dos/shown_paths.h"

#include "dos/base/ascii_case.h"
#include "dos/base/shown_text.h"
#include "dos/dos.h"

namespace dos {
namespace {

// The drive number (1 = A, 0 = current) of the drive a path names.
int drive_of(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':') {
        char letter = path[0];
        letter = upper_ascii(letter);
        // A colon after a non-letter gives -1: shown_path then uses DOS text and typed_name_for
        // keeps the text as typed.
        return letter >= 'A' && letter <= 'Z' ? letter - 'A' + 1 : -1;
    }
    return 0;
}

}  // namespace

std::string shown_path(std::string_view path) {
    if (all_printable_ascii(path)) return std::string(path);
    const int drive = drive_of(path);
    return shown(path, drive >= 0 && is_host_drive(drive) ? text_source::host : text_source::dos);
}

std::string shown_path(std::string_view path, bool long_names) {
    if (!long_names) return shown_path(path);
    return shown(path, text_source::host);
}

std::string typed_name_for(const std::string& dir_path, const std::string& typed) {
    if (all_printable_ascii(typed)) return typed;
    const int drive = drive_of(dir_path);
    if (drive < 0 || is_host_drive(drive)) return typed;
    return terminal_view().typed_to_code_page(typed);
}

// The path's own drive prefix decides, so it serves as its own directory.
std::string typed_path(const std::string& typed) { return typed_name_for(typed, typed); }

}  // namespace dos
