#!/bin/bash
# Image drives under I/O faults and kills at chosen writes, for a vrem of a
# tree and a topicin replacing DOSHELP.HLP (strace injects the faults into
# the image's pread/pwrite/fdatasync calls):
# - EIO on the k-th read, write or flush, k spread over the whole run: the
#   tool says so, ends with a nonzero status and never hangs;
# - SIGKILL before the n-th write, n spread over the whole run: fsck.fat -n
#   finds at worst lost clusters, FAT copies that differ or a chain longer
#   than its file; unselected files are unchanged, DOSHELP.HLP is the old
#   or the new text; a second run of the command completes and adds no
#   damage of its own.
# IMAGE_FAULT_FAT=32 runs the same trials on a FAT32 volume (64 MB of
# 512-byte clusters); IMAGE_FAULT_EIO=no leaves out the I/O fault trials.
# Sanitizer build: no.
source "$(dirname "$0")/lib.sh" "$1"
# A sanitizer build's leak checker cannot run under ptrace (strace): it
# would end every traced run with its own fatal error.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
for tool in mkfs.fat mcopy strace fsck.fat; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (dosfstools, mtools, strace)"; exit $SKIP; }
done
POINTS=${IMAGE_FAULT_POINTS:-12}
FAT=${IMAGE_FAULT_FAT:-16}
EIO=${IMAGE_FAULT_EIO:-yes}

make_scratch
cd "$SCRATCH" || exit 1
mkdir -p src/del src/keep
for d in $(seq 1 12); do
    mkdir -p "src/del/d$d"
    for f in $(seq 1 30); do head -c $(( (f * 977 + d * 131) % 5000 + 1 )) /dev/urandom > "src/del/d$d/f$f.dat"; done
    if ((d % 3)); then
        head -c $((d * 700)) /dev/urandom > "src/del/d$d/k1.kep"
        head -c 2500 /dev/urandom > "src/del/d$d/A long name to keep.kep"
    fi
    head -c 3000 /dev/urandom > "src/del/d$d/A long name for a data file.dat"
done
for f in $(seq 1 10); do head -c $((f * 321)) /dev/urandom > "src/keep/file$f.txt"; done
awk 'BEGIN {
    printf "@ help file\r\n"
    for (i = 0; i < 3000; i++)
        printf "T%06d   Topic number %d of the help file.\r\n         A continuation line of topic %d.\r\n", i, i, i
}' > src/DOSHELP.HLP
printf 'T000500\r\nReplaced.\r\n\r\nT080000A\r\nBetween.\r\n\r\nZZZ\r\nLast.\r\n' > NEW.HLP
if [ "$FAT" = 32 ]; then
    mkfs.fat -F 32 -s 1 -C pristine.img 65536 > /dev/null
    check "the volume is FAT32" test "$(fsck.fat -n -v pristine.img | grep -c '32 bit entries')" -eq 1
else
    mkfs.fat -F 16 -C pristine.img 30000 > /dev/null
fi
mcopy -s -i pristine.img src/del src/keep src/DOSHELP.HLP ::/
fsck.fat -n pristine.img > /dev/null || { echo "FAIL: pristine image not clean"; exit 1; }
OLD_SUM=$(md5sum < src/DOSHELP.HLP)
printf 'y' > yes

# The two commands as scripts, so that strace can start them.
cat > run_vrem <<END
#!/bin/bash
DOSDRIVE_X="$SCRATCH/run.img" exec "$VREM" 'X:\DEL\...*.DAT' < "$SCRATCH/yes"
END
cat > run_topicin <<END
#!/bin/bash
DOSDRIVE_X="$SCRATCH/run.img" exec "$TOPICIN" new 'X:\' /W- /Q+
END
chmod +x run_vrem run_topicin

# Under strace, limited to the image; extra strace options first.
traced() {  # OPTIONS... -- COMMAND
    local opts=()
    while [ "$1" != "--" ]; do opts+=("$1"); shift; done
    shift
    timeout 120 strace -f -o /dev/null -P "$SCRATCH/run.img" "${opts[@]}" "$@"
}

# fsck.fat -n output holding nothing but the allowed outcomes. On FAT32 the
# FSInfo free count may be "unknown", or true for the FAT as it is on disk:
# fsck.fat counts the lost clusters it reclaims as free, so a count that
# falls short of its figure by exactly those clusters is true.
#
# With "torn" as second argument, also a long name torn in two: a long name
# whose slots do not lie in one sector of the directory is deleted by two
# writes, the short entry first, then its slots; a kill between them leaves
# the file deleted and its slots orphans, never part of a long name on a
# live entry (slots that lie in two clusters are marked by two writes: a
# kill between them leaves some of the orphans marked, which fsck.fat calls
# fragments). The next run that deletes in that directory marks the orphans
# deleted too, which the second-run judge requires.
allowed_fsck() {
    awk -v torn="${2:-}" '
        torn == "torn" && /^Orphaned long file name part ".*"$/ { orphan = 1; next }
        torn == "torn" && /^Long filename fragment ".*" found outside a LFN sequence\.$/ { fragment = 2; next }
        fragment == 2 && /^  \(Maybe the start bit is missing on the last fragment\)$/ { fragment = 1; next }
        fragment == 1 && /^  Not auto-correcting this\.$/ { fragment = 0; next }
        orphan && /^  Auto-deleting\.$/ { orphan = 0; next }
        /^Reclaimed [0-9]* unused cluster/ { reclaimed += $2; next }
        /^Free cluster summary uninitialized \(should be [0-9]*\)$/ { next }
        /^Free cluster summary wrong \([0-9]* vs\. really [0-9]*\)$/ {
            gsub(/[()]/, ""); if ($8 - $5 != reclaimed) bad = 1; summary = 1; next
        }
        summary && /^  Auto-correcting\.$/ { summary = 0; next }
        /^fsck.fat / || /^Leaving filesystem unchanged/ { next }
        /^run.img: [0-9]* files, / || /^$/ || /^FATs differ but appear to be intact/ || /Using first FAT/ { next }
        /^\// { path = $0; next }
        path != "" && /^  File size is [0-9]* bytes, cluster chain length is > [0-9]* bytes\.$/ { next }
        path != "" && /^  Truncating file to [0-9]* bytes\.$/ { path = ""; next }
        { bad = 1 }
        END { exit bad }' "$1"
}

# Files on the image: each an original; the unselected ones all there.
verify_files() {  # HELP_MAY_BE_NEW [torn]
    local torn_name='^$'
    # A selected file whose long name was torn keeps its short name.
    [ "${2:-}" = torn ] && torn_name='^Only in out/del/d[0-9]*: [A-Z0-9_]*~[0-9]*\.DAT$'
    rm -rf out; mkdir out
    mcopy -s -n -i run.img ::/ out/ 2>/dev/null || { echo "mcopy fails"; return 1; }
    local sum
    sum=$(md5sum < out/DOSHELP.HLP 2>/dev/null)
    if [ "$sum" != "$OLD_SUM" ] && { [ "$1" = no ] || [ "$sum" != "$NEW_SUM" ]; }; then
        echo "DOSHELP.HLP is neither the old nor the new text"; return 1
    fi
    LC_ALL=C diff -rq src out | grep -v -i -e '^Only in src/del/d[0-9]*: .*\.dat$' -e 'DOSHELP\.\(HLP\|BAK\|TMP\)' \
        -e '^Only in out: DOSHELP' -e '^Only in src/del: d[0-9]*$' | grep -v -e "$torn_name" | grep . && return 1
    return 0
}

count_calls() {  # SYSCALL COMMAND
    local call=$1; shift
    cp pristine.img run.img
    strace -f -o calls.trace -P "$SCRATCH/run.img" -e trace="$call" "$@" > /dev/null 2>&1
    grep -c "^[0-9]* *$call(" calls.trace
}

# The points 1 .. n, at most POINTS of them, spread evenly.
spread() {  # N
    local n=$1 k
    if [ "$n" -le "$POINTS" ]; then seq 1 "$n"; return; fi
    for ((k = 0; k < POINTS; k++)); do echo $((1 + k * (n - 1) / (POINTS - 1))); done
}

# The undisturbed runs.
cp pristine.img run.img
./run_vrem > full.out 2>&1
check "vrem undisturbed: status 0" test $? -eq 0
fsck.fat -n run.img > /dev/null
check "vrem undisturbed: clean volume" test $? -eq 0
cp pristine.img run.img
./run_topicin > /dev/null 2>&1
check "topicin undisturbed: status 0" test $? -eq 0
NEW_SUM=$(mtype -i run.img ::/DOSHELP.HLP | md5sum)
check "topicin undisturbed: the text changed" test "$NEW_SUM" != "$OLD_SUM"

for command in vrem topicin; do
    # I/O faults.
    for call in pread64 pwrite64 fdatasync; do
        [ "$EIO" = yes ] || break
        n=$(count_calls "$call" "./run_$command")
        check "$command makes $call calls" test "$n" -gt 0
        bad=0
        for k in $(spread "$n"); do
            cp pristine.img run.img
            traced -e trace="$call" -e inject="$call:error=EIO:when=$k" -- "./run_$command" > fault.out 2> fault.err
            status=$?
            grep -v '^strace: ' fault.err >> fault.out
            # The statuses of a reported failure: vrem 1 (refused at the
            # start) or 2; topicin 1 or the DOS code of the failed step. A
            # crash, a timeout or a sanitizer's report is none of them.
            case "$command:$status" in
                vrem:1 | vrem:2 | topicin:1 | topicin:100 | topicin:101) ok_status=yes ;;
                *) ok_status=no ;;
            esac
            if [ "$ok_status" = no ] || grep -q -e 'Sanitizer' -e 'runtime error:' fault.out; then
                bad=$((bad + 1)); echo "$command, EIO on $call $k of $n: status $status"; tail -3 fault.out
            elif ! grep -q -i -e 'error' -e 'fault' -e 'cannot' -e 'unable' fault.out; then
                bad=$((bad + 1)); echo "$command, EIO on $call $k of $n: no message"; tail -3 fault.out
            fi
        done
        check "$command: EIO on $call (of $n) is reported with a nonzero status" test "$bad" -eq 0
    done

    # Kills before the n-th write.
    n=$(count_calls pwrite64 "./run_$command")
    bad=0
    for k in $(spread "$n"); do
        cp pristine.img run.img
        traced -e trace=pwrite64 -e inject="pwrite64:error=EIO:signal=KILL:when=$k" -- "./run_$command" > /dev/null 2>&1
        fsck.fat -n run.img > fsck.out 2>&1
        if [ $? -ne 0 ] && ! allowed_fsck fsck.out torn; then
            bad=$((bad + 1)); echo "$command killed before write $k of $n: fsck.fat finds damage"; head -8 fsck.out
        fi
        if ! verify_files "$([ "$command" = topicin ] && echo yes || echo no)" torn > verify.out; then
            bad=$((bad + 1)); echo "$command killed before write $k of $n: files damaged"; head -5 verify.out
        fi
        # The second run completes; what fsck.fat may still find is what
        # the kill left (lost clusters), nothing new.
        "./run_$command" > again.out 2>&1
        status=$?
        fsck.fat -n run.img > fsck.out 2>&1
        if [ "$status" -ne 0 ] || { ! grep -q 'files, ' fsck.out || ! allowed_fsck fsck.out; }; then
            bad=$((bad + 1)); echo "$command killed before write $k of $n: the second run fails ($status)"
            tail -3 again.out; head -5 fsck.out
        fi
    done
    check "$command killed before any of its $n writes: allowed damage only, a second run completes" test "$bad" -eq 0
done

finish
