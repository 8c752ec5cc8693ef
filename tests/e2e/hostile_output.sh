#!/bin/bash
# Nothing raw reaches the terminal: every tool is run over names, arguments,
# help files and environment values that hold control bytes (escape
# sequences, BEL, TAB, newline, carriage return, DEL), and everything it
# writes, standard output and standard error, is scanned. The only control
# bytes allowed are the tools' own: the line ends, and the BEL topicin rings
# before its overwrite warning. Run in the C locale and in a UTF-8 one, where
# no C1 control (U+0080-U+009F) may be written either.
# Sanitizer build: yes (names, arguments, help files and environment values with control bytes).
source "$(dirname "$0")/lib.sh" "$1"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null || { echo "mkfs.fat and mtools are needed"; exit $SKIP; }

make_scratch
WORK=$SCRATCH
cd "$WORK" || exit 1

TITLE=$'\e]0;PWN\a\e[A'           # sets the window title, moves the cursor up
CLEAR=$'\e[2J\a\t\n\r\x7fXY'       # clears the screen, rings, tab, newline, return, DEL

# ---- host names: files and a directory whose names hold control bytes
mkdir -p "$WORK/C/H" "$WORK/C/H/d${TITLE}ir"
for name in "f${TITLE}" "f${CLEAR}" $'bel\a' $'tab\tx' $'nl\nx' $'del\x7f' plain.txt; do
    printf 'x' > "$WORK/C/H/$name"
done
printf 'x' > "$WORK/C/H/d${TITLE}ir/inner.txt"

# ---- an image whose 8.3 entries hold control bytes: each entry made with
# mcopy or mmd under a plain name, then its 11 name bytes patched in place.
IMG=$WORK/hostile.img
mkfs.fat -C "$IMG" 1440 > /dev/null
printf 'x' > "$WORK/one"
mcopy -i "$IMG" "$WORK/one" ::/AAAAAAAA.TXT
mcopy -i "$IMG" "$WORK/one" ::/BBBBBBBB.TXT
mmd -i "$IMG" ::/HDIR
mcopy -i "$IMG" "$WORK/one" ::/HDIR/INNER.TXT
mcopy -i "$IMG" "$WORK/one" ::/HDIR/CCCCCCCC
mcopy -i "$IMG" "$WORK/one" ::/PLAIN.TXT
patch_name() {  # STORED_11 NEW_11: overwrites the entry's name bytes
    local at
    at=$(LC_ALL=C grep -obUa -- "$1" "$IMG" | head -1 | cut -d: -f1)
    [ -n "$at" ] || { echo "entry $1 not found in the image"; exit 1; }
    printf '%s' "$2" | dd of="$IMG" bs=1 seek="$at" conv=notrunc status=none
}
patch_name 'AAAAAAAATXT' "$TITLE"                   # 11 bytes
patch_name 'BBBBBBBBTXT' "$CLEAR"                   # 11 bytes
patch_name 'HDIR       ' $'D\e]2;X\a    '           # a directory
patch_name 'CCCCCCCC   ' $'\e[1m\b\b\b\x7fZ    '    # a file in it
cp "$IMG" "$WORK/pristine.img"

# ---- help files: topic names and text with control bytes
crlf "$WORK/C/DOSHELP.HLP" '@ old help' \
    $'X\e[2J\aY   Old text \e]0;PWN\a with control bytes.' \
    $'ZED\x7f     Last \e[A topic.'
crlf "$WORK/C/NEW.HLP" '@ new topics' '' \
    $'X\e[2J\aY' $'Clears \e]0;PWN\a the screen.' '' \
    $'Q\tTAB' $'A tab \t in the text.'
WORDS=$(printf 'word %.0s' $(seq 20))
crlf "$WORK/C/LONG.HLP" $'L\e[2J' "$WORDS" "$WORDS" "$WORDS"
cp "$WORK/C/DOSHELP.HLP" "$WORK/old.hlp"
mkdir "$WORK/elsewhere${TITLE}"   # a shell directory on no drive

export DOSDRIVE_C=$WORK/C
export DOSDRIVE_A=$IMG

# scan NAME FILE: the output holds no control byte but its own line ends
# (and the BEL before topicin's warning), and no C1 control in UTF-8.
scan() {
    local name=$1 file=$2 bad c1
    bad=$(LC_ALL=C sed 's/\x07Warning: /Warning: /g' "$file" | LC_ALL=C tr -dc '\000-\011\013-\037\177' | od -An -tx1)
    c1=$(LC_ALL=C grep -caP '\xc2[\x80-\x9f]' "$file")
    if [ -z "$bad" ] && [ "$c1" = 0 ] && [ -s "$file" ]; then
        PASSED=$((PASSED + 1))
    else
        FAILED=$((FAILED + 1))
        echo "FAIL: $name: control bytes written:${bad:- none} (C1 lines: $c1, size $(wc -c < "$file"))"
        od -c "$file" | head -20
    fi
}

# run NAME KEYS -- COMMAND...: runs COMMAND with KEYS on standard input,
# scans all it writes; the output stays in $OUT for further checks.
OUT=$WORK/out
run() {
    local name=$1 keys=$2; shift 2
    [ "$1" = "--" ] && shift
    printf '%s' "$keys" | "$@" > "$OUT" 2>&1
    STATUS=${PIPESTATUS[1]}
    scan "$name" "$OUT"
}

# shows NAME PATTERN: the last output shows PATTERN (the hostile name was
# written, in its harmless form).
shows() {
    if grep -qaiE -- "$2" "$OUT"; then PASSED=$((PASSED + 1)); return; fi
    FAILED=$((FAILED + 1))
    echo "FAIL: $1"
    cat -A "$OUT" | head -20
}

for locale in C C.UTF-8; do
    export LC_ALL=$locale
    L="[$locale]"
    cp "$WORK/pristine.img" "$IMG"

    # vlst: listings in several formats, of host and image drives.
    run "$L vlst host names" '' -- "$VLST" 'C:\H' /nopause
    run "$L vlst host directory typed by its own name" '' -- "$VLST" "C:\\H\\d${TITLE}ir\\*.*" /nopause
    shows "$L vlst heading shows the typed directory" 'Directory C:\\H\\d_\]0;PWN__\[Air'
    for format in '' /size /full '/date /attributes' /columns=2 /total /bydate; do
        # shellcheck disable=SC2086
        run "$L vlst image ${format:-names}" '' -- "$VLST" 'A:\...' $format /nopause
    done
    shows "$L vlst image shows the entry" 'pwn'
    run "$L vlst /debug=path" '' -- "$VLST" /debug=path "A:\\D${TITLE}\\*.*"
    run "$L vlst unknown modifier" '' -- "$VLST" "/x${CLEAR}"
    check "$L vlst unknown modifier: status 1" test "$STATUS" = 1
    run "$L vlst bad date" '' -- "$VLST" "/since=1${CLEAR}"
    run "$L vlst bad columns" '' -- "$VLST" "/columns=${TITLE}"
    run "$L vlst second file-spec" '' -- "$VLST" 'C:\H' "x${TITLE}"
    run "$L vlst missing directory" '' -- "$VLST" "C:\\NO${TITLE}\\*.*"
    shows "$L vlst missing directory is named" 'NO_\]0;PWN__\[A'
    run "$L vlst drive letter" '' -- "$VLST" $'\e:\\X'
    run "$L vlst help" '' -- "$VLST" -ALL /nopause

    # vrem: the scope, the questions, /list, messages and help.
    run "$L vrem scope echo" 'n' -- "$VREM" "C:\\H\\d${TITLE}ir\\*.*"
    shows "$L vrem scope shows the typed path" 'Delete  C:\\H\\d_\]0;PWN__\[Air'
    run "$L vrem missing directory" '' -- "$VREM" "C:\\EVIL\\D${TITLE}DIR\\*.*"
    run "$L vrem questions on the image, all no" 'yynnynnnnnnn' -- "$VREM" 'A:\...' /verify=all
    shows "$L vrem asks about the entry" 'Delete _[]_]0[;_]PWN_\._[[_]A'
    run "$L vrem questions on the host, all no" 'yynnnnnnnnnnnn' -- "$VREM" 'C:\H...' /verify=all
    run "$L vrem /list=all deletes the image's files" '' -- "$VREM" 'A:\...' /verify=disabled /list=all
    shows "$L vrem lists the entry it deletes" '^     _[]_]0[;_]PWN_\._[[_]A'
    run "$L vrem unknown modifier" '' -- "$VREM" 'A:\*.*' "/v${TITLE}"
    run "$L vrem two file-specs" '' -- "$VREM" 'A:\*.*' "${CLEAR}"
    run "$L vrem help" '' -- "$VREM" -ALL /nopause
    if [ "$locale" = C.UTF-8 ]; then
        shows "$L vrem help: E5h in code page 437" 'byte "σ" over'
    else
        shows "$L vrem help: E5h as _" 'byte "_" over'
    fi

    # topicin: progress messages, the overwrite warning, errors.
    cp "$WORK/old.hlp" "$WORK/C/DOSHELP.HLP"
    run "$L topicin warning, keep the old topic" $'n\n' -- "$TOPICIN" 'C:\NEW' 'C:\'
    shows "$L topicin warns with the old line" '^>X_\[2J_Y   Old text _\]0;PWN_ with'
    run "$L topicin replaces the topic" $'y\n' -- "$TOPICIN" 'C:\NEW' 'C:\'
    run "$L topicin text too long" '' -- "$TOPICIN" 'C:\LONG' 'C:\'
    shows "$L topicin names the topic" 'Help text for L_\[2J is too long'
    run "$L topicin file not found" '' -- "$TOPICIN" "C:\\NO${TITLE}" 'C:\'
    run "$L topicin directory not found" '' -- "$TOPICIN" 'C:\NEW' "C:\\D${CLEAR}"

    # Environment values named in messages.
    run "$L drive mapping" '' -- env DOSDRIVE_D="/nowhere${TITLE}" "$VLST" 'C:\H'
    check "$L drive mapping: status 1" test "$STATUS" = 1
    run "$L code page setting" '' -- env DOSCODEPAGE="8${CLEAR}" "$VLST" 'C:\H'
    check "$L code page setting: status 1" test "$STATUS" = 1
    cd "$WORK/elsewhere${TITLE}" || exit 1
    run "$L no current drive" '' -- "$VLST"
    shows "$L no current drive: where the shell is" 'elsewhere_\]0;PWN__\[A is on no drive'
    cd "$WORK" || exit 1
done

finish
