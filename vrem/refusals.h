// Requests vrem refuses before it asks anything: a secure overwrite on a
// drive that has no volume below its file system, and a recursive delete
// from the host's own root directory.
#pragma once

#include <string>

#include "toolkit/file_spec.h"
#include "vrem/settings.h"

namespace vrem {

enum class refusal {
    none,                // the request may go on to its question
    host_root,           // recursive, and the top directory is the host's "/"
    secure_on_host_drive,  // "/secure" or "/patterns" on a host directory
};

// Which refusal, if any, applies to the request (the host root first).
[[nodiscard]] refusal check_request(const delete_settings& settings, const toolkit::file_spec& spec);

// The message of a refusal about the drive of letter (upper case); empty
// for refusal::none.
std::string refusal_message(refusal reason, char letter);

}  // namespace vrem
