# Helpers of the tests that cut topicin short on a nearly full image and run
# it again, sourced after lib.sh. The volume holds DOSHELP.HLP, an earlier
# DOSHELP.BAK and a filler file that leaves free exactly three times the help
# file (rounded up to a cluster); NEW.HLP replaces one topic and adds two.
#
#   tight_fixture KIND      # KIND: fat12, fat16, fat32 or vhd (a dynamic VHD of
#                           # the FAT16 volume), or fat16x2: FAT16 with free
#                           # twice the help file, where the copy of the old
#                           # text fits only in the earlier backup's place;
#                           # makes pristine.$EXT, sets EXT, OLD_SUM, BAK_SUM,
#                           # NEW_SUM, CLUSTER, FREE_BYTES
#   run_topicin             # topicin new 'X:\' /W- /Q+ on run.$EXT
#   view_image              # view.img: the volume of run.$EXT as a raw image
#   judge_fsck FILE         # fsck.fat -n output FILE holds nothing but allowed
#                           # outcomes; sets LOST to the clusters reclaimed
# Needs mkfs.fat, mtools, fsck.fat and (for vhd) qemu-img.

export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1

# The help files: about 90 KB of old text, an earlier backup, the new topics.
tight_texts() {
    awk 'BEGIN {
        printf "@ help file\r\n"
        for (i = 0; i < 800; i++)
            printf "T%04d    Topic number %d of the help file of the second-run test.\r\n         A continuation line of topic %d.\r\n", i, i, i
    }' > old.hlp
    awk 'BEGIN {
        printf "@ an earlier help file\r\n"
        for (i = 0; i < 780; i++)
            printf "T%04d    Topic number %d as it was written before.\r\n         Its old continuation line, topic %d.\r\n", i, i, i
    }' > older.hlp
    printf 'T0500\r\nReplaced.\r\n\r\nT0500A\r\nBetween.\r\n\r\nZZZ\r\nLast.\r\n' > NEW.HLP
}

# Free bytes of the raw volume image $1 as mdir counts them.
free_bytes() { mdir -i "$1" ::/ | sed -n 's/ bytes free//p' | tr -d ' '; }

tight_fixture() {
    local kind=$1 raw=volume.img
    tight_texts
    case "$kind" in
        fat12) mkfs.fat -F 12 -s 2 -C "$raw" 2880 > /dev/null ;;
        fat16 | fat16x2 | vhd) mkfs.fat -F 16 -s 4 -C "$raw" 16384 > /dev/null ;;
        # 512-byte clusters: enough of them (73,000) for mtools to read the
        # volume as FAT32, and a chain that spans many sectors of the FAT.
        fat32) mkfs.fat -F 32 -s 1 -C "$raw" 36864 > /dev/null 2>&1 ;;
        *) echo "unknown volume kind $kind"; return 1 ;;
    esac || return 1
    cp old.hlp DOSHELP.HLP && cp older.hlp DOSHELP.BAK
    mcopy -i "$raw" DOSHELP.HLP DOSHELP.BAK ::/ || return 1
    CLUSTER=$(( $(fsck.fat -n -v "$raw" | sed -n 's/^ *\([0-9]*\) bytes per cluster$/\1/p') ))
    local size want have times=3
    [ "$kind" = fat16x2 ] && times=2
    size=$(stat -c %s old.hlp)
    want=$(( (times * size + CLUSTER - 1) / CLUSTER * CLUSTER ))
    have=$(free_bytes "$raw")
    [ "$have" -gt "$want" ] || { echo "the volume is too small"; return 1; }
    # Zeros, so that the images stay sparse where they hold it.
    head -c $((have - want)) /dev/zero > FILLER.DAT
    mcopy -i "$raw" FILLER.DAT ::/ || return 1
    rm FILLER.DAT
    FREE_BYTES=$(free_bytes "$raw")
    [ "$FREE_BYTES" -eq "$want" ] || { echo "free space $FREE_BYTES, wanted $want"; return 1; }
    fsck.fat -n "$raw" > /dev/null || { echo "the fixture is not clean"; return 1; }
    if [ "$kind" = vhd ]; then
        EXT=vhd
        qemu-img convert -f raw -O vpc -o subformat=dynamic "$raw" pristine.vhd || return 1
    else
        EXT=img
        cp --sparse=always "$raw" pristine.img
    fi
    OLD_SUM=$(md5sum < old.hlp)
    BAK_SUM=$(md5sum < older.hlp)
    write_run_script
    cp --sparse=always "pristine.$EXT" "run.$EXT"
    run_topicin > /dev/null 2>&1 || { echo "the uncut run fails"; return 1; }
    view_image
    NEW_SUM=$(mtype -i view.img ::/DOSHELP.HLP | md5sum)
    [ "$NEW_SUM" != "$OLD_SUM" ] || { echo "the uncut run changed nothing"; return 1; }
}

# The command as a script of its own, so that strace can start it.
run_topicin() { ./run_topicin; }
write_run_script() {
    cat > run_topicin <<END
#!/bin/bash
DOSDRIVE_X="$PWD/run.$EXT" exec "$TOPICIN" new 'X:\' /W- /Q+
END
    chmod +x run_topicin
}

view_image() {
    if [ "$EXT" = vhd ]; then
        rm -f view.img
        qemu-img convert -f vpc -O raw run.vhd view.img
    else
        cp --sparse=always run.img view.img
    fi
}

# FAT32: whether the FSInfo free count of view.img is "unknown" or the
# number of free entries in the first FAT as it is (what fsck.fat counts
# after its repairs differs from that by what they free).
fsinfo_true() {
    perl -e '
        open(my $f, "<:raw", $ARGV[0]) or exit 1;
        read($f, my $b, 512) == 512 or exit 1;
        my ($bps, $spc, $rs, $nf, $spf16) = unpack("x11 v C v C x4 x v", $b);
        exit 0 if $spf16 != 0;
        my ($total, $spf, $info) = (unpack("x32 V V", $b), unpack("x48 v", $b));
        my $clusters = int(($total - $rs - $nf * $spf) / $spc);
        seek($f, $rs * $bps, 0); read($f, my $fat, $spf * $bps);
        my $free = 0;
        for my $c (2 .. $clusters + 1) { $free++ if (unpack("V", substr($fat, 4 * $c, 4)) & 0x0FFFFFFF) == 0 }
        seek($f, $info * $bps + 488, 0); read($f, my $count, 4);
        $count = unpack("V", $count);
        exit($count == 0xFFFFFFFF || $count == $free ? 0 : 1);' view.img
}

# What fsck.fat -n may report after a cut: lost clusters, FAT copies that
# differ while the first is intact, a chain longer than its file (a file
# being written or released), and on FAT32 a free count that is unknown or
# true for the FAT as it is (fsinfo_true). Sets LOST to the clusters lost.
judge_fsck() {
    LOST=$(awk '/^Reclaimed [0-9]* unused cluster/ { n += $2 } END { print n + 0 }' "$1")
    fsinfo_true || return 1
    awk '
        /^Reclaimed [0-9]* unused cluster/ { next }
        /^Free cluster summary uninitialized \(should be [0-9]*\)$/ { next }
        /^Free cluster summary wrong \([0-9]* vs\. really [0-9]*\)$/ { summary = 1; next }
        summary && /^  Auto-correcting\.$/ { summary = 0; next }
        /^fsck.fat / || /^Leaving filesystem unchanged/ { next }
        /^view.img: [0-9]* files, / || /^$/ || /^FATs differ but appear to be intact/ || /Using first FAT/ { next }
        /^\/DOSHELP\.(TMP|\$\$\$|BAK|HLP)$/ { path = $0; next }
        path != "" && /^  File size is [0-9]* bytes, cluster chain length is > [0-9]* bytes\.$/ { next }
        path != "" && /^  Truncating file to [0-9]* bytes\.$/ { path = ""; next }
        { bad = 1 }
        END { exit bad }' "$1"
}

# enter_fixture KIND: a directory of its own for KIND, entered, with its
# tight fixture made and run.$EXT a fresh copy of it. Says why and returns 1
# when the fixture cannot be made.
enter_fixture() {
    mkdir "$SCRATCH/$1" && cd "$SCRATCH/$1" || exit 1
    if ! tight_fixture "$1" > fixture.out 2>&1; then
        check "$1: the fixture" false; cat fixture.out; return 1
    fi
    cp --sparse=always "pristine.$EXT" "run.$EXT"
}

# judge_cut WHAT BOUND: judges run.$EXT after an interrupted run, then runs
# topicin again on it and judges that. After the cut: only the damage a cut
# may leave (judge_fsck), at most BOUND clusters lost, DOSHELP.HLP the old
# text or the new one (and then DOSHELP.BAK the old). After the second run:
# status 0, fsck.fat clean but for what judge_fsck allows, no more clusters
# lost, no working file left, the new text in place and DOSHELP.BAK the old
# or the new text. Says each fault, prefixed by WHAT; returns 0 when there
# is none. Sets CUT_LOST to the clusters lost by the cut and CUT_NEW to 1
# when the new text was in place after the cut (else 0).
judge_cut() {
    local what=$1 bound=$2 hlp bak status fsck_ok left faults=0
    CUT_LOST=0; CUT_NEW=0
    view_image
    fsck.fat -n view.img > fsck.out 2>&1
    if ! judge_fsck fsck.out; then
        echo "$what: fsck.fat finds damage"; head -8 fsck.out; return 1
    fi
    CUT_LOST=$LOST
    [ "$CUT_LOST" -le "$bound" ] || { faults=1; echo "$what: $CUT_LOST clusters lost"; }
    hlp=$(mtype -i view.img ::/DOSHELP.HLP 2> /dev/null | md5sum)
    bak=$(mtype -i view.img ::/DOSHELP.BAK 2> /dev/null | md5sum)
    if [ "$hlp" = "$NEW_SUM" ]; then
        CUT_NEW=1
        [ "$bak" = "$OLD_SUM" ] || { faults=1; echo "$what: new DOSHELP.HLP, but DOSHELP.BAK is not the old text"; }
    elif [ "$hlp" != "$OLD_SUM" ]; then
        faults=1; echo "$what: DOSHELP.HLP is neither the old nor the new text"
    fi
    run_topicin > again.out 2>&1
    status=$?
    view_image
    fsck.fat -n view.img > fsck.out 2>&1
    judge_fsck fsck.out; fsck_ok=$?
    left=$(mdir -b -i view.img ::/ 2> /dev/null | grep -c -e 'DOSHELP\.TMP$' -e 'DOSHELP\.\$\$\$$')
    hlp=$(mtype -i view.img ::/DOSHELP.HLP 2> /dev/null | md5sum)
    bak=$(mtype -i view.img ::/DOSHELP.BAK 2> /dev/null | md5sum)
    if [ "$status" -ne 0 ] || [ "$fsck_ok" -ne 0 ] || [ "$LOST" -gt "$CUT_LOST" ] || [ "$left" -ne 0 ] ||
        [ "$hlp" != "$NEW_SUM" ] || { [ "$bak" != "$OLD_SUM" ] && [ "$bak" != "$NEW_SUM" ]; }; then
        echo "$what: the second run: status $status, fsck $fsck_ok, lost $CUT_LOST then $LOST," \
             "working files left $left, new text $([ "$hlp" = "$NEW_SUM" ] && echo yes || echo no)"
        head -3 again.out; head -5 fsck.out
        return 1
    fi
    return "$faults"
}
