# Helpers of the tests of clusters claimed by more than one entry and of
# the scrub of long names, sourced after lib.sh and fat_entries.bash: FAT
# volumes made by mkfs.fat, files whose bytes are their own marker, and the
# judges of what a run left (fsck.fat's findings against a copy made before
# the run, an entry with its chain byte for byte, the free space, long-name
# slots as UTF-16 on the image).

# Checks for the tools (and EXTRA ones), makes the scratch directory $WORK
# and goes there.
claims_scratch() {  # [EXTRA_TOOL...]
    export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1
    local tool
    for tool in mkfs.fat fsck.fat mcopy mmd mdir mtype truncate perl "$@"; do
        command -v "$tool" > /dev/null || { echo "$tool is needed (dosfstools, mtools, coreutils, perl, $*)"; exit $SKIP; }
    done
    make_scratch
    WORK=$SCRATCH
    cd "$WORK" || exit 1
}

# An empty volume of the FAT type: a 1.44 MB floppy, 20 MB, and a sparse
# 40 MB FAT32 volume of 512-byte clusters (80,000 clusters).
new_volume() {  # IMAGE 12|16|32
    rm -f "$1"
    case $2 in
        12) mkfs.fat -F 12 -C "$1" 1440 ;;
        16) mkfs.fat -F 16 -C "$1" 20480 ;;
        32) truncate -s 40M "$1" && mkfs.fat -F 32 -s 1 "$1" ;;
    esac > /dev/null || { echo "FAIL: cannot make a FAT$2 volume"; exit 1; }
}

# data FILE TAG SIZE: SIZE bytes of "TAG|" repeated, the file's own marker.
data() {
    local line="$2|" out=""
    while [ ${#out} -lt "$3" ]; do out+=$line; done
    printf '%s' "${out:0:$3}" > "$1"
}

# fsck.fat -n's findings on IMAGE: its report without the version line and
# the closing count. A FAT32 free-cluster summary that is off is said by how
# much it is off: a volume with lost clusters has it off by as many before
# and after any run that keeps the summary.
findings() {  # IMAGE
    fsck.fat -n "$1" 2>&1 | sed -e '1d' -e '/^Leaving filesystem unchanged\.$/d' -e '/: [0-9]* files, [0-9]*\/[0-9]* clusters$/d' |
        perl -pe 's/^Free cluster summary wrong \((\d+) vs\. really (\d+)\)$/"Free cluster summary off by " . ($2 - $1)/e'
}
# Every finding of fsck.fat on IMAGE was already made on BEFORE (the damage
# the volume was made with): the run made no damage of its own. Prints the
# first new finding.
no_new_damage() {  # BEFORE IMAGE
    local line
    findings "$1" > "$WORK/findings.before"
    findings "$2" > "$WORK/findings.after"
    while IFS= read -r line; do
        grep -qxF -e "$line" "$WORK/findings.before" || { echo "    new: $line"; return 1; }
    done < "$WORK/findings.after"
}
fsck_clean() {  # IMAGE
    fsck.fat -n "$1" > "$WORK/fsck.out" 2>&1 || { sed -n '2,5s/^/    /p' "$WORK/fsck.out"; return 1; }
}

# The 32 bytes of the entry at OFFSET, in hex.
entry_hex() {  # IMAGE OFFSET
    od -An -v -tx1 -N32 -j "$2" "$1" | tr -d ' \n'
}
slot_deleted() {  # IMAGE OFFSET
    test "$(od -An -tx1 -N1 -j "$2" "$1" | tr -d ' ')" = e5
}

# The clusters of the chain that starts at CLUSTER, one a line, as the FAT
# of IMAGE gives it (at most LIMIT of them, 1000 by default, so that a loop
# ends). The FAT's width is told by its entry 0 (the media byte with every
# other bit set).
chain_of() {  # IMAGE CLUSTER [LIMIT]
    local c=$2 n=0 limit=${3:-1000} top next
    top=$(fat "$1" next 0) || return 1
    if [ "$top" -le $((0xFFF)) ]; then top=$((0xFF6))
    elif [ "$top" -le $((0xFFFF)) ]; then top=$((0xFFF6))
    else top=$((0x0FFFFFF6)); fi
    while [ "$n" -lt "$limit" ]; do
        echo "$c"
        next=$(fat "$1" next "$c") || return 1
        # An end-of-chain mark, a bad cluster or a free one ends the chain.
        if [ "$next" -lt 2 ] || [ "$next" -gt "$top" ]; then break; fi
        c=$next
        n=$((n + 1))
    done
}

# The entry at OFFSET, every cluster of its chain and the FAT entry of each
# are on IMAGE as they were on BEFORE.
chain_untouched() {  # BEFORE IMAGE OFFSET
    local cluster c
    [ "$(entry_hex "$1" "$3")" = "$(entry_hex "$2" "$3")" ] || { echo "    its entry changed"; return 1; }
    read -r _ cluster _ < <(fat "$1" get "$3")
    [ "$cluster" -ge 2 ] || return 0
    for c in $(chain_of "$1" "$cluster"); do
        [ "$(fat "$1" next "$c")" = "$(fat "$2" next "$c")" ] || { echo "    the FAT entry of cluster $c changed"; return 1; }
        cmp -s <(cluster_bytes "$1" "$c") <(cluster_bytes "$2" "$c") || { echo "    cluster $c changed"; return 1; }
    done
}

# The entry at OFFSET is live and its chain holds exactly FILE's bytes.
slot_holds() {  # IMAGE OFFSET FILE
    ! slot_deleted "$1" "$2" && fat "$1" content "$2" 2> /dev/null | cmp -s - "$3"
}

# mtools reads PATH of IMAGE as exactly FILE's bytes.
mtools_reads() {  # IMAGE PATH FILE
    mtype -i "$1" "$2" 2> /dev/null | cmp -s - "$3"
}

# Writes a new file of SIZE bytes into the root of IMAGE, as the next
# program to use the volume would: it takes clusters the FAT says are free.
write_new_file() {  # IMAGE SIZE
    data "$WORK/new.dat" QNEWQ "$2"
    mcopy -o -i "$1" "$WORK/new.dat" ::/NEWFILE.DAT 2> /dev/null
}

# How many of the fragments of the long NAME that its slots would hold
# IMAGE holds: each slot holds 13 characters, UTF-16LE, in fields of 5, 6
# and 2; the fields of 4 characters or more are looked for. Prints "FOUND
# of ALL"; fails when IMAGE cannot be read. One pass in blocks of 1 MiB.
long_name_count() {  # IMAGE NAME
    perl -e '
        my ($file, $name) = @ARGV;
        my @fragments;
        for (my $at = 0; $at < length($name); $at += 13) {
            my $slot = substr($name, $at, 13);
            for my $field ([0, 5], [5, 6], [11, 2]) {
                my $text = substr($slot, $field->[0], $field->[1]) // "";
                push @fragments, join("", map { $_ . "\0" } split(//, $text)) if length($text) >= 4;
            }
        }
        open(my $in, "<:raw", $file) or exit 2;
        my %found;
        my $tail = "";
        while (1) {
            my $got = read($in, my $block, 1 << 20);
            defined $got or exit 2;
            last if $got == 0;
            my $all = $tail . $block;
            for my $f (@fragments) { $found{$f} = 1 if index($all, $f) >= 0 }
            $tail = substr($all, -32);
        }
        print scalar(keys %found), " of ", scalar(@fragments), "\n";' "$1" "$2"
}
# IMAGE holds no fragment of the long NAME (which has at least one).
long_name_absent() {  # IMAGE NAME
    local count
    count=$(long_name_count "$1" "$2") || return 1
    [[ $count == "0 of "[1-9]* ]] || { echo "    $count fragments of $2 found"; return 1; }
}
# IMAGE holds every fragment of the long NAME.
long_name_present() {  # IMAGE NAME
    local count
    count=$(long_name_count "$1" "$2") || return 1
    [[ $count =~ ^([1-9][0-9]*)\ of\ ([0-9]+)$ ]] && [ "${BASH_REMATCH[1]}" = "${BASH_REMATCH[2]}" ]
}

# The long-name slots right before the 8.3 entry at OFFSET (attribute 0Fh),
# their offsets one a line, nearest first.
slots_before() {  # IMAGE OFFSET
    perl -e '
        my ($image, $at) = @ARGV;
        open(my $in, "<:raw", $image) or die "$image: $!\n";
        for (my $k = $at - 32; $k >= 0; $k -= 32) {
            seek($in, $k, 0) && read($in, my $e, 32) == 32 or die "read\n";
            last unless ord(substr($e, 11, 1)) == 0x0F && ord($e) != 0xE5;
            print "$k\n";
        }' "$1" "$2"
}
# The bytes of the entry at OFFSET and of its long-name slots, in hex: what
# a scrub must leave exactly as it was for a live entry.
entry_and_slots_hex() {  # IMAGE OFFSET
    local at
    for at in $(slots_before "$1" "$2") "$2"; do entry_hex "$1" "$at"; echo; done
}
# Writes the byte (two hex digits) at offset OFFSET of IMAGE.
poke() {  # IMAGE OFFSET HEX
    printf "\\x$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
