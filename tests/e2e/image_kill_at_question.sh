#!/bin/bash
# A signal sent by kill(1) while vrem waits at a question in a terminal, on
# an image drive: the terminal is restored, every file answered yes is gone
# from the image and the volume is clean, then the run ends by the signal
# (status 128 + its number). A signal the shell ignores (trap '' HUP, as
# nohup does) stays ignored while a key is read: the run goes on.
# Sanitizer build: no.
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/terminal.bash"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
for tool in mkfs.fat mcopy mdir fsck.fat; do
    command -v "$tool" > /dev/null || { echo "$tool is needed (dosfstools, mtools)"; exit $SKIP; }
done

make_scratch
cd "$SCRATCH" || exit 1
mkfs.fat -C pristine.img 1440 > /dev/null
for i in 1 2 3 4 5 6; do
    printf 'file %d\r\n' "$i" > "f$i.txt"
    mcopy -i pristine.img "f$i.txt" "::/F$i.TXT"
done
clean() { fsck.fat -n "$1" > /dev/null 2>&1; }
remaining() { mdir -b -i run.img ::/ 2> /dev/null | sed 's|^::/||' | tr '\n' ' '; }

# The vrem started by the terminal's shell.
vrem_pid() { pgrep -P "$(tmx display -p -t t '#{pane_pid}')" -x vrem; }

answer() { key_when_raw "$@"; }

# Starts vrem on a fresh image and answers yes to the scope and to the
# directory, then no to F1.TXT and yes to F2.TXT and F3.TXT; returns when
# vrem waits at F4.TXT. PREFIX goes before the command (a trap, say).
at_fourth_question() {  # PREFIX
    cp pristine.img run.img
    start_terminal 80 25
    type_line "$1 DOSDRIVE_X='$SCRATCH/run.img' '$VREM' 'X:\\*.TXT' /verify=all; echo \"status \$?\""
    answer "Are you sure" y && answer "Delete files from" y && answer "F1.TXT" n && answer "F2.TXT" y &&
        answer "F3.TXT" y && wait_for "F4.TXT"
}

# SIGNAL | STATUS
while read -r signal status; do
    if ! at_fourth_question ""; then
        FAILED=$((FAILED + 1)); echo "FAIL: $signal: vrem did not reach the fourth question"; screen; continue
    fi
    pid=$(vrem_pid)
    check "SIG$signal: vrem runs" test -n "$pid"
    [ -n "$pid" ] && kill -"$signal" "$pid"
    check "SIG$signal: the run ends by the signal" wait_for "status $status"
    type_line "stty -a | tr ' ' '\\n' | grep -x -e echo -e icanon -e isig | tr '\\n' ' '; echo"
    check "SIG$signal: the terminal is restored" wait_for "isig icanon echo"
    check "SIG$signal: the files answered yes are gone, the others stay" \
        test "$(remaining)" = "F1.TXT F4.TXT F5.TXT F6.TXT "
    check "SIG$signal: the volume is clean" clean run.img
done <<'END'
TERM 143
HUP 129
END

# An ignored SIGHUP changes nothing: the questions go on to the end.
if at_fourth_question "trap '' HUP;"; then
    pid=$(vrem_pid)
    [ -n "$pid" ] && kill -HUP "$pid"
    sleep 0.3
    answer "F4.TXT" y && answer "F5.TXT" n && answer "F6.TXT" y
    check "ignored SIGHUP: the run goes to its end" wait_for "status 0"
    check "ignored SIGHUP: the answers are followed" test "$(remaining)" = "F1.TXT F5.TXT "
    check "ignored SIGHUP: the volume is clean" clean run.img
else
    FAILED=$((FAILED + 1)); echo "FAIL: ignored SIGHUP: vrem did not reach the fourth question"; screen
fi

finish
