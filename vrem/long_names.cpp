/*
 * Describes vrem's one Unix-form option, the long-names switch, and returns it as a span for
 * option reading and --help.
 */
#include "vrem/long_names.h"

#include "toolkit/long_names_option.h"

namespace vrem {

namespace {

constexpr dos::shell_option_help own_options[] = {
    {toolkit::LONG_NAMES_OPTION,
     "Selects by long names as well (the host name on a host\n"
     "drive, the long name on a disk image) and says them."},
};

}  // namespace

// The span views a namespace-scope array, so it stays valid for the whole run.
std::span<const dos::shell_option_help> own_shell_options() { return own_options; }

}  // namespace vrem
