#!/bin/bash
# Crash safety of image drives: a vrem of a large tree on a FAT16 image is
# killed (SIGKILL, no tracer in between) at random instants of the run, 50
# times. Each image a kill leaves may hold nothing worse than lost clusters
# or FAT copies that differ, and every file still on it is byte-identical to
# the original, every unselected one still there.
#
# What it shows: a kill at any real instant (before the first write, while
# the write-back writes its bursts, after the last write) leaves only that
# damage. The kills fall into a few states, since the write-back writes in
# bursts: each distinct image is judged once (fsck.fat and a copy of every
# file) and the kills that left the same bytes share its verdict.
# What it does not show: a kill before each write in turn, and that a
# second run completes the job (image_faults.sh kills before the n-th
# write, n spread over the run); writes lost or reordered by a power cut
# (replayed from recorded writes in the FAT power-loss unit tests, and for
# the secure delete in secure_faults.sh); a failing write-back (EIO, in
# image_faults.sh and image_write_back_order.sh).
# Sanitizer build: no.
source "$(dirname "$0")/lib.sh" "$1"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null || { echo "mkfs.fat and mtools are needed"; exit $SKIP; }
RUNS=${IMAGE_CRASH_RUNS:-50}

make_scratch
WORK=$SCRATCH
cd "$WORK" || exit 1

# 40 directories of 60 files: *.DAT selected, *.KEP not; some long names;
# a second tree outside the scope. Random contents, written by one process.
perl -e '
    open(my $random, "<:raw", "/dev/urandom") or die;
    sub put { my ($name, $size) = @_; read($random, my $data, $size) == $size or die;
              open(my $out, ">:raw", $name) or die; print $out $data; close($out) or die; }
    mkdir "src"; mkdir "src/del"; mkdir "src/keep";
    for my $d (1 .. 40) {
        mkdir "src/del/d$d";
        put("src/del/d$d/f$_.dat", ($_ * 977 + $d * 131) % 6000 + 1) for 1 .. 50;
        put("src/del/d$d/k$_.kep", $_ * 700) for 1 .. 8;
        put("src/del/d$d/A long name for a data file.dat", 3000);
        put("src/del/d$d/A long name to keep.kep", 2500);
    }
    put("src/keep/file$_.dat", $_ * 321) for 1 .. 30;
' || { echo "FAIL: the tree cannot be made"; exit 1; }
mkfs.fat -F 16 -C pristine.img 40000 >/dev/null
mcopy -s -i pristine.img src/* ::/
fsck.fat -n pristine.img >/dev/null || { echo "FAIL: pristine image not clean"; exit 1; }
printf 'y' > yes

# Every file on an image must be an original, unchanged; every unselected
# original must still be there.
verify_files() {
    rm -rf out; mkdir out
    mcopy -s -n -i run.img ::/ out/ 2>/dev/null || return 1
    # Only selected files (*.dat under del) may be missing; nothing may
    # differ or be new. A directory itself is never removed by this run.
    LC_ALL=C diff -rq src out | grep -v -i '^Only in src/del/d[0-9]*: .*\.dat$' | grep . && return 1
    return 0
}

# What fsck.fat -n may say after a crash: lost clusters, and that the two
# FAT copies differ when the kill fell between their writes (each copy is
# then consistent with the directories on its own).
only_lost_clusters() {
    grep -v -e '^fsck.fat ' -e "^Reclaimed [0-9]* unused cluster" -e '^Leaving filesystem unchanged' \
        -e '^run.img: [0-9]* files, ' -e '^$' -e '^FATs differ but appear to be intact' \
        -e 'Using first FAT' -e '^Checking ' -e '^Starting check' "$1" | grep -q . && return 1
    return 0
}

# The verdict on run.img: by fsck.fat -n "clean", "lost", "differ",
# "lost+differ" or "allowed" (a nonzero status with nothing but those
# messages), or "bad" (the damage is printed); " files-bad" follows when a
# file is damaged or missing. Each distinct image is judged once: a copy of
# it is kept with its verdict, found again by its checksum and confirmed
# byte for byte. Sets JUDGED to the verdict and IMAGE to the image's number.
declare -A SEEN=()
VERDICTS=()
judge_image() {  # WHAT: the run, for the messages
    local key verdict
    key=$(cksum < run.img)
    IMAGE=${SEEN[$key]:-}
    if [ -n "$IMAGE" ] && cmp -s run.img "judged.$IMAGE.img"; then
        JUDGED=${VERDICTS[$IMAGE]}
        return
    fi
    fsck.fat -n run.img > fsck.out 2>&1
    if [ $? -eq 0 ]; then
        verdict=clean
    elif only_lost_clusters fsck.out; then
        verdict=""
        grep -q '^Reclaimed' fsck.out && verdict=lost
        grep -q 'FATs differ' fsck.out && verdict=${verdict:+$verdict+}differ
        [ -n "$verdict" ] || verdict=allowed
    else
        verdict=bad
        echo "FAIL: $1: fsck.fat reports more than lost clusters"; head -20 fsck.out
    fi
    if ! verify_files > verify.out; then
        verdict="$verdict files-bad"
        echo "FAIL: $1: files damaged"; head -5 verify.out
    fi
    IMAGE=${#VERDICTS[@]}
    VERDICTS+=("$verdict")
    cp --sparse=always run.img "judged.$IMAGE.img"
    SEEN[$key]=$IMAGE
    JUDGED=$verdict
}

# The undisturbed run: how long it takes (the shortest of three), to spread
# the kills over it, and what it leaves.
span=""
for k in 1 2 3; do
    cp pristine.img run.img
    start=$(date +%s%N)
    DOSDRIVE_X="$WORK/run.img" "$VREM" 'X:\DEL\...*.DAT' < yes > full.out 2> full.err
    t=$(( ($(date +%s%N) - start) / 1000 ))  # microseconds
    if [ -z "$span" ] || [ "$t" -lt "$span" ]; then span=$t; fi
done
check "undisturbed run deletes every *.DAT" grep -q '^2040 files, 0 directories deleted' full.out
judge_image "undisturbed run"
check "undisturbed run leaves a clean volume and every unselected file" test "$JUDGED" = clean
FINISHED=$IMAGE
cp pristine.img run.img
judge_image "the image before the run"
check "the image before the run is clean and holds every file" test "$JUDGED" = clean
UNTOUCHED=$IMAGE

lost=0; differ=0; untouched=0; finished=0; clean=0; bad=0
for run in $(seq 1 "$RUNS"); do
    cp pristine.img run.img
    delay=$(( (RANDOM * 32768 + RANDOM) % (span + 1) ))
    DOSDRIVE_X="$WORK/run.img" "$VREM" 'X:\DEL\...*.DAT' < yes > /dev/null 2>&1 &
    pid=$!
    sleep "$(printf '0.%06d' "$delay")"
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    judge_image "run $run (kill after ${delay}us)"
    case "$JUDGED" in
        clean) clean=$((clean + 1)) ;;
        lost) lost=$((lost + 1)) ;;
        differ) differ=$((differ + 1)) ;;
        lost+differ) lost=$((lost + 1)); differ=$((differ + 1)) ;;
        allowed) ;;
        *) bad=$((bad + 1)) ;;
    esac
    [ "$IMAGE" = "$UNTOUCHED" ] && untouched=$((untouched + 1))
    [ "$IMAGE" = "$FINISHED" ] && finished=$((finished + 1))
done
echo "crash runs: $RUNS over ${span}us, ${#VERDICTS[@]} distinct images; untouched $untouched, finished $finished;" \
    "clean $clean, lost clusters $lost, FAT copies differing $differ"
check "every crashed image holds at worst lost clusters and intact files" test $bad -eq 0
check "some kills fell in the middle of the deletions" test $((lost + differ)) -gt 0

finish
