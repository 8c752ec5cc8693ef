// The container a disk image is kept in, recognised below the partition
// table: a raw image, a VHD (fixed or dynamic), or another format of PC
// emulators that is refused with the way to a raw copy.
#pragma once

#include <memory>
#include <string>

#include "dos/disk/sector_device.h"

namespace dos::disk {

// Returns the device of the disk held in file (the file itself for a raw
// image, the disk inside a VHD), or nullptr with why when the file is a
// container these drives do not read (qcow2, VMDK, VDI, VHDX, QED, a
// differencing VHD) or a damaged VHD. file's window must cover the whole file.
std::unique_ptr<sector_device> open_container(std::unique_ptr<sector_device> file, std::string& why);

}  // namespace dos::disk
