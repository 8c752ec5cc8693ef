// The long-name column that "--long-names" adds after the usual columns
// (the host name on a host drive, the text of the long-name slots on an
// image).
#pragma once

#include <string>

namespace vlst {

// A long name (UTF-8 text, or a host name's raw bytes) as the screen may
// show it: as host text is shown (see dos/base/shown_text.h): printable ASCII as
// it is; in a UTF-8 locale every other complete UTF-8 character too, but
// control characters; everything else as "_". A "\" or "/" in it (a host
// name may hold "\") is "_" too, as in every path the tools show.
std::string shown_long_name(const std::string& text);

}  // namespace vlst
