#!/bin/bash
# Names in the volume's code page: an image whose 8.3 names hold letters of
# code page 850, made by mtools (which converts with its default code page,
# 850). In a UTF-8 locale vlst shows them as mdir does, padded by characters;
# a name typed in UTF-8 finds its entry; in the C locale the letters show as
# "_". DOSCODEPAGE names another code page.
# Sanitizer build: yes (names in the volume's code page).
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/image_views.bash"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null || { echo "mkfs.fat and mtools are needed"; exit $SKIP; }

make_scratch
WORK=$SCRATCH
cd "$WORK" || exit 1

IMG=$WORK/cp850.img
printf 'hello\r\n' > "$WORK/one"
touch -d '2024-02-29 12:34:56' "$WORK/one"
make_image() {
    rm -f "$IMG"
    mkfs.fat -C "$IMG" 1440 > /dev/null
    # mtools converts the UTF-8 names of the locale to code page 850.
    LC_ALL=C.UTF-8 mcopy -m -i "$IMG" "$WORK/one" '::/ÄNDERUNG.TXT'
    LC_ALL=C.UTF-8 mcopy -m -i "$IMG" "$WORK/one" '::/SÃO.TXT'
    LC_ALL=C.UTF-8 mmd -i "$IMG" '::/ÖL'
    LC_ALL=C.UTF-8 mcopy -m -i "$IMG" "$WORK/one" '::/ÖL/GRÜSSE'
    LC_ALL=C.UTF-8 mcopy -m -i "$IMG" "$WORK/one" '::/ÖL/ÉTÉ.DOC'
}
make_image
export DOSDRIVE_X=$IMG
check "the image holds 8Eh for Ä, as mtools wrote it" \
    test "$(dd if="$IMG" bs=1 skip=9728 count=1 status=none | od -An -tx1 | tr -d ' ')" = 8e

# ---- a UTF-8 locale: the names as mdir shows them
export LC_ALL=C.UTF-8
# Every path as mdir -b shows it, and as vlst's /size listing of the tree
# spells it (names upper-cased, letters of the code page too, the final "."
# of a name without extension dropped, a directory with a final "/").
mdir -/ -b -i "$IMG" ::/ | sed 's|^::||' | sort > "$WORK/want"
"$VLST" 'X:\...' /size /nopause | awk '
    /^Directory X:/ { dir = substr($0, 13); gsub(/\\/, "/", dir); if (dir == "/") dir = ""; next }
    NF >= 2 && ($2 == "<DIR>" || $2 ~ /^[0-9,]+$/) && $0 !~ /^Total|^Grand/ {
        name = $1; sub(/\.$/, "", name)
        print dir "/" name ($2 == "<DIR>" ? "/" : "") }' | perl -CS -pe '$_ = uc' | sort > "$WORK/got"
check "mdir shows five paths" test "$(wc -l < "$WORK/want")" = 5
same_text "vlst shows the names as mdir does" "$WORK/want" "$WORK/got"

# The names-only listing pads each name to 12 characters, not bytes. Files
# are in lower case, the letters of the code page with the ASCII ones.
expect "UTF-8 names in columns" 0 $'\nDirectory X:\\\n\nsão.txt        änderung.txt   ÖL.            \n\nTotal of 3 files, 14 bytes, 1,024 allocated.\n1,455,104 bytes free out of 1,457,664 bytes total.\n' \
    -- "$VLST" 'X:\' /nopause
expect "UTF-8 /size column" 0 $'\nDirectory X:\\ÖL\n\ngrüsse.               7\nété.doc               7\n\nTotal of 2 files, 14 bytes, 1,024 allocated.\n1,455,104 bytes free out of 1,457,664 bytes total.\n' \
    -- "$VLST" 'X:\ÖL' /size /nopause

# Typed names are converted before they are matched.
expect "UTF-8 wildcard in a typed directory" 0 $'\nDirectory X:\\ÖL\n\nété.doc        \n\nTotal of 1 files, 7 bytes, 512 allocated.\n1,455,104 bytes free out of 1,457,664 bytes total.\n' \
    -- "$VLST" 'X:\ÖL\É*.*' /nopause
expect "a character code page 850 lacks matches nothing" 0 $'\n    No files found.\n\n1,455,104 bytes free out of 1,457,664 bytes total.\n' \
    -- "$VLST" 'X:\ΩNDERUNG.TXT' /nopause
expect "case folding stays ASCII: ä is not Ä" 0 $'\n    No files found.\n\n1,455,104 bytes free out of 1,457,664 bytes total.\n' \
    -- "$VLST" 'X:\änderung.txt' /nopause
expect "vrem deletes the name typed in UTF-8" 0 $'\nDirectory X:\\\n     ÄNDERUNG.TXT\n\n1 files, 0 directories deleted.\n' \
    -- "$VREM" 'X:\ÄNDERUNG.TXT' /verify=disabled /list=all
check "mdir no longer sees ÄNDERUNG.TXT" test -z "$(mdir -b -i "$IMG" ::/ | grep 'NDERUNG')"
check "mdir still sees SÃO.TXT" test -n "$(mdir -b -i "$IMG" ::/ | grep -F 'SÃO.TXT')"
expect_input "vrem asks about a directory typed in UTF-8" 'y' 0 $'\nDelete  X:\\ÖL\\*.*\n\n    Are you sure (Y or [N])? y\n\n2 files, 1 directories deleted.\n' \
    -- both "$VREM" 'X:\ÖL\*.*'
check "mdir no longer sees ÖL" test -z "$(mdir -b -i "$IMG" ::/ | grep -F 'ÖL')"
fsck.fat -n "$IMG" > /dev/null
check "fsck.fat finds the image clean" test $? -eq 0

# ---- another code page: the same bytes read as code page 437
make_image
expect "DOSCODEPAGE=437" 0 $'\nDirectory X:\\\n\ns╟o.txt        änderung.txt   ÖL.            \n\nTotal of 3 files, 14 bytes, 1,024 allocated.\n1,455,104 bytes free out of 1,457,664 bytes total.\n' \
    -- env DOSCODEPAGE=437 "$VLST" 'X:\' /nopause
expect "DOSCODEPAGE=437: the typed name in that code page" 0 $'\nDirectory X:\\\n\ns╟o.txt        \n\nTotal of 1 files, 7 bytes, 512 allocated.\n1,455,104 bytes free out of 1,457,664 bytes total.\n' \
    -- env DOSCODEPAGE=437 "$VLST" 'X:\S╟O.TXT' /nopause
expect "DOSCODEPAGE that iconv does not know" 1 $'DOSCODEPAGE=99999: a code page this system does not know.\n' \
    -- both env DOSCODEPAGE=99999 "$VLST" 'X:\'
expect "DOSCODEPAGE that is no number" 1 $'DOSCODEPAGE=latin: not a code page number (437, 850, 852, 866, ...).\n' \
    -- both env DOSCODEPAGE=latin "$VLST" 'X:\'

# ---- the C locale: every byte 80h-FFh as "_"
export LC_ALL=C
expect "C locale names" 0 $'\nDirectory X:\\\n\ns_o.txt        _nderung.txt   _L.            \n\nTotal of 3 files, 14 bytes, 1,024 allocated.\n1,455,104 bytes free out of 1,457,664 bytes total.\n' \
    -- "$VLST" 'X:\' /nopause
expect "C locale: a typed non-ASCII byte matches nothing" 1 $'Directory "X:\\__L" not found.\n' \
    -- both "$VLST" 'X:\ÖL\*.*' /nopause
expect "C locale: wildcards still reach the names" 0 $'\nDirectory X:\\\n     _NDERUNG.TXT\n\n1 files, 0 directories deleted.\n' \
    -- "$VREM" 'X:\?NDERUNG.TXT' /verify=disabled /list=all

finish
