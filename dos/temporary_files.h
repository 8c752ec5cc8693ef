// The layer's side of temporary files: what release_drives calls.
#pragma once

namespace dos {

// Removes every registered temporary file (through the drives, which must
// still be there).
void remove_temporary_files();

}  // namespace dos
