# Directories that cannot be read, and output that cannot be written: vlst
# and vrem report each on standard error with its reason, go on with the
# rest, and end with status 2. Faults go to standard error, listings to
# standard output.
# Sanitizer build: no.
source "$(dirname "$0")/lib.sh" "$1"

# ------------------------------------------------------------------ streams

make_scratch; cd "$SCRATCH" || exit 1
echo a > A.TXT; echo b > B.BAK
expect "an error goes to standard error: hidden by 2>/dev/null" 1 "" \
    -- sh -c '"$0" "C:\NODIR\*.*" 2>/dev/null' "$VLST"
out=$("$VLST" 'C:\NODIR\*.*' 2>&1 >/dev/null)
check "an error stays visible with >/dev/null" [ "$out" = 'Directory "C:\NODIR" not found.' ]
printf 'n' | "$VREM" '*.BAK' > log 2> question
check "the question and its scope go to standard error" \
    [ "$(head -c 48 question)" = $'\nDelete  C:\\*.BAK\n\n    Are you sure (Y or [N])? ' ]
check "nothing of the question on standard output" [ -z "$(grep -a 'Delete\|sure' log)" ]
rm -f log question

# ------------------------------------------------------------------ write errors on standard output

if [ -w /dev/full ]; then
    "$VLST" /nopause > /dev/full 2> err; status=$?
    check "vlst > /dev/full ends with status 2" [ "$status" = 2 ]
    check "vlst > /dev/full says so once" [ "$(cat err)" = "Error writing standard output: no space left on device" ]
    "$VREM" '*.BAK' /verify=disabled > /dev/full 2> err; status=$?
    check "vrem > /dev/full ends with status 2" [ "$status" = 2 ]
    check "vrem > /dev/full says so once" [ "$(cat err)" = "Error writing standard output: no space left on device" ]
    check "vrem still deleted the file" [ ! -e B.BAK ]
    rm -f err
fi

# ------------------------------------------------------------------ damaged image directories

WORK=$(mktemp -d); _SCRATCHES+=("$WORK")
# A floppy image: X:\SUB holds A.TXT and the directory LOOP.
floppy() {
    rm -f "$1"; mkfs.fat -C "$1" 1440 > /dev/null
    mmd -i "$1" ::/SUB ::/SUB/LOOP
    echo hi > "$WORK/a"; mcopy -i "$1" "$WORK/a" ::/SUB/A.TXT; mcopy -i "$1" "$WORK/a" ::/TOP.TXT
}
cluster_of() { mshowfat -i "$1" "$2" | sed 's/.*<\([0-9]*\)[->].*/\1/'; }
poke16() {  # file offset value: a little-endian 16-bit value
    printf "$(printf '\\%03o\\%03o' $(($3 & 255)) $(($3 >> 8)))" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
# Data area of a 1440 KB floppy: sector 33; one 512-byte sector per cluster.
img="$WORK/self.img"; floppy "$img"
sub=$(cluster_of "$img" ::/SUB)
# LOOP is SUB's third entry (after "." and ".."): its first cluster becomes SUB's own.
poke16 "$img" $(( (33 + sub - 2) * 512 + 2 * 32 + 26 )) "$sub"
export DOSDRIVE_X="$img"
expect "vlst: a directory that contains itself is reported, not entered" 2 \
    $'Directory X:\\\n\nSUB.           top.txt        \nDirectory X:\\SUB\n\na.txt          LOOP.          \n'\
$'Unable to read directory X:\\SUB\\LOOP: directory contains itself\n' \
    -- both "$VLST" 'X:\...' /nopause /nofoot
expect "vrem: a directory that contains itself is reported and kept" 2 \
    $'Unable to read directory X:\\SUB\\LOOP: directory contains itself\n\n2 files, 0 directories deleted.\n' \
    -- both "$VREM" 'X:\...' /verify=disabled
left=$(mdir -i "$img" -b ::/ ::/SUB 2>/dev/null)
check "vrem deleted the files around it and kept the looping directory" \
    bash -c '! grep -q TXT <<<"$1" && grep -qx "::/SUB/LOOP/" <<<"$1"' _ "$left"

img="$WORK/chain.img"; floppy "$img"
sub=$(cluster_of "$img" ::/SUB)
# SUB's FAT12 entry points at itself (both FATs): its chain loops.
for fat in 512 $((512 * 10)); do
    at=$(( fat + sub * 3 / 2 ))
    word=$(od -An -tu2 -j "$at" -N2 "$img" | tr -d ' ')
    if (( sub & 1 )); then word=$(( (word & 0x000F) | (sub << 4) )); else word=$(( (word & 0xF000) | sub )); fi
    poke16 "$img" "$at" "$word"
done
export DOSDRIVE_X="$img"
expect "vlst: a looping directory chain is reported, the rest listed" 2 \
    $'Directory X:\\\n\nSUB.           top.txt        \nUnable to read directory X:\\SUB: read fault\n' \
    -- both "$VLST" 'X:\...' /nopause /nofoot
# What SUB holds may claim any cluster: nothing is freed, and each file the
# run would have deleted says so.
expect "vrem: a looping directory chain is reported and kept, and nothing freed" 2 \
    $'Unable to read directory X:\\SUB: read fault\nUnable to read directory X:\\SUB: read fault\n'\
$'X:\\TOP.TXT may share clusters with X:\\SUB: not deleted\n\n    No files or directories deleted.\n\n' \
    -- both "$VREM" 'X:\...' /verify=disabled
unset DOSDRIVE_X

finish
