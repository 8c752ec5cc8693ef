// The report a run may give instead of doing its work: the listing tool's
// "/debug" shows how the toolkit reads a date/time value or a file-spec.
#pragma once

namespace toolkit {

enum class debug_report {
    none,
    date,  // the reading of the next date/time value, then status 0
    path,  // the reading of the next file-spec, then status 1
};

}  // namespace toolkit
