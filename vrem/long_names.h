// "--long-names": a GNU-style option outside the Command Modifier grammar
// with which vrem selects by long names as well and says them.
#pragma once

#include <span>

#include "dos/shell_options.h"

namespace vrem {

// vrem's own options in Unix form, as --help describes them.
std::span<const dos::shell_option_help> own_shell_options();

}  // namespace vrem
