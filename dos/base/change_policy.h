// Whether a drive's changes reach the host or the device, or are only
// rehearsed: every check made and every decision taken as for the real
// change, the result kept in the drive's memory (so that later decisions see
// it), nothing written. A dry run of a delete is a rehearsal.
#pragma once

namespace dos {

enum class change_policy {
    apply,     // changes are made
    rehearse,  // changes are checked and kept in memory, never written
};

}  // namespace dos
