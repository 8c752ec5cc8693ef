// "--long-names": a GNU-style option outside the Command Modifier grammar
// that adds each entry's long name after the defined columns (the host name
// on a host drive, the text of the long-name slots on an image).
#pragma once

#include <string>

namespace vlst {

constexpr const char* LONG_NAMES_OPTION = "--long-names";

// Takes every "--long-names" (letter case ignored) out of argv, so that the
// Command Modifier reader never sees it; argc shrinks to match. Returns
// whether one was there.
bool take_long_names_option(int& argc, char** argv);

// True when the locale named by the first non-empty of LC_ALL, LC_CTYPE and
// LANG uses UTF-8 ("C.UTF-8", "en_US.utf8").
bool utf8_locale(const std::string& lc_all, const std::string& lc_ctype, const std::string& lang);

// A long name (UTF-8 text, or a host name's raw bytes) as the screen may show
// it: printable ASCII as it is; in a UTF-8 locale every other complete UTF-8
// character too, except control characters; everything else (controls, an
// invalid byte, in another locale any character outside ASCII) as one "_".
std::string shown_long_name(const std::string& text, bool utf8);

}  // namespace vlst
