// The current drive and directory of a run set by a test, as a shell that
// had changed to them would have left them: the tools themselves never
// change either (they take the shell's working directory at start-up).
#pragma once

#include <string>

#include "dos/dos.h"
#include "dos/drive_table.h"

namespace test_paths {

// Makes the directory path names (opened as the tools open a typed path)
// the current directory of its drive: 0 or the DOS code.
inline dos::error change_directory(const std::string& path) {
    dos::listed_dir dir;
    const dos::result<dos::listed_dir> opened = dos::open_directory(path);
    if (!opened.ok()) return opened.code();
    dir = opened.value();
    const std::string full = dos::directory_path(dir, false);  // "C:\A\B", or "C:\" for a root
    dos::drive_path names;
    for (std::size_t at = 3; at < full.size();) {
        const std::size_t end = full.find('\\', at);
        names.push_back(full.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? full.size() : end + 1;
    }
    dos::current_dir_of(full[0] - 'A') = std::move(names);
    return dos::error::none;
}

// Makes drive number (1 = A) the current drive; an unmapped letter changes
// nothing, and 0 puts back "no current drive" in a run that started
// without one.
inline void select_drive(int number) { dos::set_current_drive_index(number - 1); }

}  // namespace test_paths
