#!/bin/bash
# Crash safety of image drives: a vrem of a large tree on a FAT16 image is
# killed (SIGKILL) at random instants, 50 times. Each time fsck.fat -n may
# report nothing but lost clusters, and every file still on the image is
# byte-identical to the original, every unselected one still there.
source "$(dirname "$0")/lib.sh" "$1"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null || { echo "mkfs.fat and mtools are needed"; exit 1; }
RUNS=${IMAGE_CRASH_RUNS:-50}

make_scratch
WORK=$SCRATCH
cd "$WORK" || exit 1

# 40 directories of 60 files: *.DAT selected, *.KEP not; some long names;
# a second tree outside the scope.
mkdir -p src/del src/keep
for d in $(seq 1 40); do
    mkdir -p "src/del/d$d"
    for f in $(seq 1 50); do head -c $(( (f * 977 + d * 131) % 6000 + 1 )) /dev/urandom > "src/del/d$d/f$f.dat"; done
    for f in $(seq 1 8); do head -c $(( f * 700 )) /dev/urandom > "src/del/d$d/k$f.kep"; done
    head -c 3000 /dev/urandom > "src/del/d$d/A long name for a data file.dat"
    head -c 2500 /dev/urandom > "src/del/d$d/A long name to keep.kep"
done
for f in $(seq 1 30); do head -c $(( f * 321 )) /dev/urandom > "src/keep/file$f.dat"; done
mkfs.fat -F 16 -C pristine.img 40000 >/dev/null
mcopy -s -i pristine.img src/* ::/
fsck.fat -n pristine.img >/dev/null || { echo "FAIL: pristine image not clean"; exit 1; }
printf 'y' > yes

# How long an undisturbed run takes (the shortest of three), to spread the
# kills over it.
span=""
for k in 1 2 3; do
    cp pristine.img run.img
    start=$(date +%s%N)
    DOSDRIVE_X="$WORK/run.img" "$VREM" 'X:\DEL\...*.DAT' < yes > full.out
    t=$(( ($(date +%s%N) - start) / 1000 ))  # microseconds
    if [ -z "$span" ] || [ "$t" -lt "$span" ]; then span=$t; fi
done
check "undisturbed run deletes every *.DAT" grep -q '^2040 files, 0 directories deleted' full.out
fsck.fat -n run.img >/dev/null
check "undisturbed run leaves a clean volume" test $? -eq 0

# Every file on a crashed image must be an original, unchanged; every
# unselected original must still be there.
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

lost=0; differ=0; clean=0; bad=0
for run in $(seq 1 "$RUNS"); do
    cp pristine.img run.img
    delay=$(( (RANDOM * 32768 + RANDOM) % (span + 1) ))
    DOSDRIVE_X="$WORK/run.img" "$VREM" 'X:\DEL\...*.DAT' < yes > /dev/null &
    pid=$!
    sleep "$(printf '0.%06d' "$delay")"
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    fsck.fat -n run.img > fsck.out 2>&1
    status=$?
    if [ $status -eq 0 ]; then
        clean=$((clean + 1))
    elif only_lost_clusters fsck.out; then
        grep -q '^Reclaimed' fsck.out && lost=$((lost + 1))
        grep -q 'FATs differ' fsck.out && differ=$((differ + 1))
    else
        bad=$((bad + 1))
        echo "FAIL: run $run (kill after ${delay}us): fsck.fat reports more than lost clusters"
        head -20 fsck.out
    fi
    if ! verify_files > verify.out; then
        bad=$((bad + 1))
        echo "FAIL: run $run (kill after ${delay}us): files damaged"; head -5 verify.out
    fi
done
echo "crash runs: $RUNS over ${span}us; clean $clean, lost clusters $lost, FAT copies differing $differ"
check "every crashed image holds at worst lost clusters and intact files" test $bad -eq 0
check "some kills fell in the middle of the deletions" test $((lost + differ)) -gt 0

finish
