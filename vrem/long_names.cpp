#include "vrem/long_names.h"

namespace vrem {

namespace {

constexpr dos::shell_option_help own_options[] = {
    {LONG_NAMES_OPTION,
     "Selects by long names as well (the host name on a host\n"
     "drive, the long name on a disk image) and says them."},
};

}  // namespace

std::span<const dos::shell_option_help> own_shell_options() { return own_options; }

bool take_long_names_option(int& argc, char** argv) { return dos::take_shell_option(argc, argv, LONG_NAMES_OPTION); }

}  // namespace vrem
