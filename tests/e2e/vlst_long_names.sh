#!/bin/bash
# vlst --long-names: after the usual columns, each entry's long name: the
# host name on a host drive (which file an alias stands for), the text of
# the long-name slots on an image made by mcopy, as mdir shows it; in a
# UTF-8 locale non-ASCII characters as they are, else "_"; controls and
# invalid bytes "_". Without the option nothing changes.
# Sanitizer build: yes (long-name slots and host names).
source "$(dirname "$0")/lib.sh" "$1"
source "$(dirname "$0")/vlst_helpers.bash"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
# The image half needs these; a run without them is skipped before any
# check, so that it is not counted as a pass of the host half alone.
for tool in mkfs.fat mcopy mdir; do
    command -v "$tool" > /dev/null || { echo "$tool is needed (dosfstools, mtools)"; exit $SKIP; }
done

# ------------------------------------------------------------ host drive
new_drive
cd "$SCRATCH" || exit 1
: > archive.tar.gz
: > ariby7~1.gz          # an alias's text as a real name: it keeps it
: > README.txt
: > 'aéééé.txt'
: > $'ctl\x01.txt'
: > $'bad\xffname'
mkdir 'My Documents'
# Aliases: a valid 8.3 name keeps its text, so archive.tar.gz moves to ~2.
line() { printf '%s  %s\n' "$(nm "$1")" "$2"; }
want=$'\nDirectory C:\\\n\n'
want+="$(line ariby7~1.gz 'ariby7~1.gz')"$'\n'
want+="$(line ariby7~2.gz 'archive.tar.gz')"$'\n'
# In the C locale each character outside ASCII is one _ (é too, its two
# bytes a character), as in the alias.
want+="$(line a_ddbu~1.txt 'a____.txt')"$'\n'
BAD_ALIAS=$("$VLST" /nopause < /dev/null | tr ' ' '\n' | grep '^ba' | head -1)
CTL_ALIAS=$("$VLST" /nopause < /dev/null | tr ' ' '\n' | grep '^ct' | head -1)
MY_ALIAS=$("$VLST" /nopause < /dev/null | tr ' ' '\n' | grep '^MY' | head -1)
want+="$(line "$BAD_ALIAS" 'bad_name')"$'\n'
want+="$(line "$CTL_ALIAS" 'ctl_.txt')"$'\n'
want+="$(line "$MY_ALIAS" 'My Documents')"$'\n'
want+="$(line readme.txt 'README.txt')"$'\n'
want+=$'\nTotal of 7 files, 0 bytes, 0 allocated.\n'"$FOOT"
expect "host drive, C locale: one entry a line, the host name after it" 0 "$want" \
    -- vlst_nf --long-names /nopause
expect "the option may stand anywhere, in any letter case" 0 "$want" \
    -- vlst_nf /nopause --LONG-NAMES
utf8_want=${want//a____.txt/aéééé.txt}
utf8_vlst_nf() { LC_ALL=C.UTF-8 vlst_nf "$@"; }
expect "host drive, UTF-8 locale: the characters themselves" 0 "$utf8_want" -- utf8_vlst_nf --long-names /nopause
# With the usual columns: the long name comes after them.
SIZE_LINE=$("$VLST" 'README.TXT' /size --long-names /nopause < /dev/null | grep '^readme')
check "after /size: name, size, two blanks, long name" test "$SIZE_LINE" = "$(nm readme.txt)$(fld 0)  README.txt"
# Without the option the listing is the one it always was.
PLAIN=$(vlst_nf /nopause)
check "without --long-names: five columns, no host names" bash -c '! grep -q "archive.tar.gz\|README.txt" <<<"$1" && grep -q "ariby7~1.gz    ariby7~2.gz" <<<"$1"' _ "$PLAIN"

# ------------------------------------------------------------ image made by mcopy
mkdir "$SCRATCH/src"
printf 'a\r\n' > "$SCRATCH/src/Keep Long Name.document"
printf 'b\r\n' > "$SCRATCH/src/Résumé final.txt"
printf 'c\r\n' > "$SCRATCH/src/SHORT.TXT"
printf 'd\r\n' > "$SCRATCH/src/a name that needs several slots of thirteen.text"
mkfs.fat -C "$SCRATCH/disk.img" 1440 > /dev/null
LC_ALL=C.UTF-8 mcopy -i "$SCRATCH/disk.img" "$SCRATCH/src/"* ::/
export DOSDRIVE_X="$SCRATCH/disk.img"
# mdir's own view: short name, then the long name at the end of the line.
MDIR=$(LC_ALL=C.UTF-8 mdir -i "$SCRATCH/disk.img" ::/)
for long in 'Keep Long Name.document' 'Résumé final.txt' 'a name that needs several slots of thirteen.text'; do
    check "mdir shows the long name $long" grep -qF "$long" <<<"$MDIR"
done
# (Entries come in on-disk order; the names are compared as a set.)
LISTED=$(LC_ALL=C.UTF-8 "$VLST" 'X:\' --long-names /nopause < /dev/null | sed -n 's/^[^ ]*   *\([^ ].*\)$/\1/p' | sort)
check "image, UTF-8 locale: every long name mdir shows, none for SHORT.TXT" test "$LISTED" = \
    "$(printf '%s\n' 'Keep Long Name.document' 'Résumé final.txt' 'a name that needs several slots of thirteen.text' | sort)"
KEEP=$(LC_ALL=C.UTF-8 "$VLST" 'X:\' --long-names /nopause < /dev/null | grep -i '^keeplo')
check "image: the 8.3 name, then the long name" test "$KEEP" = "$(nm keeplo~1.doc)  Keep Long Name.document"
SHORT=$("$VLST" 'X:\SHORT.TXT' --long-names /nopause < /dev/null | grep '^short')
check "image: an entry without long-name slots shows none" test "$SHORT" = "$(nm short.txt)"
RESUME=$("$VLST" 'X:\' --long-names /nopause < /dev/null | grep -i '^r')
check "image, C locale: each character outside ASCII one _" grep -q '  R_sum_ final\.txt$' <<<"$RESUME"

finish
