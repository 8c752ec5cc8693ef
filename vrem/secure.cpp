// The secure overwrite.
//
// The overwrite passes work on FAT12/FAT16 volumes through logical sector
// reads and writes; they come with image drive support and are not written
// yet. Host drives have no sectors: their boot sector cannot be read, so
// secure_setup ends the run with the drive error before anything is
// deleted, and the four overwrite operations below are never reached. Until
// the passes are in, secure_setup also refuses a drive whose boot sector
// does read, and the overwrite operations report every call as a failed
// overwrite rather than pretend that anything was overwritten.
#include "vrem/secure.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "dos/dos.h"
#include "toolkit/pager.h"

namespace vrem {

namespace {

// Room for one sector of any FAT sector size (512 to 4096 bytes).
constexpr std::size_t LARGEST_SECTOR = 4096;

}  // namespace

void secure_setup(char letter) {
    // The buffer holds one sector of the drive, whatever its size.
    std::size_t sector_size = LARGEST_SECTOR;
    dos::disk_free space;
    if (dos::get_disk_free_space(letter - 'A' + 1, space) == 0 && space.bytes_per_sector > sector_size)
        sector_size = space.bytes_per_sector;
    std::vector<std::uint8_t> boot_sector(sector_size);
    if (dos::absolute_read(letter - 'A', 0, 1, boot_sector.data()) != 0) {
        toolkit::paged_printf("\nDrive error reading boot sector on drive %c:.\n", letter);
        dos::end_program(1);
    }
    toolkit::paged_printf("\nSecure overwrite is not available on drive %c: in this version.\n",
                          letter);
    dos::end_program(1);
}

void overwrite_file(const std::string& full_name) {
    toolkit::paged_printf("Error overwriting file %s\n", full_name.c_str());
}

void scrub_directory(const std::string& dir) {
    toolkit::paged_printf("Error overwriting directory %s\n", dir.c_str());
}

void record_directory_clusters(const std::string& dir) { (void)dir; }

void overwrite_directory_clusters(const std::string& dir) {
    toolkit::paged_printf("Error overwriting directory %s\n", dir.c_str());
}

}  // namespace vrem
