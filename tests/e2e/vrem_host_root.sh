# vrem and the host's root directory: a recursive delete whose top is "/"
# (C: with no DOSDRIVE_C, or any drive mapped to "/") is refused before any
# question; a non-recursive file-spec there still asks; a drive mapped to a
# directory deletes its whole disk as before. Every run that could reach "/"
# is fed "n" and selects nothing it could delete, so that a fault cannot
# delete anything.
# Sanitizer build: no.
source "$(dirname "$0")/lib.sh" "$1"

Q=$'\n    Are you sure (Y or [N])? '
root_refused() {  # LETTER: the refusal for that drive
    printf '\n%s:\\ is the host'"'"'s root directory "/": a recursive delete from there would reach every file of the system, so it is refused.\nMap a directory as the drive instead, for example: export DOSDRIVE_%s=$HOME/dosroot\n' "$1" "$1"
}
errors_only() { "$@" 2>&1 >/dev/null; }
# No run below may take long: a refusal that failed would walk the host.
bounded() { timeout 60 "$@"; }

make_scratch
mkdir -p "$SCRATCH/SUB"; echo a > "$SCRATCH/A.TMP"; echo s > "$SCRATCH/SUB/S.TMP"
snapshot() { (cd "$SCRATCH" && find . | LC_ALL=C sort | tr '\n' ' '); }
BEFORE=$(snapshot)

# ------------------------------------------------------------------ C: is "/" when DOSDRIVE_C is unset

unset DOSDRIVE_C
cd "$SCRATCH" || exit 1
REFUSED_C=$(root_refused C; echo x); REFUSED_C=${REFUSED_C%x}
while IFS='|' read -r what spec modifiers; do
    # shellcheck disable=SC2086
    expect_input "C: unset: $what" "n" 1 "$REFUSED_C" -- both bounded "$VREM" "$spec" $modifiers
done <<'CASES'
the whole disk|C:\...|
the whole disk from the current drive|\...|
a pattern over the whole disk|C:\...*.TMP|
with /verify=directories|C:\...QQZXW.QQZ|/verify=directories /nodirectories
with /verify=disabled, selecting nothing|C:\...QQZXW.QQZ|/verify=disabled /nodirectories /before=1-JAN-80
with /secure|C:\...QQZXW.QQZ|/secure /nodirectories
CASES
expect_input "C: unset: the refusal is on standard error" "n" 1 "$REFUSED_C" \
    -- errors_only bounded "$VREM" 'C:\...QQZXW.QQZ' /nodirectories
check "C: unset: the scratch files are intact" [ "$(snapshot)" = "$BEFORE" ]

# Not recursive: the root's own files are asked about as before.
expect_input "C: unset: one file in the root still asks" "n" 1 \
    $'\nDelete  C:\\QQZXW.QQZ\n'"$Q"$'n\n' -- both bounded "$VREM" 'C:\QQZXW.QQZ'
# A tree below the root is no host root: it is deleted as asked.
HERE=$(bounded "$VLST" /debug=path 2>/dev/null | sed -n "s/^dir_path = '\(.*\)'$/\1/p")
check "C: unset: the scratch directory lies below the root" [ "${HERE#C:\\?}" != "$HERE" ]
expect_input "C: unset: a tree below the root is deleted" "y" 0 \
    $'\nDelete  '"$HERE"$'\\SUB...*.*\n\nRecursive delete:   Verify = NONE\n'"$Q"$'y\n\n1 files, 1 directories deleted.\n' \
    -- both bounded "$VREM" 'SUB...'
check "C: unset: only the tree went" [ "$(snapshot)" = ". ./A.TMP " ]

# ------------------------------------------------------------------ any drive mapped to "/"

REFUSED_D=$(root_refused D; echo x); REFUSED_D=${REFUSED_D%x}
DOSDRIVE_D=/ expect_input "D: mapped to /: refused" "n" 1 "$REFUSED_D" \
    -- both bounded "$VREM" 'D:\...QQZXW.QQZ' /nodirectories
DOSDRIVE_D=/// expect_input "D: mapped to ///: refused" "n" 1 "$REFUSED_D" \
    -- both bounded "$VREM" 'D:\...QQZXW.QQZ' /nodirectories
ln -s / "$SCRATCH/rootlink"
DOSDRIVE_D="$SCRATCH/rootlink" expect_input "D: mapped to a link to /: refused" "n" 1 "$REFUSED_D" \
    -- both bounded "$VREM" 'D:\...QQZXW.QQZ' /nodirectories
rm "$SCRATCH/rootlink"
check "D: the scratch file is intact" [ "$(snapshot)" = ". ./A.TMP " ]

# ------------------------------------------------------------------ a drive mapped to a directory

make_scratch
mkdir -p "$SCRATCH/T/S"; echo 1 > "$SCRATCH/T/S/X.TXT"; echo 2 > "$SCRATCH/B.TXT"
cd "$SCRATCH" || exit 1
expect_input "a mapped directory: the whole disk is asked and deleted" "y" 0 \
    $'\nDelete  C:\\...*.*\n\nCAUTION:  Scope is the WHOLE DISK.\n\nRecursive delete:   Verify = NONE\n'"$Q"$'y\n\n2 files, 2 directories deleted.\n' \
    -- both "$VREM" 'C:\...'
check "a mapped directory: it is empty and still there" test -d "$SCRATCH" -a -z "$(ls -A "$SCRATCH")"

finish
