// The layer's side of temporary files: what release_drives calls.
#pragma once

namespace dos {

// Removes every registered temporary file (through the drives, which must
// still be there).
void remove_temporary_files();

// From now until the program ends, the first SIGINT, SIGTERM or SIGHUP is
// held until the next operation of the layer, which writes back every
// drive's pending changes before the program ends by that signal (an image
// drive calls this when it first changes the volume).
void hold_signals_for_changes();

}  // namespace dos
