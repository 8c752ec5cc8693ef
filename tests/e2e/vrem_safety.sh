# vrem's safety: nothing outside the selection or the mapped drive is ever
# touched, links are removed as links, long paths and look-alike names hit
# exactly the file meant, failures are reported and the walk goes on, and a
# run without input or with an unusable "/secure" deletes nothing.
# Sanitizer build: yes (long paths and look-alike names in file-specs).
source "$(dirname "$0")/lib.sh" "$1"

# Each case maps $SCRATCH/root as C:, with $SCRATCH/outside beside it.
fresh() {
    make_scratch
    mkdir -p "$SCRATCH/root" "$SCRATCH/outside/SUB"
    echo o > "$SCRATCH/outside/OUT.TXT"; echo s > "$SCRATCH/outside/SUB/DEEP.TXT"
    export DOSDRIVE_C="$SCRATCH/root"
    cd "$SCRATCH/root" || exit 1
}
tree() { (cd "$SCRATCH/root" && find . -mindepth 1 | LC_ALL=C sort | sed 's|^\./||' | tr '\n' ' '); }
outside_intact() {
    [ "$(cd "$SCRATCH/outside" && find . | LC_ALL=C sort | tr '\n' ' ')" = ". ./OUT.TXT ./SUB ./SUB/DEEP.TXT " ] &&
        [ "$(cat "$SCRATCH/outside/OUT.TXT")" = o ]
}
Q=$'\n    Are you sure (Y or [N])? '
NONE=$'\n    No files or directories deleted.\n\n'

# ------------------------------------------------------------------ symbolic links

fresh
mkdir -p T/SUB KEEPDIR; echo k > KEEPDIR/K.TXT; echo f > T/F.TXT
ln -s "$SCRATCH/outside" T/outlink
ln -s "$SCRATCH/outside/OUT.TXT" T/SUB/filelink
ln -s ../KEEPDIR T/keeplink
expect "links in a deleted tree are deleted as files" 0 \
    $'\nDirectory C:\\T\\SUB\n     FILELINK.   \n'\
$'\nDirectory C:\\T\n     F.TXT       \n     KEEPLINK.   \n     OUTLINK.    \n'\
$'\n4 files, 2 directories deleted.\n' -- both "$VREM" 'T...' /verify=disabled /list=all
check "the tree is gone, the linked directory inside the drive stays" [ "$(tree)" = "KEEPDIR KEEPDIR/K.TXT " ]
check "the link targets outside are untouched" outside_intact

# ------------------------------------------------------------------ the drive is a closed world

fresh
mkdir A; echo a > A/A.TXT; echo r > R.TXT
expect "'..' at the root is no directory" 1 $'Directory ".." not found.\n' -- both "$VREM" '..\*.*' /verify=disabled
expect "'C:\\..' is no directory" 1 $'Directory "C:\\..\\OUTSIDE" not found.\n' -- both "$VREM" 'C:\..\OUTSIDE\*.*' /verify=disabled
expect "the whole disk: everything inside, the root stays" 0 $'\n2 files, 1 directories deleted.\n' \
    -- both "$VREM" 'C:\...' /verify=disabled
check "the mapped root is empty" [ "$(tree)" = "" ]
check "nothing outside the mapped root was touched" outside_intact

# ------------------------------------------------------------------ no input, no delete

fresh
mkdir -p T/S; echo 1 > T/S/X.TXT; echo 2 > T/A.TXT; echo 3 > B.TXT
BEFORE=$(tree)
expect "batch run of a whole disk with no input" 1 \
    $'\nDelete  C:\\...*.*\n\nCAUTION:  Scope is the WHOLE DISK.\n\nRecursive delete:   Verify = NONE\n'"$Q"$'\n' \
    -- both "$VREM" 'C:\...'
expect "batch run with /verify=all and no input" 1 \
    $'\nDelete  C:\\T...*.*\n\nRecursive delete:   Verify = directories\n                             files\n'"$Q"$'\n' \
    -- both "$VREM" 'T...' /verify=all
check "no input deleted nothing" [ "$(tree)" = "$BEFORE" ]

# ------------------------------------------------------------------ /secure on a host drive

# A host directory has no volume below its file system to overwrite: the
# request is refused before "Are you sure" is asked, whatever the answer fed.
SECURE_REFUSED=$'\nDrive error reading boot sector on drive C:.\n/secure and /patterns work on image drives only (DOSDRIVE_C set to a FAT image or device): a host file system keeps names and data in journals and blocks that no tool working through it can reach.\n'
errors_only() { "$@" 2>&1 >/dev/null; }
while IFS='|' read -r what spec modifiers; do
    # shellcheck disable=SC2086
    expect_input "/secure on a host drive: $what" "y" 1 "$SECURE_REFUSED" -- both "$VREM" "$spec" $modifiers
    # shellcheck disable=SC2086
    expect_input "/secure on a host drive, all on standard error: $what" "y" 1 "$SECURE_REFUSED" \
        -- errors_only "$VREM" "$spec" $modifiers
done <<'CASES'
recursive|T...|/secure
one directory|*.*|/secure=3
/patterns|*.*|/patterns=0,255
/verify=disabled|T...|/secure /verify=disabled
/verify=all|T...|/patterns=7 /verify=all
CASES
check "/secure deleted nothing" [ "$(tree)" = "$BEFORE" ]

# On a FAT image drive the boot sector reads and the overwrite runs: the
# file goes, and its contents are nowhere in the image.
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
mkfs.fat -C "$SCRATCH/fat.img" 1440 >/dev/null
printf 'SECRETMARKER' > "$SCRATCH/outside/SECRET.TXT"
mcopy -i "$SCRATCH/fat.img" "$SCRATCH/outside/OUT.TXT" "$SCRATCH/outside/SECRET.TXT" ::/
DOSDRIVE_A="$SCRATCH/fat.img" expect_input "/secure on an image drive" "y" 0 \
    $'\n--------- Security Delete.  1 overwrite. ---------\nDelete  A:\\SECRET.TXT\n'"$Q"$'y\n\n1 files, 0 directories deleted.\n' \
    -- both "$VREM" 'A:\SECRET.TXT' /secure
check "the other file is still there" [ "$(mdir -b -i "$SCRATCH/fat.img" ::/)" = "::/OUT.TXT" ]
check "the secret is overwritten" bash -c "! grep -q SECRETMARKER '$SCRATCH/fat.img'"

# ------------------------------------------------------------------ long paths

fresh
DEEP=DEEP; SPEC='C:\DEEP'
for i in 01 02 03 04 05 06 07 08 09 10 11 12; do
    DEEP+="/LEVEL0$i"; SPEC+="\\LEVEL0$i"
    mkdir -p "$DEEP"; echo "$i" > "$DEEP/F.TXT"; echo "$i" > "$DEEP/G.TXT"
done
mkdir -p LEVEL012; echo keep > LEVEL012/F.TXT; echo keep > G.TXT
expect "one file at the end of a 120-character path" 0 $'\nDirectory '"$SPEC"$'\n     F.TXT       \n\n1 files, 0 directories deleted.\n' \
    -- both "$VREM" "$SPEC\\F.TXT" /verify=disabled /list=all
check "exactly that file went" [ ! -e "$DEEP/F.TXT" -a -e "$DEEP/G.TXT" -a -e "${DEEP%/*}/F.TXT" ]
LISTING=$(printf y | "$VREM" 'C:\DEEP...' /list /nopause)
check "the deepest directory is listed with its whole path" grep -qxF "Directory $SPEC" <<<"$LISTING"
check "and removed by its whole path" grep -qxF "Removed directory $SPEC" <<<"$LISTING"
check "the whole deep tree was deleted" grep -qxF "23 files, 13 directories deleted." <<<"$LISTING"
check "the look-alike files outside it stay" [ "$(tree)" = "G.TXT LEVEL012 LEVEL012/F.TXT " ]

# ------------------------------------------------------------------ names that fold together

fresh
echo upper > README.TXT; echo mixed > Readme.txt; echo gz > archive.tar.gz; echo tar > archive.tar
expect "REIOYP~1.TXT is the second of two folding names" 0 $'\n1 files, 0 directories deleted.\n' \
    -- both "$VREM" 'REIOYP~1.TXT' /verify=disabled
check "the mixed-case file went, README.TXT stays" [ "$(tree)" = "README.TXT archive.tar archive.tar.gz " ]
expect "*.GZ reaches a long name through its alias" 0 $'\nDirectory C:\\\n     ARIBY7~1.GZ \n\n1 files, 0 directories deleted.\n' \
    -- both "$VREM" '*.GZ' /verify=disabled /list=all
check "archive.tar stays" [ "$(tree)" = "README.TXT archive.tar " ]

# ------------------------------------------------------------------ failures

# A directory whose entries cannot be removed: immutable as root (where
# permissions do not stop unlink), write-protected otherwise.
lock() {
    if [ "$(id -u)" = 0 ]; then chattr +i "$1" 2>/dev/null; else chmod u-w "$1"; fi
}
unlock() {
    if [ "$(id -u)" = 0 ]; then chattr -i "$1" 2>/dev/null; else chmod u+w "$1"; fi
}

fresh
mkdir LOCK; echo x > LOCK/X.TXT; echo y > LOCK/Y.TXT; echo z > Z.TXT
if lock LOCK; then
    expect "undeletable files are reported with the reason, the walk goes on, status 2" 2 \
        $'\nUnable to delete C:\\LOCK\\X.TXT: access denied\n\nUnable to delete C:\\LOCK\\Y.TXT: access denied\n'"$NONE" \
        -- both "$VREM" 'LOCK\*.*' /verify=disabled
    unlock LOCK
    check "the locked files stay, nothing else touched" [ "$(tree)" = "LOCK LOCK/X.TXT LOCK/Y.TXT Z.TXT " ]
else
    echo "note: cannot lock a directory here; undeletable-file case skipped"
fi

fresh
mkdir -p T/LOCK T/OPEN T/STUCK; echo 1 > T/LOCK/L.TXT; echo 2 > T/OPEN/O.TXT; echo 3 > T/A.TXT
if [ "$(id -u)" = 0 ] && chattr +i T/LOCK T/STUCK 2>/dev/null; then
    expect "failures inside a tree: reported, kept, the rest deleted, status 2" 2 \
        $'\nDirectory C:\\T\\LOCK\n\nUnable to delete C:\\T\\LOCK\\L.TXT: access denied\n'\
$'\nDirectory C:\\T\\OPEN\n'\
$'Unable to remove C:\\T\\STUCK: access denied\n'\
$'\nDirectory C:\\T\n\n2 files, 1 directories deleted.\n' -- both "$VREM" 'T...' /verify=disabled /list
    chattr -i T/LOCK T/STUCK
    check "the locked file and both locked directories stay" [ "$(tree)" = "T T/LOCK T/LOCK/L.TXT T/STUCK " ]
    check "nothing outside touched" outside_intact
else
    echo "note: not root or no chattr +i here; failures inside a tree skipped"
fi

finish
