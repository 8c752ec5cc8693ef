// Recognising the container of a disk image by its signatures.
#include "dos/disk/disk_container.h"

#include <cstdint>
#include <cstring>

#include "dos/base/codes.h"
#include "dos/disk/vhd_container.h"

namespace dos::disk {

namespace {

// The name of a container format that first holds, or nullptr for none
// (first: the first 512 bytes of the file).
const char* other_container(const std::uint8_t* first) {
    if (std::memcmp(first, "QFI\xFB", 4) == 0) return first[7] == 1 ? "QCOW" : "qcow2";
    if (std::memcmp(first, "QED\0", 4) == 0) return "QED";
    if (std::memcmp(first, "KDMV", 4) == 0 || std::memcmp(first, "COWD", 4) == 0) return "VMDK";
    if (std::memcmp(first, "# Disk DescriptorFile", 21) == 0) return "VMDK (descriptor)";
    // A VDI opens with a line of text ("<<< ... Disk Image >>>") and has its
    // signature at 40h.
    if (std::memcmp(first, "<<< ", 4) == 0 && std::memcmp(first + 64, "\x7F\x10\xDA\xBE", 4) == 0) return "VDI";
    if (std::memcmp(first, "vhdxfile", 8) == 0) return "VHDX";
    return nullptr;
}

}  // namespace

std::unique_ptr<sector_device> open_container(std::unique_ptr<sector_device> file, std::string& why) {
    const std::uint64_t size = file->host_size();
    if (size < vhd::FOOTER_BYTES) return file;  // too small for any container: refused as a volume
    std::uint8_t head[vhd::FOOTER_BYTES], tail[vhd::FOOTER_BYTES];
    if (file->read(0, head, sizeof head) != error::none) {
        why = "cannot read its first sector";
        return nullptr;
    }
    if (const char* kind = other_container(head)) {
        why = std::string("a ") + kind + " image, which drives do not read: qemu-img convert -O raw makes a raw image of it";
        return nullptr;
    }
    if (file->read(size - vhd::FOOTER_BYTES, tail, sizeof tail) != error::none) {
        why = "cannot read its last sector";
        return nullptr;
    }
    if (!vhd::has_footer_cookie(tail) && !vhd::has_footer_cookie(head)) return file;
    return vhd::open(std::move(file), head, tail, why);
}

}  // namespace dos::disk
