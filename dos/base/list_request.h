// What a directory listing is asked for, shared by the drives and the
// services: which names, and how much of each entry.
#pragma once

#include <string>

namespace dos {

// Which names a listing is asked for, so that a drive looks at no more of a
// directory than that: a name the filter refuses is left out without being
// looked at (unless it is a directory a walk needs).
class name_filter {
public:
    virtual ~name_filter() = default;
    // dos_name without a "." of its own appended; long_name "" when none.
    virtual bool wanted(const std::string& dos_name, const std::string& long_name) const = 0;
};

// What a listing gives of each entry.
struct list_request {
    const name_filter* filter = nullptr;  // null: every name
    bool keep_directories = true;         // directories the filter refuses are still listed
    bool long_names = true;               // each entry's long name is filled in
    // Files may be listed by name alone (looked false), to be looked at just
    // before they are acted on: one look a file rather than two.
    bool look_later = false;
};

}  // namespace dos
