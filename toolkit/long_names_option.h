// "--long-names": the GNU-style option, outside the Command Modifier
// grammar, with which vrem and vlst select by long names as well and say
// them (each tool describes it in its own --help).
#pragma once

#include "dos/shell_options.h"

namespace toolkit {

constexpr const char* LONG_NAMES_OPTION = "--long-names";

// Takes every "--long-names" (letter case ignored) out of argv, so that the
// Command Modifier reader never sees it; argc shrinks to match. Returns
// whether one was there.
inline bool take_long_names_option(int& argc, char** argv) {
    return dos::take_shell_option(argc, argv, LONG_NAMES_OPTION);
}

}  // namespace toolkit
