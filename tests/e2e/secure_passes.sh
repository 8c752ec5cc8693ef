#!/bin/bash
# The overwrite passes of vrem /secure as the device sees them: every write to
# the image file is traced (strace), split into sectors and compared with the
# pass schedules: the data of deleted files and removed directories, and the
# deleted entries of the directories the walk worked in, pass by pass, each
# starting with E5h in every pass and ending blank (0Ch-15h included);
# random bytes never FFh; a directory sector written once per pass even when
# none of its entries is deleted; and each pass flushed to the device before
# the next pass over the same sector.
# Sanitizer build: no.
source "$(dirname "$0")/lib.sh" "$1"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
for tool in mkfs.fat mcopy strace; do
    command -v "$tool" >/dev/null || { echo "$tool is needed (dosfstools, mtools, strace)"; exit $SKIP; }
done

make_scratch
WORK=$SCRATCH
cd "$WORK" || exit 1

BPS=512
le16() { od -An -tu2 -j "$2" -N2 "$1" | tr -d ' '; }
u8() { od -An -tu1 -j "$2" -N1 "$1" | tr -d ' '; }
sector_hex() { od -An -v -tx1 -j $(($2 * BPS)) -N "$BPS" "$1" | tr -d ' \n'; }

# A floppy whose root directory's first sector holds 16 files that stay (so
# its scrub finds nothing to flag there) and whose second sector holds X, the
# tree that is deleted: files of one and two clusters, a long name, an entry
# deleted earlier by mtools, and a subdirectory.
build_image() {  # IMAGE
    rm -f "$1"
    mkfs.fat -C "$1" 1440 >/dev/null || exit 1
    mkdir -p "$WORK/keep" && rm -f "$WORK/keep/"*
    for i in 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16; do echo "kept $i" > "$WORK/keep/K$i.TXT"; done
    mcopy -i "$1" "$WORK/keep/"* ::/
    mmd -i "$1" ::/X ::/X/SUB
    head -c 700 /dev/urandom > "$WORK/old.bin"
    mcopy -i "$1" "$WORK/old.bin" ::/X/OLD.TXT
    mdel -i "$1" ::/X/OLD.TXT
    head -c 1000 /dev/urandom > "$WORK/afile.bin"
    mcopy -i "$1" "$WORK/afile.bin" ::/X/AFILE.TXT
    printf 'ten bytes!' > "$WORK/long.bin"
    mcopy -i "$1" "$WORK/long.bin" "::/X/Long Pass Name.txt"
    printf 'sub file' > "$WORK/s1.bin"
    mcopy -i "$1" "$WORK/s1.bin" ::/X/SUB/S1.TXT
}

# The sectors of a file or directory, from mshowfat's cluster ranges.
sectors_of() {  # IMAGE PATH
    local data_start spc range a b c s
    data_start=$(( $(le16 "$1" 14) + $(u8 "$1" 16) * $(le16 "$1" 22) + $(le16 "$1" 17) * 32 / BPS ))
    spc=$(u8 "$1" 13)
    for range in $(mshowfat -i "$1" "$2" | grep -o '<[0-9-]*>' | tr -d '<>'); do
        a=${range%-*}; b=${range#*-}
        for ((c = a; c <= b; c++)); do
            for ((s = 0; s < spc; s++)); do echo $((data_start + (c - 2) * spc + s)); done
        done
    done
}

# Traces vrem's writes to the image and turns them into records, in order:
#   W sector syncs hex   a whole sector written (hex: its bytes)
#   P offset syncs hex   a part of a sector written (an entry, a FAT piece)
# where syncs counts the fdatasync/fsync calls made before the write.
traced_vrem() {  # IMAGE OPTIONS...
    local img=$1; shift
    # The leak checker of a sanitizer build cannot run under ptrace; the
    # other end-to-end tests run the same program with it.
    DOSDRIVE_A="$img" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" strace -o "$WORK/trace" -xx -P "$img" -e trace=pwrite64,write,fdatasync,fsync \
        -e write=all "$VREM" 'A:\X...' "$@" /verify=disabled > "$WORK/vrem.out"
    VREM_STATUS=$?
    awk -v BPS="$BPS" '
        function flush_write(   s, end, first, last, i, piece) {
            if (!pending) return
            pending = 0
            end = off + size
            for (s = off; s < end; ) {
                if (s % BPS == 0 && s + BPS <= end) {
                    print "W", s / BPS, syncs, substr(data, 2 * (s - off) + 1, 2 * BPS)
                    s += BPS
                } else {
                    last = (int(s / BPS) + 1) * BPS
                    if (last > end) last = end
                    print "P", s, syncs, substr(data, 2 * (s - off) + 1, 2 * (last - s))
                    s = last
                }
            }
        }
        /^(pwrite64|pwrite|write)\(/ {
            flush_write()
            line = $0
            sub(/\) += .*$/, "", line)
            n = split(line, f, ", ")
            if ($0 ~ /^pwrite/) { size = f[n - 1] + 0; off = f[n] + 0 } else { size = f[n] + 0; off = -1 }
            if (off >= 0) { pending = 1; data = "" }
            next
        }
        /^ \| [0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]  / {
            if (pending) { h = substr($0, 11, 49); gsub(/ /, "", h); data = data h }
            next
        }
        /^(fdatasync|fsync)\(/ { flush_write(); syncs++; next }
        { flush_write() }
        END { flush_write() }
    ' "$WORK/trace" > "$WORK/writes"
}

# Checks the writes to one sector against the schedules. MODE:
#   data       the data passes only
#   entries    the entry passes only (FLAGGED: the number of deleted entries
#              expected in the sector, -1 for at least one)
#   both       the entry passes, then the data passes (a directory that was
#              scrubbed and then removed)
#   none       not written at all
# DATA and ENTRIES are the schedules: "r" a random pass, a hex byte a pattern
# pass, "blank" the final blank pass of entries. Prints "schedule: ..." for
# every departure and "flush: ..." for two passes without a flush between.
check_sector() {  # IMAGE_BEFORE SECTOR MODE FLAGGED DATA ENTRIES
    awk -v SECTOR="$2" -v MODE="$3" -v FLAGGED="$4" -v DATA="$5" -v ENTRIES="$6" \
        -v BEFORE="$(sector_hex "$1" "$2")" -v BPS="$BPS" '
        function byte(h, i) { return substr(h, 2 * i + 1, 2) }
        function problem(text) { print "schedule: sector " SECTOR ": " text; bad = 1 }
        function is_random(h, from, to,   i, first, same) {
            same = 1; first = byte(h, from)
            for (i = from; i <= to; i++) {
                if (byte(h, i) == "ff") return 0
                if (byte(h, i) != first) same = 0
            }
            return !same
        }
        function all_of(h, from, to, v,   i) {
            for (i = from; i <= to; i++) if (byte(h, i) != v) return 0
            return 1
        }
        function check_data(h, kind, k) {
            if (kind == "r") {
                if (!is_random(h, 0, BPS - 1)) problem("data pass " k " is not random (or holds FFh)")
            } else if (!all_of(h, 0, BPS - 1, kind)) problem("data pass " k " is not all " kind "h")
        }
        # The entries passes over the sector, from its content before them.
        function check_entries(first, count,   k, e, b, kind, h, flagged, ended, previous) {
            flagged = 0; ended = 0
            for (e = 0; e < BPS / 32; e++) {
                flag[e] = 0
                if (ended) continue
                b = byte(before, 32 * e)
                if (b == "00") ended = 1
                else if (b == "e5") { flag[e] = 1; flagged++ }
            }
            if (FLAGGED >= 0 && flagged != FLAGGED) problem(flagged " deleted entries, expected " FLAGGED)
            if (FLAGGED < 0 && flagged == 0) problem("no deleted entry")
            for (k = 0; k < count; k++) {
                h = w[first + k]; kind = ekind[k + 1]
                for (e = 0; e < BPS / 32; e++) {
                    if (!flag[e]) {
                        if (substr(h, 64 * e + 1, 64) != substr(before, 64 * e + 1, 64))
                            problem("entry pass " k " changed entry " e ", which is not deleted")
                        continue
                    }
                    b = 32 * e
                    # A slot being scrubbed stays a deleted entry in every pass.
                    if (byte(h, b) != "e5")
                        problem("entry pass " k ": entry " e " does not start with E5h")
                    if (kind == "blank") {
                        if (!all_of(h, b + 1, b + 10, "20") || !all_of(h, b + 11, b + 31, "00"))
                            problem("entry pass " k ": entry " e " is not blank")
                    } else if (kind == "r") {
                        if (!is_random(h, b + 1, b + 31))
                            problem("entry pass " k ": entry " e " is not random (or holds FFh)")
                        if (k > 0 && ekind[k] == "r" && substr(h, 2 * b + 3, 62) == substr(w[first + k - 1], 2 * b + 3, 62))
                            problem("entry pass " k ": entry " e " repeats the previous random pass")
                    } else if (!all_of(h, b + 1, b + 31, kind)) {
                        problem("entry pass " k ": entry " e " is not all " kind "h after its first byte")
                    }
                }
            }
        }
        BEGIN {
            nd = split(DATA, dkind, " "); ne = split(ENTRIES, ekind, " ")
            state = BEFORE; n = 0
        }
        $1 == "P" && int($2 / BPS) == SECTOR {
            at = $2 % BPS
            state = substr(state, 1, 2 * at) $4 substr(state, 2 * at + length($4) + 1)
        }
        $1 == "W" && $2 == SECTOR {
            n++; w[n] = $4; s[n] = $3; pre[n] = state; state = $4
        }
        END {
            want = MODE == "data" ? nd : MODE == "entries" ? ne : MODE == "both" ? ne + nd : 0
            if (n != want) { problem(n " writes, expected " want); exit }
            if (MODE == "entries" || MODE == "both") { before = pre[1]; check_entries(1, ne) }
            if (MODE == "data" || MODE == "both") {
                first = MODE == "both" ? ne + 1 : 1
                for (k = 0; k < nd; k++) {
                    check_data(w[first + k], dkind[k + 1], k)
                    if (k > 0 && dkind[k] == "r" && dkind[k + 1] == "r" && w[first + k] == w[first + k - 1])
                        problem("data pass " k " repeats the previous random pass")
                }
            }
            for (k = 2; k <= n; k++)
                if (s[k] == s[k - 1]) print "flush: sector " SECTOR ": write " k " follows write " k - 1 " without a flush"
        }
    ' "$WORK/writes"
}

# Whether the passes over a run of sectors are written pass after pass: every
# sector's write k comes before any sector's write k+1 (writes numbered from
# the last COUNT writes of each sector). A sector written fewer than COUNT
# times fails it too.
pass_major() {  # COUNT SECTOR...
    local count=$1; shift
    awk -v COUNT="$count" -v LIST="$*" '
        BEGIN { n = split(LIST, l, " "); for (i = 1; i <= n; i++) want[l[i]] = 1 }
        $1 == "W" && ($2 in want) { w[$2, ++seen[$2]] = NR }
        END {
            if (n == 0) exit 1
            for (i = 1; i <= n; i++) if (seen[l[i]] < COUNT) exit 1
            for (k = 1; k < COUNT; k++) {
                latest = 0; earliest = -1
                for (i = 1; i <= n; i++) {
                    s = l[i]; base = seen[s] - COUNT
                    if (w[s, base + k] > latest) latest = w[s, base + k]
                    if (earliest < 0 || w[s, base + k + 1] < earliest) earliest = w[s, base + k + 1]
                }
                if (latest > earliest) exit 1
            }
        }
    ' "$WORK/writes"
}

schedule_test() {  # DATA ENTRIES OPTIONS...
    local data=$1 entries=$2; shift 2
    local label="$*" img="$WORK/passes.img" before="$WORK/before.img"
    build_image "$img"
    cp "$img" "$before"
    local root_start=$(( $(le16 "$img" 14) + $(u8 "$img" 16) * $(le16 "$img" 22) ))
    local file_sectors dir_x dir_sub s
    file_sectors="$(sectors_of "$img" ::/X/AFILE.TXT) $(sectors_of "$img" "::/X/Long Pass Name.txt")"
    dir_x=$(sectors_of "$img" ::/X)
    dir_sub=$(sectors_of "$img" ::/X/SUB)
    traced_vrem "$img" "$@"
    check "$label: vrem ends with status 0" test "$VREM_STATUS" -eq 0
    check "$label: vrem's report" test "$(cat "$WORK/vrem.out")" = $'\n3 files, 2 directories deleted.'
    {
        for s in $file_sectors; do check_sector "$before" "$s" data 0 "$data" "$entries"; done
        # Removed directories: scrubbed, then overwritten as data.
        for s in $dir_x; do check_sector "$before" "$s" both -1 "$data" "$entries"; done
        for s in $dir_sub; do check_sector "$before" "$s" both 1 "$data" "$entries"; done
        # The root: a sector without deleted entries, the sector of X's entry
        # (which holds the directory's end), and one after the end.
        check_sector "$before" "$root_start" entries 0 "$data" "$entries"
        check_sector "$before" $((root_start + 1)) entries 1 "$data" "$entries"
        check_sector "$before" $((root_start + 2)) none 0 "$data" "$entries"
    } > "$WORK/problems"
    check "$label: the file sectors were traced" test -n "$file_sectors"
    local passes; passes=$(wc -w <<< "$data")
    # Only where there are two passes or more can one come out of turn.
    if [ "$passes" -gt 1 ]; then
        # shellcheck disable=SC2086
        check "$label: the passes over a file are written pass after pass" \
            pass_major "$passes" $(sectors_of "$before" ::/X/AFILE.TXT)
    fi
    if grep '^schedule:' "$WORK/problems" | head -5 | grep .; then
        check "$label: every sector gets its passes as scheduled" false
    else
        check "$label: every sector gets its passes as scheduled" true
    fi
    if grep '^flush:' "$WORK/problems" | head -3 | grep .; then
        check "$label: each pass is flushed before the next pass over the same sector" false
    else
        check "$label: each pass is flushed before the next pass over the same sector" true
    fi
}

schedule_test "f6" "blank" /secure
schedule_test "r r f6" "r r blank" /secure=3
schedule_test "00 ff" "00 ff blank" /patterns=0,255
schedule_test "r r r 07" "r r 07 blank" /patterns=7 /secure=4

finish
