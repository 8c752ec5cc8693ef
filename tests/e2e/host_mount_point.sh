#!/usr/bin/env bash
# A directory inside a host drive on which another file system is mounted
# (a tmpfs, a bind mount): vrem deletes the files in it as in any directory,
# but the host will not remove a mount point (EBUSY): that is said as
# "busy", not "access denied", and the run ends with status 2. With
# --one-file-system, a directory on another file system than the one the
# walk starts in is not entered, and said; the files around it go, and
# the status is 2 (as rm --one-file-system: not all was deleted).
# Mounting needs root (or a user namespace where unshare allows one); where
# neither is allowed the script says so and is skipped.
# Sanitizer build: no.
if [ "$(id -u)" != 0 ] && [ -z "${VTOOLS_IN_NAMESPACE:-}" ] && unshare -rm true 2> /dev/null; then
    VTOOLS_IN_NAMESPACE=1 exec unshare -rm bash "$0" "$@"
fi
source "$(dirname "$0")/lib.sh" "$1"

make_scratch
cd "$SCRATCH" || exit 1
mkdir -p T/SUB T/BOUND elsewhere
if ! mount -t tmpfs -o size=1m tmpfs T/SUB 2> /dev/null; then
    echo "mounting is not allowed here (not root, no user namespace): skipped"
    exit $SKIP
fi
mounted=(T/SUB)
trap 'for m in "${mounted[@]}"; do umount "$SCRATCH/$m" 2> /dev/null; done; _cleanup' EXIT

# --one-file-system first: the tmpfs is not entered, what lies on the walk's
# own file system goes. (A bind mount of a directory of the same file system
# is the same device: it is entered, as rm enters it.)
echo a > T/SUB/a.txt
echo b > T/b.txt
mkdir -p T/OWN
echo o > T/OWN/o.txt
expect "--one-file-system: the mounted file system is not entered" 2 \
    $'Would remove directory C:\\T\\BOUND\n\nDirectory C:\\T\\OWN\n     O.TXT       \nWould remove directory C:\\T\\OWN\n\nDirectory C:\\T\n     B.TXT       \n\n2 files, 2 directories would be deleted.\n' \
    -- "$VREM" 'C:\T...' --one-file-system --dry-run
err_file=$(mktemp)
"$VREM" 'C:\T...' --one-file-system /verify=disabled > /dev/null 2> "$err_file"
status=$?
check "--one-file-system: status 2" test "$status" -eq 2
check "--one-file-system: the directory not entered is said" \
    test "$(cat "$err_file")" = 'Directory C:\T\SUB is on another file system: not entered'
check "--one-file-system: the files inside the mount stay" test -f T/SUB/a.txt
check "--one-file-system: the files around it go" test ! -e T/b.txt -a ! -e T/OWN
rm -f "$err_file"
mkdir -p T/BOUND
if mount --bind elsewhere T/BOUND 2> /dev/null; then
    mounted+=(T/BOUND)
else
    echo "note: a bind mount is not allowed here; only the tmpfs is tried"
fi
echo a > T/SUB/a.txt
echo b > T/b.txt
[ -d elsewhere ] && echo c > elsewhere/c.txt

out=$'\nDirectory C:\\T\\SUB\n     A.TXT       \n'
err='Unable to remove C:\T\SUB: busy'$'\n'
count=2
if [ ${#mounted[@]} -eq 2 ]; then
    out=$'\nDirectory C:\\T\\BOUND\n     C.TXT       \n'"$out"
    err='Unable to remove C:\T\BOUND: busy'$'\n'"$err"
    count=3
fi
out+=$'\nDirectory C:\\T\n     B.TXT       \n\n'"$count files, 0 directories deleted."$'\n'
err_file=$(mktemp)
expect "vrem 'C:\\T...': the files in the mounted file systems go" 2 "$out" \
    -- "$VREM" 'C:\T...' /verify=disabled /list=all 2> "$err_file"
want_file=$(mktemp)
printf '%s' "$err" > "$want_file"
same_text "each mount point that stays is busy, not access denied" "$want_file" "$err_file"
rm -f "$err_file" "$want_file"
check "the mount point stays, emptied" test -d T/SUB -a -z "$(ls -A T/SUB)"
check "T stays: it holds the mount points" test -d T
[ ${#mounted[@]} -eq 2 ] && check "the bind-mounted directory is emptied through the mount" test -z "$(ls -A elsewhere)"
finish
