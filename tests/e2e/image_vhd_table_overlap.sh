#!/bin/bash
# A dynamic VHD whose block table shares bytes with the rest of its own
# structure is refused with the reason, and left byte for byte as it was:
# two hand-made VHDs, their checksums right, one with the table inside the
# dynamic header's parent-name field, one inside the footer's copy at the
# start of the file. Were either opened, the first block the tools add would
# write its table entry over the header or the footer's copy.
# Sanitizer build: yes (hand-made VHD containers).
source "$(dirname "$0")/lib.sh" "$1"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
for tool in qemu-img mkfs.fat mcopy perl; do
    command -v "$tool" > /dev/null || { echo "$tool is needed (qemu-utils, dosfstools, mtools, perl)"; exit 1; }
done

make_scratch
cd "$SCRATCH" || exit 1
mkfs.fat -C raw.img 4096 > /dev/null && printf 'keep me\r\n' > KEEP.TXT && mcopy -i raw.img KEEP.TXT ::/ ||
    { echo "cannot make the volume"; exit 1; }
printf 'ZZZ\r\nThe last topic.\r\n' > NEW.HLP
qemu-img convert -f raw -O vpc -o subformat=dynamic raw.img pristine.vhd || { echo "qemu-img failed"; exit 1; }

# Moves the block table of a dynamic VHD to AT: its entries copied there, the
# dynamic header's table offset set, and the checksums of the header and of
# the footer's copy at the start made right again.
move_table() {  # FILE AT
    perl -e '
        my ($file, $at) = @ARGV;
        open(my $f, "+<:raw", $file) or die "$file: $!\n";
        local $/; my $v = <$f>;
        my $header = unpack("N", substr($v, 16 + 4, 4));           # the footer copy: data offset (low half)
        my $table = unpack("N", substr($v, $header + 16 + 4, 4));  # the header: table offset (low half)
        my $bytes = 4 * int((unpack("N", substr($v, 48 + 4, 4)) + 2 * 1024 * 1024 - 1) / (2 * 1024 * 1024));
        substr($v, $at, $bytes) = substr($v, $table, $bytes);
        substr($v, $header + 16, 8) = pack("NN", 0, $at);
        my $seal = sub {
            my ($start, $size, $field) = @_;
            substr($v, $start + $field, 4) = "\0\0\0\0";
            my $sum = 0; $sum += $_ for unpack("C*", substr($v, $start, $size));
            substr($v, $start + $field, 4) = pack("N", ~$sum & 0xFFFFFFFF);
        };
        $seal->($header, 1024, 0x24);
        $seal->(0, 512, 0x40);
        seek($f, 0, 0); print $f $v; close($f) or die;
    ' "$1" "$2"
}

for case in header footer; do
    cp pristine.vhd bad.vhd
    if [ $case = header ]; then
        move_table bad.vhd $((512 + 64 + 8))   # in the parent's name (the header lies at 512)
        reason="its VHD block table overlaps its dynamic header"
    else
        move_table bad.vhd 256                  # in the reserved bytes of the footer's copy
        reason="its VHD block table overlaps the copy of its footer at the start"
    fi
    cp bad.vhd before.vhd
    DOSDRIVE_D="$SCRATCH/bad.vhd" expect "table in the $case: vlst refuses it" 1 \
        "DOSDRIVE_D=$SCRATCH/bad.vhd: $reason."$'\n' -- both "$VLST" 'D:\' /nopause
    DOSDRIVE_D="$SCRATCH/bad.vhd" expect "table in the $case: vrem refuses it" 1 \
        "DOSDRIVE_D=$SCRATCH/bad.vhd: $reason."$'\n' -- both "$VREM" 'D:\KEEP.TXT' /verify=disabled
    DOSDRIVE_D="$SCRATCH/bad.vhd" expect "table in the $case: topicin refuses it" 1 \
        "DOSDRIVE_D=$SCRATCH/bad.vhd: $reason."$'\n' -- both "$TOPICIN" NEW 'D:\' /W-
    check "table in the $case: the file is as it was" cmp -s before.vhd bad.vhd
done

# The same moves made to a place of its own (past the blocks, as a VHD may
# have it) leave a VHD that opens: the refusals are the overlaps, not the move.
cp pristine.vhd moved.vhd
end=$(($(stat -c %s moved.vhd) - 512))
truncate -s $((end + 4096)) moved.vhd
tail -c +$((end + 1)) pristine.vhd | head -c 512 | dd of=moved.vhd bs=1 seek=$((end + 3584)) conv=notrunc status=none
move_table moved.vhd "$end"
DOSDRIVE_D="$SCRATCH/moved.vhd" "$VLST" 'D:\' /nopause > moved.out 2>&1
check "a table moved to a place of its own opens" grep -q '^keep\.txt' moved.out

finish
