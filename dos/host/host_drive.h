// The drive kind that is a host directory.
#pragma once

#include <memory>
#include <string>

#include "dos/base/change_policy.h"
#include "dos/base/drive.h"

namespace dos {

// The drive for a mapping value that names a directory; nullptr with why
// set when it cannot be used. policy: whether its changes are made or only
// rehearsed.
std::unique_ptr<drive> make_host_drive(const std::string& host_dir, std::string& why,
                                       change_policy policy = change_policy::apply);

}  // namespace dos
