// The refusals made before "Are you sure": what cannot be done safely is
// never asked about.
#include "vrem/refusals.h"

#include "dos/dos.h"
#include "dos/base/ascii_case.h"
#include "toolkit/pager.h"

namespace vrem {

refusal check_request(const delete_settings& settings, const toolkit::file_spec& spec) {
    if (spec.recursive && dos::is_host_root(spec.directory)) return refusal::host_root;
    if (settings.secure_passes > 0 && !spec.dir_path.empty()) {
        const int drive = dos::upper_ascii(spec.dir_path[0]) - 'A' + 1;
        if (dos::is_host_drive(drive)) return refusal::secure_on_host_drive;
    }
    return refusal::none;
}

std::string refusal_message(refusal reason, char letter) {
    switch (reason) {
    case refusal::host_root:
        return toolkit::format_text(
            "\n%c:\\ is the host's root directory \"/\": a recursive delete from there would reach "
            "every file of the system, so it is refused.\n"
            "Map a directory as the drive instead, for example: export DOSDRIVE_%c=$HOME/dosroot\n",
            letter, letter);
    case refusal::secure_on_host_drive:
        // The first line is the drive error the overwrite meets on a drive
        // without a boot sector; the second says where it works and why.
        return toolkit::format_text(
            "\nDrive error reading boot sector on drive %c:.\n"
            "/secure and /patterns work on image drives only (DOSDRIVE_%c set to a FAT image or device): "
            "a host file system keeps names and data in journals and blocks that no tool working "
            "through it can reach.\n",
            letter, letter);
    case refusal::none: break;
    }
    return {};
}

}  // namespace vrem
