#!/bin/bash
# An image another program holds: flock(1) takes the lock that a tool's run
# would take. Under an exclusive lock vlst says the drive is in use
# ("sharing violation") and vrem is refused before it asks anything, also
# under a shared lock, under which vlst
# lists as always (two listings read together).
# Sanitizer build: no.
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/topicin_helpers.bash"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
for tool in mkfs.fat mcopy mdir flock; do
    command -v "$tool" > /dev/null || { echo "$tool is needed (dosfstools, mtools, util-linux)"; exit $SKIP; }
done

make_scratch
cd "$SCRATCH" || exit 1
mkfs.fat -C disk.img 1440 > /dev/null
printf 'one\r\n' > one.txt
mcopy -i disk.img one.txt ::/ONE.TXT
mmd -i disk.img ::/KEEP && mcopy -i disk.img one.txt ::/KEEP/ONE.TXT
export DOSDRIVE_X="$SCRATCH/disk.img"

"$VLST" 'X:\' /nopause > free.out 2> free.err
check "unlocked listing: status 0" test $? -eq 0
check "unlocked listing shows the file" grep -q ' one\.txt ' free.out

LISTING=$(cat free.out; echo x); LISTING=${LISTING%x}

exec 9< disk.img
flock -x -n 9 || exit 1
expect_streams "vlst while another program holds the image" 1 '' $'\nError on drive X: sharing violation\n' \
    -- "$VLST" 'X:\' /nopause
# vrem is refused before it asks anything, under an exclusive lock and
# under a listing's shared one alike.
expect_streams_input "vrem while another program holds the image" y 1 '' \
    $'\nError on drive X: sharing violation\n' -- "$VREM" 'X:\ONE.TXT'
check "vrem while another program holds the image: the file stays" test "$(mdir -b -i disk.img ::/ONE.TXT)" = '::/ONE.TXT'
# One message for a held drive wherever the file-spec points: a directory
# below the root is looked at before vrem's own check, and says the same.
for spec in 'X:\KEEP\*.*' 'X:\KEEP...' 'X:\KEEP\ONE.TXT'; do
    expect_streams_input "vrem '$spec' while another program holds the image" y 1 '' \
        $'\nError on drive X: sharing violation\n' -- "$VREM" "$spec"
done
expect_streams "vlst 'X:\KEEP' while another program holds the image" 1 '' \
    $'\nError on drive X: sharing violation\n' -- "$VLST" 'X:\KEEP' /nopause
check "the file below KEEP stays" test "$(mdir -b -i disk.img ::/KEEP/ONE.TXT)" = '::/KEEP/ONE.TXT'
flock -u 9
flock -s -n 9 || exit 1
expect_streams "vlst while another listing reads the image" 0 "$LISTING" '' -- "$VLST" 'X:\' /nopause
expect_streams_input "vrem while another listing reads the image" y 1 '' \
    $'\nError on drive X: sharing violation\n' -- "$VREM" 'X:\ONE.TXT' /verify=disabled
check "vrem while another listing reads the image: the file stays" test "$(mdir -b -i disk.img ::/ONE.TXT)" = '::/ONE.TXT'
flock -u 9
exec 9<&-

finish
