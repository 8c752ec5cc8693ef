// "--long-names": a GNU-style option outside the Command Modifier grammar
// with which vrem selects by long names as well and says them.
#pragma once

#include <span>

#include "dos/shell_options.h"

namespace vrem {

constexpr const char* LONG_NAMES_OPTION = "--long-names";

// vrem's own options in Unix form, as --help describes them.
std::span<const dos::shell_option_help> own_shell_options();

// Takes every "--long-names" (letter case ignored) out of argv, so that the
// Command Modifier reader never sees it; argc shrinks to match. Returns
// whether one was there.
bool take_long_names_option(int& argc, char** argv);

}  // namespace vrem
