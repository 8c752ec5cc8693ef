#!/bin/bash
# The secure delete interrupted and disturbed, on FAT12 and FAT16 images,
# with "/secure", "/secure=3" and "/patterns=0,255":
# - SIGKILL before the n-th write to the image, n spread over the whole run;
# - power cuts: every write and flush of an undisturbed run is recorded
#   (strace), and the image is rebuilt as a cut would leave it: every write
#   before the last flush that preceded the cut, and a random subset of the
#   writes after it;
# - one EIO on the k-th write or the k-th fdatasync, k spread over the run.
# After a kill or a cut, fsck.fat -n finds nothing but the allowed outcomes
# (lost clusters, FAT copies differing with the first intact, a chain longer
# than its file), the files outside the selection are byte-identical, and a
# second run of the same command completes the job: no marker left anywhere
# in the image, no deleted entry with a name, a size or a cluster. (When the
# first run got as far as removing X itself, the second run finds no X and
# the scrub of the root is left to a secure run in the root.) After an
# EIO the run says so and ends with status 2, a file whose overwrite
# failed is still there, and a second run completes the job as well.
# Sanitizer build: no.
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/secure_helpers.bash"
POINTS=${SECURE_FAULT_POINTS:-8}
secure_scratch strace perl
make_tree

# The points 1 .. n, at most POINTS of them, spread evenly.
spread() {  # N
    local n=$1 k
    if [ "$n" -le "$POINTS" ]; then seq 1 "$n"; return; fi
    for ((k = 0; k < POINTS; k++)); do echo $((1 + k * (n - 1) / (POINTS - 1))); done
}

# fsck.fat -n output holding nothing but the allowed outcomes.
allowed_fsck() {
    awk '
        /^fsck.fat / || /^Reclaimed [0-9]* unused cluster/ || /^Leaving filesystem unchanged/ { next }
        /^[^ ]*\.img: [0-9]* files, / || /^$/ || /^FATs differ but appear to be intact/ || /Using first FAT/ { next }
        /^\// { path = $0; next }
        path != "" && /^  File size is [0-9]* bytes, cluster chain length is > [0-9]* bytes\.$/ { next }
        path != "" && /^  Truncating file to [0-9]* bytes\.$/ { path = ""; next }
        { bad = 1 }
        END { exit bad }' "$1"
}

# vrem on run.img, under strace when options are given before "--".
run_vrem() {  # [STRACE_OPTIONS... --] VREM_OPTIONS...
    local opts=()
    if [[ " $* " == *" -- "* ]]; then
        while [ "$1" != "--" ]; do opts+=("$1"); shift; done
        shift
    fi
    if [ ${#opts[@]} -gt 0 ]; then
        DOSDRIVE_A="$WORK/run.img" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
            timeout 120 strace -o "$WORK/strace.out" -P "$WORK/run.img" "${opts[@]}" \
            "$VREM" 'A:\X...' "$@" /verify=disabled
    else
        DOSDRIVE_A="$WORK/run.img" timeout 120 "$VREM" 'A:\X...' "$@" /verify=disabled
    fi
}

# What is left after a disturbed run (DESCRIBE says which): fsck.fat finds
# only the allowed outcomes, the unselected files are unchanged; a second
# run of the command ends with status 0, and then the forensic judges find
# nothing of the deleted tree. Prints what is wrong; fails when something is.
judge_after() {  # DESCRIBE OPTIONS...
    local what=$1 bad=0; shift
    fsck.fat -n run.img > fsck.out 2>&1
    if [ $? -ne 0 ] && ! allowed_fsck fsck.out; then
        echo "$what: fsck.fat finds damage"; head -8 fsck.out; bad=1
    fi
    kept_files_identical run.img || { echo "$what: a file outside the selection changed"; bad=1; }
    run_vrem "$@" > again.out 2>&1
    local status=$?
    if [ $status -eq 1 ] && [ "$(cat again.out)" = 'Directory "A:\X" not found.' ] &&
        ! mdir -i run.img ::/X > /dev/null 2>&1; then
        # The first run got as far as removing X itself: what is left is the
        # scrub of the root, which any secure run in the root does.
        DOSDRIVE_A="$WORK/run.img" "$VREM" 'A:\NOTHING.ZZ' "$@" /verify=disabled > again.out 2>&1
        status=$?
        [ "$(cat again.out)" = $'\n    No files or directories deleted.' ] || status=-1
    fi
    [ $status -eq 0 ] || { echo "$what: the second run ends with status $status"; tail -3 again.out; bad=1; }
    fsck.fat -n run.img > fsck.out 2>&1
    if [ $? -ne 0 ] && ! allowed_fsck fsck.out; then
        echo "$what: fsck.fat finds damage after the second run"; head -8 fsck.out; bad=1
    fi
    kept_files_identical run.img || { echo "$what: a file outside the selection changed in the second run"; bad=1; }
    no_marker run.img || { echo "$what: a marker is left on the image"; bad=1; }
    deleted_listing run.img || { echo "$what: fls cannot read the image"; head -3 fls.out; bad=1; }
    no_marker fls.out || { echo "$what: a deleted entry keeps a marker name"; bad=1; }
    [ "$(entries_with_content run.img)" -eq 0 ] ||
        { echo "$what: a deleted entry keeps a size or a cluster"; grep . fls.out | head -5; bad=1; }
    return $bad
}

# Rebuilds run.img from pristine.img as a power cut after event CUT of the
# recorded writes would leave it: every write before the last flush ahead
# of the cut, and each later write before the cut with a chance of one half
# (SEED picks which).
replay_cut() {  # CUT SEED
    cp pristine.img run.img
    perl -e '
        my ($cut, $seed, $trace, $image) = @ARGV;
        srand($seed);
        open(my $t, "<", $trace) or die;
        my @events; my $cur;
        while (<$t>) {
            if (/^pwrite64\(\d+, .*, (\d+), (\d+)\) += (\d+)/) {
                $cur = { at => $2, data => "" }; push @events, $cur;
            } elsif (/^ \| [0-9a-f]{5}  / && $cur) {
                (my $h = substr($_, 10, 49)) =~ s/ //g; $cur->{data} .= pack("H*", $h);
            } elsif (/^f(data)?sync\(/) {
                push @events, { flush => 1 }; $cur = undef;
            } else { $cur = undef; }
        }
        $cut = @events if $cut > @events;
        my $barrier = 0;
        for my $i (0 .. $cut - 1) { $barrier = $i + 1 if $events[$i]{flush}; }
        open(my $img, "+<", $image) or die; binmode $img;
        for my $i (0 .. $cut - 1) {
            my $e = $events[$i];
            next if $e->{flush};
            next if $i >= $barrier && rand() < 0.5;
            seek($img, $e->{at}, 0); print $img $e->{data};
        }
        close $img;
        print scalar(@events), "\n";
    ' "$1" "$2" "$WORK/record.out" "$WORK/run.img"
}

volume_test() {  # LABEL OPTIONS ; SIZE_KB and MKFS options in the environment
    local label=$1 opts=$2 n k bad status
    make_image "$WORK/pristine.img" $MKFS_OPTIONS
    fsck.fat -n pristine.img > /dev/null
    check "$label: the image is clean before the run" test $? -eq 0

    # The undisturbed run, recorded: the count of writes and flushes, and
    # every byte written, for the cuts.
    cp pristine.img run.img
    # shellcheck disable=SC2086
    run_vrem -xx -e trace=pwrite64,fdatasync,fsync -e write=all -- $opts > full.out 2>&1
    check "$label $opts: undisturbed run ends with status 0" test $? -eq 0
    cp strace.out record.out
    n=$(grep -c '^pwrite64(' record.out)
    local flushes; flushes=$(grep -c '^f\(data\)\?sync(' record.out)
    check "$label $opts: the run writes and flushes the image" test "$n" -gt 0 -a "$flushes" -gt 0

    # Kills before the n-th write.
    bad=0
    for k in $(spread "$n"); do
        cp pristine.img run.img
        # shellcheck disable=SC2086
        run_vrem -e trace=pwrite64 -e inject="pwrite64:error=EIO:signal=KILL:when=$k" -- $opts > /dev/null 2>&1
        # shellcheck disable=SC2086
        judge_after "$label $opts killed before write $k of $n" $opts || bad=$((bad + 1))
    done
    check "$label $opts: killed before any of $n writes, a second run completes the job" test $bad -eq 0

    # Power cuts, spread over the recorded writes and flushes.
    local events; events=$(grep -c -e '^pwrite64(' -e '^f\(data\)\?sync(' record.out)
    bad=0
    for k in $(spread "$events"); do
        replay_cut "$k" "$k" > /dev/null
        # shellcheck disable=SC2086
        judge_after "$label $opts cut after event $k of $events" $opts || bad=$((bad + 1))
    done
    check "$label $opts: cut after any of $events events, a second run completes the job" test $bad -eq 0
}

# One EIO on the k-th call of a kind: the run reports it and ends with
# status 2; every file it names as not overwritten is still on the
# image, not deleted; a second run completes the job.
fault_test() {  # LABEL OPTIONS
    local label=$1 opts=$2 call n k bad kept status name size
    make_image "$WORK/pristine.img" $MKFS_OPTIONS
    for call in pwrite64 fdatasync; do
        cp pristine.img run.img
        # shellcheck disable=SC2086
        run_vrem -e trace=$call -- $opts > /dev/null 2>&1
        n=$(grep -c "^$call(" strace.out)
        bad=0 kept=0
        for k in $(spread "$n"); do
            cp pristine.img run.img
            # shellcheck disable=SC2086
            run_vrem -e trace=$call -e inject="$call:error=EIO:when=$k" -- $opts > fault.out 2>&1
            status=$?
            if [ $status -ne 2 ]; then
                echo "$label $opts, EIO on $call $k of $n: status $status"; tail -3 fault.out; bad=$((bad + 1))
            elif ! grep -q -e '^Error ' -e '^Unable ' fault.out; then
                echo "$label $opts, EIO on $call $k of $n: no message"; tail -3 fault.out; bad=$((bad + 1))
            fi
            # The files it could not overwrite.
            while IFS= read -r name; do
                kept=$((kept + 1))
                size=$(mdir -i run.img -b "::/${name//\\//}" 2>/dev/null | head -1)
                if [ -z "$size" ]; then
                    echo "$label $opts, EIO on $call $k of $n: $name was deleted"; bad=$((bad + 1))
                fi
            done < <(sed -n 's/^Error overwriting file A:\\\(.*\): .*/\1/p' fault.out)
            # shellcheck disable=SC2086
            judge_after "$label $opts, EIO on $call $k of $n" $opts || bad=$((bad + 1))
        done
        check "$label $opts: EIO on any of $n $call calls is reported, a second run completes" test $bad -eq 0
        check "$label $opts: some EIO on $call fell on the overwrite of a file, which was kept" test $kept -gt 0
    done
}

for opts in "/secure" "/secure=3" "/patterns=0,255"; do
    SIZE_KB=1440 MKFS_OPTIONS="" volume_test "FAT12 floppy" "$opts"
    SIZE_KB=20480 MKFS_OPTIONS="-F 16" volume_test "FAT16 20 MB" "$opts"
done
SIZE_KB=1440 MKFS_OPTIONS="" fault_test "FAT12 floppy" "/secure=3"
SIZE_KB=20480 MKFS_OPTIONS="-F 16" fault_test "FAT16 20 MB" "/patterns=0,255"

finish
