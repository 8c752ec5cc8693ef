// The long-name column of vlst: the option that asks for it, and the text
// shown in it.
#include "vlst/long_names.h"

#include "toolkit/long_names_option.h"

#include "dos/shell_options.h"
#include "dos/base/shown_text.h"

namespace vlst {

namespace {

constexpr dos::shell_option_help own_options[] = {
    {toolkit::LONG_NAMES_OPTION,
     "Adds each entry's long name after the columns (the host\n"
     "name on a host drive, the long name on a disk image) and\n"
     "selects by long names as well."},
};

}  // namespace

std::span<const dos::shell_option_help> own_shell_options() { return own_options; }

std::string shown_long_name(const std::string& text) {
    return dos::shown(dos::path_part_text(text), dos::text_source::host);
}

}  // namespace vlst
