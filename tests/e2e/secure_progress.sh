#!/bin/bash
# The progress line of a long secure overwrite, in a real terminal (tmux):
# it shows the file, the pass and the share done, rewritten in place on
# standard error, and is erased when the file is done, so standard output is
# the same as in a redirected run; a redirected standard error never gets
# it, and neither does an overwrite done within a second. strace slows the
# image writes down to make the overwrite long.
# Sanitizer build: no.
source "$(dirname "$0")/lib.sh" "$1"
# A sanitizer build's leak checker cannot run under ptrace (strace), and its
# own writes must not meet the faults strace injects.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
source "$(dirname "$0")/terminal.bash"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
for tool in mkfs.fat mcopy strace; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (dosfstools, mtools, strace)"; exit $SKIP; }
done
STRACE=$(command -v strace)

make_scratch
cd "$SCRATCH" || exit 1
head -c 2500000 /dev/urandom > big.bin
head -c 3000 /dev/urandom > keep.bin
mkfs.fat -F 16 -C pristine.img 20480 > /dev/null
mcopy -i pristine.img big.bin ::/BIG.DAT
mcopy -i pristine.img keep.bin ::/KEEP.BIN
# Each write to the image waits 0.3 s: three passes of three runs of bytes
# take about three seconds.
SLOW="$STRACE -o /dev/null -P $SCRATCH/run.img -e trace=pwrite64 -e inject=pwrite64:delay_enter=300000"
COMMAND="'A:\\BIG.DAT' /secure=3 /verify=disabled"

# The redirected run: standard output and standard error to files.
cp pristine.img run.img
eval "DOSDRIVE_A='$SCRATCH/run.img' $SLOW '$VREM' $COMMAND" > plain.out 2> plain.err
check "redirected: status 0" test $? -eq 0
check "redirected: the file is deleted" test "$(cat plain.out)" = $'\n1 files, 0 directories deleted.'
check "redirected: no progress on standard error" test ! -s plain.err

# In the terminal, standard output to a file; every byte the terminal
# receives is logged.
cp pristine.img run.img
start_terminal 80 25
tmx pipe-pane -t t -o "cat >> '$SCRATCH/pane.log'"
type_line "ASAN_OPTIONS='$ASAN_OPTIONS' DOSDRIVE_A='$SCRATCH/run.img' $SLOW '$VREM' $COMMAND > tty.out; echo status=\$?"
check "terminal: the progress line appears" wait_for "Overwriting A:\\BIG.DAT  pass "
screen > during.txt
check "terminal: it names the file, the pass and the share done" \
    grep -q -E '^Overwriting A:\\BIG\.DAT  pass [1-3]/3  [0-9]{1,2}%$' during.txt
check "terminal: a later pass is shown in place" wait_for "pass 3/3"
check "terminal: the run ends with status 0" wait_for "status=0"
screen > after.txt
check "terminal: the line is erased at the end" eval "! grep -q Overwriting after.txt"
check "terminal: standard output is the same as redirected" cmp -s plain.out tty.out
# Rewritten in place: carriage returns, never a line feed between two states.
check "terminal: the line is rewritten with carriage returns" grep -q $'\rOverwriting A:' pane.log
# The terminal's log holds a line feed as CR LF.
ends_a_line() { grep -a -q "Overwriting A:.*%"$'\r'"\?\$" pane.log; }
check "terminal: the progress never starts a new line" eval "! ends_a_line"

# Ctrl-C during the overwrite: the progress line is erased, one line names
# the file and says that the same command finishes the job, and the run
# ends by the signal. The same command then does finish it.
cp pristine.img run.img
tmx send-keys -t t clear Enter
# (A line typed after the command: the shell drops the rest of a command
# line whose command a Ctrl-C ended.)
type_line "ASAN_OPTIONS='$ASAN_OPTIONS' DOSDRIVE_A='$SCRATCH/run.img' $SLOW '$VREM' $COMMAND > int.out"
check "Ctrl-C: the overwrite is under way" wait_for "pass 2/3"
tmx send-keys -t t C-c
check "Ctrl-C: the message" wait_for "run the same command again"
type_line "echo interrupted=\$?"
check "Ctrl-C: the run ends by the signal" wait_for "interrupted=130"
screen > interrupted.txt
check "Ctrl-C: the progress line is erased" eval "! grep -q '^Overwriting' interrupted.txt"
check "Ctrl-C: one line says what to do" \
    grep -qx 'Overwrite of A:\\BIG.DAT interrupted: run the same command again to finish it.' interrupted.txt
check "Ctrl-C: nothing on standard output" test ! -s int.out
eval "DOSDRIVE_A='$SCRATCH/run.img' '$VREM' $COMMAND" > again.out 2> again.err
check "Ctrl-C: the same command again finishes the job" test "$(cat again.out)" = $'\n1 files, 0 directories deleted.'
# The file's first 64 bytes, looked for as one string (grep -f would take
# each line of the random bytes for a pattern, and a short or empty one
# matches anywhere).
holds_the_start_of() {  # FILE IMAGE
    perl -e 'open(my $f, "<:raw", $ARGV[0]) or exit 2; read($f, my $start, 64) == 64 or exit 2;
             open(my $i, "<:raw", $ARGV[1]) or exit 2; local $/; my $image = <$i>;
             exit(index($image, $start) >= 0 ? 0 : 1)' "$1" "$2"
}
holds_the_start_of big.bin pristine.img
check "the image before the run holds the file" test $? -eq 0
holds_the_start_of big.bin run.img
check "Ctrl-C: nothing of the file is left" test $? -eq 1
fsck.fat -n run.img > fsck.out 2>&1
check "Ctrl-C: fsck.fat finds the volume clean" test $? -eq 0

# A short overwrite (no slowing down) shows no line at all.
cp pristine.img run.img
: > pane.log
type_line "DOSDRIVE_A='$SCRATCH/run.img' '$VREM' $COMMAND > quick.out; echo quick=\$?"
check "terminal, quick run: status 0" wait_for "quick=0"
check "terminal, quick run: no progress line was ever written" eval "! grep -a -q Overwriting pane.log"

finish
