#!/usr/bin/env bash
# vrem --dry-run decides the whole run as it would be made and changes
# nothing: no question, no file, directory, image byte or attribute touched.
# What it lists is what the same command then deletes: the dry run's output
# is the real run's /list output (no /verify, answered yes), "would be"
# for what is done, and the files the real run takes away are as many as the
# dry run names. On a host tree with read-only, hidden and system files and
# a date window, and on a FAT16 image with /secure, including a file whose
# clusters another entry claims (refused by both alike).
# Sanitizer build: yes (the walk and the FAT module under a rehearsal).
source "$(dirname "$0")/lib.sh" "$1"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
HERE=$(cd "$(dirname "$0")" && pwd)

make_scratch
cd "$SCRATCH" || exit 1

# The host tree: plain, read-only, hidden (a dot name) and system (a FIFO)
# files, old and new ones, nested directories, one left empty.
build_tree() {
    rm -rf T
    mkdir -p T/SUB/DEEP T/EMPTY T/KEEP
    echo a > T/a.txt
    echo b > T/b.dat
    echo r > T/ro.txt && chmod a-w T/ro.txt
    echo h > T/.hidden
    mkfifo T/pipe
    echo s > T/SUB/s.txt
    echo o > T/SUB/old.txt && touch -d 2001-01-01 T/SUB/old.txt
    echo d > T/SUB/DEEP/d.txt
    echo k > T/KEEP/k.txt && chmod a-w T/KEEP/k.txt
}

# What the real run lists, turned into what a dry run says of it.
as_dry_run() {
    sed -e 's/^Removed directory /Would remove directory /' \
        -e 's/ directories deleted\.$/ directories would be deleted./' \
        -e 's/^    No files or directories deleted\.$/    No files or directories would be deleted./'
}

files_in() { find "$@" \( -type f -o -type p \) 2> /dev/null | wc -l; }

# Each row: the modifiers of one command.
rows=(
    ""
    "/readonly"
    "/hidden /system"
    "/readonly /hidden /system"
    "/since=2020-01-01"
    "/before=2020-01-01 /readonly"
    "/modified"
)
for row in "${rows[@]}"; do
    label="host 'C:\\T...' ${row:-(no modifier)}"
    build_tree
    # shellcheck disable=SC2086
    "$VREM" 'C:\T...' $row /verify=all --dry-run > dry.out 2> dry.err < /dev/null
    status=$?
    check "$label: the dry run ends with status 0" test "$status" -eq 0
    check "$label: the dry run asks nothing" test ! -s dry.err
    before=$(find T | sort; ls -l T/ro.txt T/KEEP/k.txt)
    after_dry=$(find T | sort; ls -l T/ro.txt T/KEEP/k.txt)
    check "$label: the dry run changes nothing" test "$before" = "$after_dry"
    files_before=$(files_in T)
    # shellcheck disable=SC2086
    printf 'y\n' | "$VREM" 'C:\T...' $row /list=all > real.out 2> real.err
    files_after=$(files_in T)
    # The real run's list without its question, as a dry run words it.
    as_dry_run < real.out > real.dry
    same_text "$label: the dry run lists what the real run deletes" real.dry dry.out
    listed=$(grep -c '^     ' dry.out)
    check "$label: as many files go as the dry run names ($listed)" \
        test "$((files_before - files_after))" -eq "$listed"
done
chmod -R u+w T 2> /dev/null

# ---- a FAT16 image, /secure, and a file whose clusters another entry claims
command -v mkfs.fat > /dev/null && command -v mcopy > /dev/null || {
    echo "mkfs.fat and mtools are needed for the image half"; finish; exit; }
source "$HERE/fat_entries.bash"
img="$SCRATCH/f16.img"
mkfs.fat -F 16 -C "$img" 20480 > /dev/null
mmd -i "$img" ::/D ::/D/S ::/D/S/E ::/KEEP
printf 'secret one\n' > one.txt
printf 'shared data\n' > k.txt
mcopy -i "$img" one.txt ::/D/ONE.TXT
mcopy -i "$img" one.txt "::/D/S/A long name.txt"
mcopy -i "$img" one.txt ::/D/S/RO.TXT
mattrib -i "$img" +r ::/D/S/RO.TXT
mcopy -i "$img" k.txt ::/KEEP/K.TXT
mcopy -i "$img" one.txt ::/D/X.TXT
# X.TXT's first cluster becomes K.TXT's: the two claim one cluster.
k_cluster=$(fat "$img" get "$(fat "$img" find K TXT)" | cut -d' ' -f2)
fat "$img" cluster "$(fat "$img" find X TXT)" "$k_cluster"
cp "$img" before.img
export DOSDRIVE_X="$img"
for secure in "" "/secure=2"; do
    label="image 'X:\\D...' ${secure:-plain} /readonly"
    cp before.img "$img"
    # shellcheck disable=SC2086
    "$VREM" 'X:\D...' /readonly $secure --dry-run > dry.out 2> dry.err < /dev/null
    status=$?
    check "$label: the dry run ends with status 2 (the shared file is refused)" test "$status" -eq 2
    check "$label: the dry run leaves the image byte for byte" cmp -s "$img" before.img
    # shellcheck disable=SC2086
    printf 'y\n' | "$VREM" 'X:\D...' /readonly $secure /list=all > real.out 2> real.err
    as_dry_run < real.out > real.dry
    same_text "$label: the dry run lists what the real run deletes" real.dry dry.out
    grep -v 'Are you sure\|^$\|^Delete \|^Recursive\|^Including\|Security Delete' real.err > real.said
    same_text "$label: both say the same refusals" real.said dry.err
    check "$label: the refusal names the shared cluster's owner" \
        grep -qx 'X:\\D\\X.TXT shares clusters with X:\\KEEP\\K.TXT: not '"$([ -n "$secure" ] && echo overwritten || echo deleted)" dry.err
    check "$label: K.TXT is whole after the real run" test "$(mtype -i "$img" ::/KEEP/K.TXT)" = "shared data"
    check "$label: fsck.fat finds no new damage" bash -c \
        '[ "$(fsck.fat -n "$1" 2>&1 | grep -c -i "free cluster\|contains a free")" -eq 0 ]' _ "$img"
done
unset DOSDRIVE_X
finish
