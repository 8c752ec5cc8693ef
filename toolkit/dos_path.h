// Joining DOS paths.
#pragma once

#include <string>

namespace toolkit {

// dir, a backslash unless dir already ends in one (a root, "C:\") or in a
// colon (a drive, "C:"), and name: "C:\" + "A.TXT" gives "C:\A.TXT",
// "C:\WORK" + "*.*" gives "C:\WORK\*.*".
inline std::string join_dos_path(const std::string& dir, const std::string& name) {
    if (!dir.empty() && (dir.back() == '\\' || dir.back() == ':')) return dir + name;
    return dir + "\\" + name;
}

}  // namespace toolkit
