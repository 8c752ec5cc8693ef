// Translation of host error numbers into DOS error codes.
#pragma once

#include "dos/base/codes.h"

namespace dos {

// which: what was being done, to choose between the read and write fault.
enum class host_action { lookup, read, write };
error dos_error_from_errno(int error_number, host_action which);

}  // namespace dos
