# Helpers of the secure delete tests, sourced after lib.sh: a tree whose
# names and contents that must vanish hold the marker "ZQX", FAT images made
# of it by mkfs.fat and mtools, and the forensic judges (sleuthkit's fls,
# fsstat and blkls, and the raw entries and bytes) of what a delete
# left behind.

# Checks for the tools these tests use (and EXTRA ones), then makes the
# scratch directory $WORK and goes there.
secure_scratch() {  # [EXTRA_TOOL...]
    export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
    local tool
    for tool in mkfs.fat fsck.fat mcopy fls blkls fsstat perl "$@"; do
        command -v "$tool" >/dev/null || { echo "$tool is needed (dosfstools, mtools, sleuthkit, perl, $*)"; exit $SKIP; }
    done
    make_scratch
    WORK=$SCRATCH
    cd "$WORK" || exit 1
}

# Every name and every content that must vanish holds "ZQX" (never as the
# first character, which an ordinary delete replaces); nothing that stays does.
random_text() {  # SIZE: random bytes without the letters z and Z
    head -c $(($1 * 2)) /dev/urandom | tr -d 'zZ' | head -c "$1"
}
marker_text() {  # SIZE TAG
    local line="CZQXDATA-$2-" out=""
    while [ ${#out} -lt "$1" ]; do out+=$line; done
    printf '%s' "${out:0:$1}"
}

make_tree() {
    rm -rf "$WORK/src"
    mkdir -p "$WORK/src/X/DZQXD1/Dir ZQX Deep Long Name" "$WORK/src/X/EZQXEMPT" "$WORK/src/KEEP"
    cd "$WORK/src" || exit 1
    marker_text 700 alpha > X/SZQXA001.TXT
    marker_text 3000 longalpha > "X/Secret ZQX Long Alpha.txt"
    marker_text 1 b > X/DZQXD1/SZQXB002.DAT
    marker_text 5000 bravo > "X/DZQXD1/Dir ZQX Deep Long Name/Another ZQX Long Bravo.doc"
    random_text 4000 > KEEP/KEEP1.TXT
    random_text 3000 > "KEEP/Kept Long Name.bin"
    random_text 100 > ROOTKEEP.TXT
    random_text 1500 > old.txt
    cd "$WORK" || exit 1
}

# Formats IMAGE of SIZE_KB kilobytes (a test may define it otherwise).
format_image() {  # IMAGE MKFS_OPTIONS...
    local img=$1; shift
    mkfs.fat "$@" -C "$img" "$SIZE_KB" >/dev/null
}

make_image() {  # IMAGE MKFS_OPTIONS... ; FILLER_KB (environment, optional)
    local img=$1; shift
    rm -f "$img"
    format_image "$img" "$@" || exit 1
    if [ -n "${FILLER_KB:-}" ]; then
        head -c "${FILLER_KB}K" /dev/zero > "$WORK/filler.bin"
        mcopy -i "$img" "$WORK/filler.bin" ::/FILLER.BIN
    fi
    mcopy -s -i "$img" "$WORK/src/KEEP" "$WORK/src/ROOTKEEP.TXT" ::/
    mmd -i "$img" ::/X
    # An entry deleted earlier by another program, in a directory the walk works in.
    mcopy -i "$img" "$WORK/src/old.txt" ::/X/OLDZQX1.TXT
    mdel -i "$img" ::/X/OLDZQX1.TXT
    mcopy -s -i "$img" "$WORK/src/X/"* ::/X/
}

# has_marker FILE: succeeds when FILE holds the marker, in any case, as
# text or as a long name's UTF-16 ("Z\0Q\0X\0"); fails with 1 when it holds
# none and with 2 when it cannot be read. One pass in blocks of 1 MiB: an
# image has few line ends, and grep holds a whole "line" at a time, which
# costs seconds on the larger images.
has_marker() {  # FILE
    perl -e '
        open(my $in, "<:raw", $ARGV[0]) or exit 2;
        my $tail = "";
        while (1) {
            my $got = read($in, my $block, 1 << 20);
            defined $got or exit 2;
            last if $got == 0;
            my $text = $tail . $block;
            exit 0 if $text =~ /[zZ](?:[qQ][xX]|\0[qQ]\0[xX]\0)/;
            $tail = substr($text, -5);  # a marker across two blocks
        }
        exit 1' "$1"
}
no_marker() {  # FILE: FILE was read and holds no marker
    has_marker "$1"
    [ $? -eq 1 ]
}

# fls -r -d -l: deleted entries with their names and sizes; fails when fls
# cannot read the image (which would leave nothing to judge).
deleted_listing() { fls -r -d -l "$1" > "$WORK/fls.out" 2>&1; }

# The deleted entries of the last deleted_listing of IMAGE that keep a size
# or a first cluster. fls -l gives a size (for a directory, the length of
# its chain); no sleuthkit tool prints an entry's first cluster on FAT: ils
# gives no addresses, and istat lists no sector for an unallocated entry of
# size 0 (and -B fails on FAT). So the entries are read from the image
# where sleuthkit numbers them: entry N is slot (N - 3) of the directory
# slots counted from the first sector of the data area (the fixed root
# directory's, on FAT12/16). A slot there that is no deleted entry (E5h)
# means that the numbering was not understood: the count is then "unknown",
# which no check takes for a number.
entries_with_content() {  # IMAGE
    local layout
    layout=$(fsstat "$1" | sed -n -e 's/^Sector Size: \([0-9]*\)$/\1/p' -e 's/^\* Data Area: \([0-9]*\) - .*/\1/p')
    # shellcheck disable=SC2086
    perl -e '
        my ($image, $listing, $data, $sector) = @ARGV;
        my $unknown = sub { print "unknown\n"; exit 0 };
        $unknown->() unless defined $data && defined $sector && $sector >= 512;
        open(my $img, "<:raw", $image) or $unknown->();
        open(my $list, "<", $listing) or $unknown->();
        my $n = 0;
        while (<$list>) {
            chomp;
            my @field = split /\t/;
            next unless @field >= 7 && $field[0] =~ /^[+ ]*\S+ \* (\d+)(?:\(realloc\))?:$/;
            my $slot = $1 - 3;
            my $per_sector = $sector / 32;
            my $at = (int($slot / $per_sector) + $data) * $sector + ($slot % $per_sector) * 32;
            seek($img, $at, 0) && read($img, my $entry, 32) == 32 or $unknown->();
            $unknown->() unless ord($entry) == 0xE5;
            # Bytes 20-21: the high word of the first cluster (FAT32),
            # 26-27: its low word, 28-31: the size.
            my ($high, $low, $size) = unpack("x20 v x4 v V", $entry);
            $n++ if $field[6] != 0 || $size || $high || $low;
        }
        print "$n\n";
    ' "$1" "$WORK/fls.out" $layout
}

# Blanks fields of the deleted entry whose 8.3 name ends in NAME (the 10
# bytes the directory holds after the E5h mark): "size" keeps the first
# cluster (what a delete that blanked the size and forgot the cluster
# leaves), "cluster" blanks the first cluster's two words as well.
blank_deleted_entry() {  # IMAGE NAME size|cluster
    perl -e '
        my ($image, $name, $what) = @ARGV;
        open(my $io, "+<:raw", $image) or exit 2;
        my ($at, $tail) = (0, "");
        while (read($io, my $block, 1 << 20)) {
            my $text = $tail . $block;
            my $k = index($text, "\xE5" . $name);
            if ($k >= 0) {
                my $entry = $at - length($tail) + $k;
                my @fields = ([28, 4]);
                push @fields, [20, 2], [26, 2] if $what eq "cluster";
                for my $f (@fields) {
                    seek($io, $entry + $f->[0], 0) or exit 2;
                    print $io "\0" x $f->[1] or exit 2;
                }
                close($io) or exit 2;
                exit 0;
            }
            $at += length($block);
            $tail = substr($text, -10);
        }
        exit 1' "$1" "$2" "$3"
}

kept_files_identical() {  # IMAGE
    rm -rf "$WORK/out"; mkdir "$WORK/out"
    mcopy -s -n -i "$1" ::/KEEP ::/ROOTKEEP.TXT "$WORK/out/" 2>/dev/null
    diff -r "$WORK/src/KEEP" "$WORK/out/KEEP" >/dev/null && cmp -s "$WORK/src/ROOTKEEP.TXT" "$WORK/out/ROOTKEEP.TXT"
}

# The forensic judges of IMAGE after a delete of A:\X... (one function for
# the secure runs and the ordinary-delete control, so that the control shows
# that every judge can fail): with "none" nothing of the deleted tree may be
# found, with "some" its names and contents must be. Either way fsck.fat -n
# is clean and the files outside the selection are byte-identical.
forensic_checks() {  # LABEL IMAGE none|some
    local label=$1 img=$2 want=$3 found=no_marker compare=-eq
    if [ "$want" = some ]; then found=has_marker compare=-gt; fi
    check "$label: fls reads the image" deleted_listing "$img"
    check "$label: deleted entries with a marker name in fls's listing: $want" $found "$WORK/fls.out"
    check "$label: deleted entries with a size or a cluster: $want" test "$(entries_with_content "$img")" $compare 0
    check "$label: markers in the unallocated blocks: $want" unallocated_blocks_are $found "$img"
    check "$label: markers anywhere in the image: $want" $found "$img"
    fsck.fat -n "$img" > "$WORK/fsck.out" 2>&1
    check "$label: fsck.fat -n is clean" test $? -eq 0
    check "$label: the files outside the selection are byte-identical" kept_files_identical "$img"
}
unallocated_blocks_are() {  # has_marker|no_marker IMAGE
    blkls "$2" > "$WORK/blkls.out" && "$1" "$WORK/blkls.out"
}

# The forensic run of one secure delete of A:\X..., and the test of one volume
# made by make_image: every schedule of passes, then the ordinary-delete control.
DONE=$'\n4 files, 4 directories deleted.\n'

secure_run() {  # LABEL IMAGE OPTIONS... (the drive: $LETTER, A by default)
    local label=$1 img=$2 letter=${LETTER:-A}; shift 2
    expect "$label: vrem $*" 0 "$DONE" -- both env "DOSDRIVE_$letter=$img" "$VREM" "$letter:\\X..." "$@" /verify=disabled
    forensic_checks "$label" "$img" none
}

volume_test() {  # LABEL MKFS_OPTIONS...
    local label=$1; shift
    local img="$WORK/vol.img" opts counted
    make_tree
    for opts in "/secure" "/secure=3" "/patterns=0,255" "/patterns=7 /secure=4"; do
        make_image "$img" "$@"
        check "$label: the markers are on the image before the delete" has_marker "$img"
        # shellcheck disable=SC2086
        secure_run "$label $opts" "$img" $opts
    done

    # The control: an ordinary delete leaves names and contents recoverable.
    make_image "$img" "$@"
    DOSDRIVE_A="$img" expect "$label ordinary delete" 0 "$DONE" -- both "$VREM" 'A:\X...' /verify=disabled
    forensic_checks "$label ordinary delete" "$img" some

    # The entry judge reads the entry itself: one whose size is blanked but
    # whose first cluster is kept still counts, one with neither no longer.
    counted=$(entries_with_content "$img")
    check "$label ordinary delete: SZQXA001.TXT's entry loses its size" blank_deleted_entry "$img" ZQXA001TXT size
    deleted_listing "$img"
    check "$label ordinary delete: fls lists SZQXA001.TXT with size 0" \
        awk -F '\t' '$2 ~ /ZQXA001\.TXT$/ && $7 == 0 { f = 1 } END { exit !f }' "$WORK/fls.out"
    check "$label ordinary delete: the entry of size 0 still counts by its first cluster" \
        test "$(entries_with_content "$img")" = "$counted"
    check "$label ordinary delete: SZQXA001.TXT's entry loses its first cluster" \
        blank_deleted_entry "$img" ZQXA001TXT cluster
    deleted_listing "$img"
    check "$label ordinary delete: an entry with neither no longer counts" \
        test "$(entries_with_content "$img")" = $((counted - 1))
}
