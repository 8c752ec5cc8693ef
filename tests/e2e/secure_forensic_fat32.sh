#!/bin/bash
# The secure delete seen by forensic tools on FAT32 volumes (512-byte and
# 4096-byte sectors): after vrem /secure, /secure=3 and /patterns, no deleted
# entry that fls finds carries a marker name (short or long), a size or a
# cluster, no marker is left anywhere in the image, fsck.fat is clean and
# every file outside the selection is byte-identical; an ordinary delete of
# the same tree leaves the markers readable, and one of its entries, its
# size blanked by hand, is still found by its first cluster alone.
# Sanitizer build: no.
HERE=$(cd "$(dirname "$0")" && pwd)
source "$HERE/lib.sh" "$1"
source "$HERE/secure_helpers.bash"
secure_scratch

# FAT32 images are sparse files formatted in place.
format_image() {  # IMAGE MKFS_OPTIONS...
    local img=$1; shift
    truncate -s "${SIZE_KB}K" "$img" && mkfs.fat "$@" "$img" >/dev/null
}

SIZE_KB=65536 volume_test "FAT32 64 MB" -F 32 -s 1
SIZE_KB=286720 volume_test "FAT32 280 MB, 4096-byte sectors" -F 32 -S 4096 -s 1

finish
