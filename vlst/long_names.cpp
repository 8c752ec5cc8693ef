// The text shown in vlst's long-name column.
#include "vlst/long_names.h"

#include "dos/base/shown_text.h"

namespace vlst {

std::string shown_long_name(const std::string& text) {
    return dos::shown(dos::path_part_text(text), dos::text_source::host);
}

}  // namespace vlst
