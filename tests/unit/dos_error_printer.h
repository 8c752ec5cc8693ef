// How a test shows a dos::error when an expectation about one fails: its
// number and name.
#pragma once

#include <ostream>

#include "dos/base/codes.h"

namespace dos {

inline std::ostream& operator<<(std::ostream& os, error e) { return os << "error " << code_of(e); }

}  // namespace dos
