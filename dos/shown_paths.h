// DOS paths as text between the user and the drives: each path is shown,
// and taken when typed, in the form of the drive it names.
#pragma once

#include <string>
#include <string_view>

namespace dos {

// A DOS path as this run's terminal may show it: DOS text on an image
// drive, host text on a host drive (whose paths may hold a host name as
// typed). The drive is the one the path names, else the current one.
std::string shown_path(std::string_view path);
// With long_names, path is made of long names (UTF-8) and of DOS names as
// their characters (directory_path, a walk with long names): shown as
// host text is, whatever its drive.
std::string shown_path(std::string_view path, bool long_names);

// A path typed on the command line, in the form its drive keeps names: on
// an image drive in the OEM code page (typed_to_code_page), on a host drive
// as typed, so that a host name typed as it is still matches exactly.
std::string typed_path(const std::string& typed);

// A name typed for the directory dir_path (a DOS path), in the form that
// directory's drive keeps 8.3 names (see typed_path).
std::string typed_name_for(const std::string& dir_path, const std::string& typed);

}  // namespace dos
