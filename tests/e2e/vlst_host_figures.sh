#!/bin/bash
# The figures vlst shows on a host drive, judged by du and df: allocated
# bytes are what the file system allocated (a sparse file, a short symbolic
# link), the totals add them up, the free space is that of the directory
# listed however the file-spec names it (a tmpfs mounted on it), and
# user.DOSATTRIB overrides hidden on a directory as on a file.
# Sanitizer build: no.
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/vlst_helpers.bash"

# ------------------------------------------------------------ allocated bytes
new_drive
cd "$SCRATCH" || exit 1
mkdir D
truncate -s 1G D/SPARSE.BIN          # 1 GiB, nothing allocated
printf 'hello world' > D/SMALL.TXT    # 11 bytes in one block
head -c 10000 /dev/urandom > D/DATA.BIN
ln -s 'hello world' D/LINK           # an 11-byte symbolic link
allocated() { du -B1 "$1" | cut -f1; }
for f in SPARSE.BIN SMALL.TXT DATA.BIN LINK; do declare "DU_${f%%.*}=$(allocated "D/$f")"; done
check "du counts nothing for the sparse file" test "$DU_SPARSE" = 0
row() { printf '%s%s %s\n' "$(nm "$1")" "$(fld "$2")" "$(fld "$3")"; }
want=$'\nDirectory C:\\D\n\n'
want+="$(row data.bin 10000 "$DU_DATA")"$'\n'
want+="$(row link. 11 "$DU_LINK")"$'\n'
want+="$(row small.txt 11 "$DU_SMALL")"$'\n'
want+="$(row sparse.bin 1073741824 "$DU_SPARSE")"$'\n'
TOTAL_DU=$((DU_DATA + DU_LINK + DU_SMALL + DU_SPARSE))
want+=$'\n'"Total of 4 files, $(group $((10000 + 11 + 11 + 1073741824))) bytes, $(group "$TOTAL_DU") allocated."$'\n'
want+="$FOOT"
expect "/size /allocated: what du counts, totals included" 0 "$want" -- vlst_nf 'D\*.*' /size /allocated /nopause
expect "/grandtotal adds what du counts" 0 \
    $'\nGrand total of 1 directories, 4 files, '"$(group $((10000 + 11 + 11 + 1073741824))) bytes, $(group "$TOTAL_DU") allocated"$'\n'"$FOOT" \
    -- vlst_nf 'D\*.*' /grandtotal

# ------------------------------------------------------------ user.DOSATTRIB on a directory
if command -v setfattr > /dev/null && setfattr -n user.DOSATTRIB -v '"0x20"' "$SCRATCH" 2> /dev/null; then
    setfattr -x user.DOSATTRIB "$SCRATCH"
    new_drive
    cd "$SCRATCH" || exit 1
    mkdir .shown .hidden SYS
    setfattr -n user.DOSATTRIB -v '"0x20"' .shown    # archive alone: not hidden
    setfattr -n user.DOSATTRIB -v '"0x04"' SYS       # system
    SHOWN=$("$VLST" /nopause /directories /hidden /system /size < /dev/null | sed -n 's/^\([^ ]*\) .*/\1/p' | tr '\n' ' ')
    # .shown is a plain directory (upper case, <DIR>), .hidden stays hidden
    # (lower case), SYS is a system directory (lower case).
    check "a dot-named directory whose DOSATTRIB says 0x20 is a plain directory" \
        grep -q "^SH[0-9A-Z]*~1\. .*<DIR>" <("$VLST" /nopause /size < /dev/null)
    check "the hidden one is still hidden" bash -c '! "$1" /nopause /size < /dev/null | grep -q "^hi"' _ "$VLST"
    check "listed with /hidden: the dot-named one without DOSATTRIB, in lower case" grep -q "hi[0-9a-z]*~1\. " <<<"$SHOWN"
    check "DOSATTRIB 0x04 makes SYS a system directory" grep -q "sys\. " <<<"$SHOWN"
    ALIAS=$("$VLST" /nopause /size < /dev/null | sed -n 's/^\(SH[0-9A-Z]*~1\)\. .*/\1/p')
    expect "vrem removes the directory its DOSATTRIB unhides" 0 $'\n0 files, 1 directories deleted.\n' \
        -- both "$VREM" "$ALIAS..." /verify=disabled
    check ".shown removed, .hidden kept" test ! -e .shown -a -d .hidden
else
    echo "SKIP: user extended attributes cannot be set here"
fi

# ------------------------------------------------------------ free space of the directory listed
new_drive
cd "$SCRATCH" || exit 1
mkdir SMALL
if mount -t tmpfs -o size=1m tmpfs SMALL 2> /dev/null; then
    MOUNTED="$SCRATCH/SMALL"
    trap 'umount "$MOUNTED" 2> /dev/null; _cleanup' EXIT
    head -c 200000 /dev/urandom > SMALL/FILL.BIN
    SMALL_FOOT="$(group $(( $(stat -f -c %a SMALL) * $(stat -f -c %S SMALL) ))) bytes free out of $(group $(( $(stat -f -c %b SMALL) * $(stat -f -c %S SMALL) ))) bytes total."
    foot() { "$VLST" "$@" /nopause < /dev/null | tail -1; }
    check "the mount is 1 MB" grep -q 'out of 1,048,576 bytes total\.$' <<<"$SMALL_FOOT"
    for spec in 'C:\SMALL' 'C:\SMALL\' 'SMALL' 'SMALL\*.*' 'C:\SMALL\FILL.BIN'; do
        got=$(foot "$spec")
        check "vlst '$spec' shows the free space of the tmpfs: $got" test "$got" = "$SMALL_FOOT"
    done
    got=$(foot /grandtotal 'C:\SMALL')
    check "vlst 'C:\\SMALL' /grandtotal too" test "$got" = "$SMALL_FOOT"
    got=$(foot 'C:\')
    check "vlst 'C:\\' still shows the drive's own file system" test "$got" != "$SMALL_FOOT"
    umount SMALL
else
    echo "SKIP: no tmpfs can be mounted here"
fi

finish
