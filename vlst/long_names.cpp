// The long-name column of vlst: the option that asks for it, and the text
// shown in it.
#include "vlst/long_names.h"

#include "dos/shell_options.h"
#include "dos/base/shown_text.h"

namespace vlst {

bool take_long_names_option(int& argc, char** argv) { return dos::take_shell_option(argc, argv, LONG_NAMES_OPTION); }

std::string shown_long_name(const std::string& text) { return dos::shown(text, dos::text_source::host); }

}  // namespace vlst
