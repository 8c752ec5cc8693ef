#!/bin/bash
# The kills before the n-th write of image_faults.sh, on a FAT32 volume:
# vrem of a tree and topicin replacing DOSHELP.HLP, killed at points spread
# over each run, judged by fsck.fat -n, the files and a second run.
# Sanitizer build: no.
IMAGE_FAULT_FAT=32 IMAGE_FAULT_EIO=${IMAGE_FAULT_EIO:-no} IMAGE_FAULT_POINTS=${IMAGE_FAULT_POINTS:-16} \
    exec bash "$(dirname "$0")/image_faults.sh" "$1"
