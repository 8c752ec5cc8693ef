#!/bin/bash
# vrem --long-names /secure in a real terminal (tmux): the progress line of
# a long overwrite names the file by its long name, directory and all, as
# the file-spec selected it ('A:\my documents\big*'). strace slows the image
# writes down to make the overwrite long.
# Sanitizer build: no.
source "$(dirname "$0")/lib.sh" "$1"
# A sanitizer build's leak checker cannot run under ptrace (strace).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
source "$(dirname "$0")/terminal.bash"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
for tool in mkfs.fat mcopy mmd strace; do
    command -v "$tool" > /dev/null || { echo "$tool is needed (dosfstools, mtools, strace)"; exit 1; }
done
STRACE=$(command -v strace)

make_scratch
cd "$SCRATCH" || exit 1
head -c 2500000 /dev/urandom > big.bin
mkfs.fat -F 16 -C run.img 20480 > /dev/null
mmd -i run.img '::/My Documents'
mcopy -i run.img big.bin '::/My Documents/Big Long File.dat'
# Each write to the image waits 0.3 s: the overwrite takes seconds.
SLOW="$STRACE -o /dev/null -P $SCRATCH/run.img -e trace=pwrite64 -e inject=pwrite64:delay_enter=300000"

start_terminal 100 25
type_line "ASAN_OPTIONS='$ASAN_OPTIONS' DOSDRIVE_A='$SCRATCH/run.img' $SLOW '$VREM' 'A:\\my documents\\big*' --long-names /secure=2 /verify=disabled > tty.out; echo status=\$?"
check "the progress line appears" wait_for "Overwriting A:\\My Documents\\Big Long File.dat  pass "
screen > during.txt
check "it names the file by its long name, with the pass and the share done" \
    grep -q -E '^Overwriting A:\\My Documents\\Big Long File\.dat  pass [12]/2  [0-9]{1,2}%$' during.txt
check "the run ends with status 0" wait_for "status=0"
screen > after.txt
check "the line is erased at the end" eval "! grep -q Overwriting after.txt"
check "standard output: the count (the emptied directory goes too)" test "$(cat tty.out)" = $'\n1 files, 1 directories deleted.'

finish
