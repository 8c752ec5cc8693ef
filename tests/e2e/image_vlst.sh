#!/bin/bash
# vlst on image drives: names, sizes, dates, times, attributes and free space
# as mtools (mdir, mattrib) sees the same FAT12 and FAT16 volumes.
# Sanitizer build: yes (FAT12 and FAT16 directories as mtools writes them).
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/image_views.bash"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
command -v mkfs.fat >/dev/null && command -v mdir >/dev/null || { echo "mkfs.fat and mtools are needed"; exit $SKIP; }

make_scratch
WORK=$SCRATCH
cd "$WORK" || exit 1

# A tree with files of several sizes, dates and attributes.
fill() {  # IMAGE
    local img=$1 i
    mkdir -p "$WORK/src"
    printf 'one\r\n' > "$WORK/src/one"
    head -c 70000 /dev/urandom > "$WORK/src/big"
    : > "$WORK/src/empty"
    touch -d '1999-12-31 23:59:58' "$WORK/src/one"
    touch -d '2024-02-29 12:34:56' "$WORK/src/big"
    touch -d '1980-01-01 00:00:00' "$WORK/src/empty"
    mmd -i "$img" ::/SUB ::/SUB/DEEP ::/OTHER.DIR
    mcopy -m -i "$img" "$WORK/src/one" ::/ONE.TXT
    mcopy -m -i "$img" "$WORK/src/big" ::/BIG.BIN
    mcopy -m -i "$img" "$WORK/src/empty" ::/EMPTY
    mcopy -m -i "$img" "$WORK/src/one" ::/SUB/RO.TXT
    mcopy -m -i "$img" "$WORK/src/big" ::/SUB/DEEP/NOARC.DAT
    mcopy -m -i "$img" "$WORK/src/one" ::/SUB/HIDDEN.TXT
    for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
        mcopy -m -i "$img" "$WORK/src/one" "::/OTHER.DIR/F$i.TXT"
    done
    mattrib -i "$img" +r ::/SUB/RO.TXT
    mattrib -i "$img" -a ::/SUB/DEEP/NOARC.DAT
    mattrib -i "$img" +h ::/SUB/HIDDEN.TXT
}


for kind in floppy fat16; do
    img="$WORK/$kind.img"
    if [ $kind = floppy ]; then mkfs.fat -C "$img" 1440 >/dev/null; else mkfs.fat -F 16 -C "$img" 40000 >/dev/null; fi
    fill "$img"
    listing_agrees_with_mtools "$kind" "$img" 28
    # Free and total bytes.
    free_mdir=$(mdir -i "$img" ::/ | sed -n 's/ bytes free//p' | tr -d ' ')
    free_vlst=$(sed -n 's/^\([0-9,]*\) bytes free out of .*/\1/p' "$WORK/vlst.out" | tr -d ,)
    check "$kind: free bytes agree ($free_mdir / $free_vlst)" test -n "$free_mdir" -a "$free_mdir" = "$free_vlst"
    clusters=$(fsck.fat -n "$img" | sed -n 's/.*, [0-9]*\/\([0-9]*\) clusters$/\1/p')
    spc=$(minfo -i "$img" | sed -n 's/^cluster size: \([0-9]*\) sectors$/\1/p')
    bps=$(minfo -i "$img" | sed -n 's/^sector size: \([0-9]*\) bytes$/\1/p')
    total_vlst=$(sed -n 's/.* bytes free out of \([0-9,]*\) bytes total\./\1/p' "$WORK/vlst.out" | tr -d ,)
    check "$kind: total bytes are the clusters ($clusters x $spc x $bps = $total_vlst)" \
        test -n "$clusters" -a "$((clusters * spc * bps))" = "$total_vlst"
    # Hidden files are there when asked for.
    DOSDRIVE_X="$img" "$VLST" 'X:\SUB\*.*' /hidden /nopause > "$WORK/hidden.out"
    check "$kind: /hidden shows the hidden file" grep -qi '^hidden\.txt' "$WORK/hidden.out"
    fsck.fat -n "$img" >/dev/null
    check "$kind: listing changed nothing (fsck clean)" test $? -eq 0
done

# The image is locked when a run first uses it: an image another program
# holds alone fails the listing of it (nonzero status, the drive named) but
# not a run that never reads it; listings share the image, also with a
# listing that waits at "-- More --"; a read-only image is shared with other
# readers.
if command -v flock >/dev/null; then
    img="$WORK/floppy.img"
    DOSDRIVE_X="$img" flock -x "$img" "$VLST" 'X:\' > "$WORK/locked.out" 2>&1
    status=$?
    check "listing an image held by another program fails" test "$status" -ne 0
    check "the failure names the drive" grep -q 'X:' "$WORK/locked.out"
    mkdir -p "$WORK/hostdir" && touch "$WORK/hostdir/ONE.TXT"
    DOSDRIVE_X="$img" DOSDRIVE_H="$WORK/hostdir" flock -x "$img" "$VLST" 'H:\' /nopause > "$WORK/unused.out" 2>&1
    check "an unused locked mapping does not block the run" test $? -eq 0
    check "the run lists its own drive" grep -q -i 'one.txt' "$WORK/unused.out"

    many="$WORK/many.img"
    mkfs.fat -C "$many" 1440 > /dev/null
    for i in $(seq 10 49); do echo "$i" > "$WORK/hostdir/F$i.TXT"; done
    mcopy -i "$many" "$WORK/hostdir/"F*.TXT ::/
    # The first listing runs in a terminal (tmux), where it pauses.
    sock="vimg$$"
    tmux -L "$sock" new-session -d -s t -x 80 -y 25 \
        "env DOSDRIVE_X='$many' TZ=UTC '$VLST' 'X:\\' /size; echo \"rc=\$?\"; sleep 30"
    shows() {
        local i
        for i in $(seq 1 100); do
            tmux -L "$sock" capture-pane -p -t t | grep -qF -- "$1" && return 0
            sleep 0.1
        done
        return 1
    }
    check "the first listing waits at the pause" shows '-- More --'
    DOSDRIVE_X="$many" "$VLST" 'X:\' /nopause > "$WORK/second.out" 2>&1
    check "a second listing runs meanwhile" test $? -eq 0
    check "the second listing is whole" grep -q -i 'f49.txt' "$WORK/second.out"
    tmux -L "$sock" send-keys -t t k
    check "the first listing ends after the key" shows 'rc=0'
    tmux -L "$sock" kill-server 2>/dev/null

    chmod a-w "$img"
    DOSDRIVE_X="$img" flock -s "$img" "$VLST" 'X:\' /nopause > "$WORK/shared.out"
    check "read-only image shared with another reader" grep -q 'bytes free' "$WORK/shared.out"
    chmod u+w "$img"
fi

# A directory typed by its DOS name with a dot and no extension is shown by
# that DOS name, even when it has a long name (in UTF-8, which the heading
# would show as code page characters).
TYPED_IMG="$WORK/typed.img"
mkfs.fat -C "$TYPED_IMG" 1440 > /dev/null
LC_ALL=C.UTF-8 mmd -i "$TYPED_IMG" ::Sub ::Ünïcødé
for row in 'X:\SUB.\*.*|X:\SUB' 'X:\SUB\*.*|X:\SUB' 'X:\ÜNÏCØDÉ.\*.*|X:\ÜNÏCØDÉ' 'X:\ÜNÏCØDÉ\*.*|X:\ÜNÏCØDÉ'; do
    out=$(LC_ALL=C.UTF-8 DOSDRIVE_X="$TYPED_IMG" "$VLST" "${row%%|*}" /nopause 2>&1)
    check "vlst '${row%%|*}': the heading says the DOS name" test "$(sed -n 2p <<<"$out")" = "Directory ${row#*|}"
done
# With long names, /debug=path says the directory by its long name, in UTF-8.
out=$(LC_ALL=C.UTF-8 DOSDRIVE_X="$TYPED_IMG" "$VLST" --long-names 'X:\ünïcødé' /debug=path 2>&1)
check "vlst --long-names /debug=path: the long name as it is" \
    test "$out" = $'\ndir_path = \'X:\\Ünïcødé\'\nfilename = \'*.*\''

finish
