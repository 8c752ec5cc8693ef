#!/bin/bash
# topicin: a place that cannot be read is not a place without the file. A
# directory without read permission on the PATH or named on the command
# line, an unreadable new help file, and read faults (EIO) while looking for
# DOSHELP.HLP or opening the new help file end the run with "Runtime error"
# and the DOS code as status; nothing is changed. Absence itself is refused
# as before.
# Sanitizer build: no.
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/topicin_helpers.bash"

# Permission cases run as the user nobody when run by root.
if ! unprivileged_prefix; then
    AS_USER=(none)
    echo "SKIP: cannot run as an unprivileged user: the permission cases are not run"
fi

make_scratch
mkdir -p "$SCRATCH/LOCKED" "$SCRATCH/HELP" "$SCRATCH/EMPTY"
crlf "$SCRATCH/HELP/DOSHELP.HLP" '@ help' 'DIR      Lists files.'
cp "$SCRATCH/HELP/DOSHELP.HLP" "$SCRATCH/old.hlp"
cp "$SCRATCH/HELP/DOSHELP.HLP" "$SCRATCH/LOCKED/DOSHELP.HLP"
crlf "$SCRATCH/NEW.HLP" 'ZZZ' 'The last topic.'
crlf "$SCRATCH/SECRET.HLP" 'YYY' 'A topic nobody may read.'
chmod 000 "$SCRATCH/LOCKED" "$SCRATCH/SECRET.HLP"
[ "$(id -u)" = 0 ] && chown -R 65534:65534 "$SCRATCH"
cd "$SCRATCH" || exit 1

untouched() {  # NAME
    check "$1: DOSHELP.HLP untouched" cmp -s old.hlp HELP/DOSHELP.HLP
    check "$1: no backup, no working file" test ! -e HELP/DOSHELP.BAK -a ! -e HELP/DOSHELP.TMP
}

# ---- permissions: NAME | STATUS | STANDARD ERROR | PATH | ARGUMENTS...
permission_case() {
    local name=$1 status=$2 err=$3 path=$4; shift 4
    expect_streams "$name" "$status" '' "$err" -- "${AS_USER[@]}" env PATH="$path" "$TOPICIN" "$@" /w-
    untouched "$name"
}
if [ "${AS_USER[0]:-}" != none ]; then
    permission_case "unreadable directory on the path, before the one holding the file" 5 \
        $'Runtime error 5 looking for C:\\LOCKED\\DOSHELP.HLP\n' "$SCRATCH/LOCKED:$SCRATCH/HELP" new
    permission_case "unreadable directory alone on the path" 5 \
        $'Runtime error 5 looking for C:\\LOCKED\\DOSHELP.HLP\n' "$SCRATCH/LOCKED" new
    permission_case "unreadable directory named" 5 \
        $'Runtime error 5 opening C:\\LOCKED\\DOSHELP.HLP\n' "$SCRATCH/EMPTY" new 'C:\LOCKED'
    permission_case "unreadable new help file" 5 \
        $'Runtime error 5 opening C:\\SECRET.HLP\n' "$SCRATCH/HELP" secret 'C:\HELP'
    # What is not there is still refused as missing.
    permission_case "readable directories without the file" 1 \
        $'ERROR: Could not find the DOSHELP.HLP file on the path\n' "$SCRATCH/EMPTY" new
fi

# ---- read faults injected by strace into the calls on one host path:
#      NAME | STATUS | STANDARD ERROR | PATH | CALL | HOST PATH (or name) | ARGUMENTS...
eio_case() {
    local name=$1 status=$2 err=$3 path=$4 call=$5 target=$6; shift 6
    # strace runs from / (where a relative name resolves to nothing, so it
    # matches the name as a call gives it, quietly); topicin from $SCRATCH.
    expect_streams "$name" "$status" '' "$err" -- env -C / strace -f -o /dev/null -P "$target" -e trace="$call" \
        -e inject="$call":error=EIO:when=1 env -C "$SCRATCH" PATH="$path" "$TOPICIN" "$@" /w-
    untouched "$name"
}
if ! strace -o /dev/null -e inject=getdents64:error=EIO:when=99 true 2> /dev/null; then
    echo "SKIP: strace cannot inject faults here: the read-fault cases are not run"
elif ldd "$TOPICIN" 2> /dev/null | grep -q libasan; then
    echo "SKIP: sanitizer build: the read-fault cases run in the plain build"
else
    eio_case "read fault in a directory on the path" 100 \
        $'Runtime error 100 looking for C:\\HELP\\DOSHELP.HLP\n' "$SCRATCH/EMPTY:$SCRATCH/HELP" getdents64 "$SCRATCH/HELP" new
    # The file is opened by its name from its directory's descriptor: strace
    # matches that name as the call gives it.
    eio_case "read fault opening the new help file" 100 \
        $'Runtime error 100 opening C:\\NEW.HLP\n' "$SCRATCH/EMPTY" openat "NEW.HLP" new 'C:\HELP'
fi

finish
