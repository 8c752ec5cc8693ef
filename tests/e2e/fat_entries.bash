# Helpers of the end-to-end tests that craft FAT images, sourced after
# lib.sh: mkfs.fat and mtools make a volume, and these read and write the
# raw bytes that no tool writes on purpose (two entries shown alike, names
# that are path syntax, a directory entry that leads elsewhere, a chain that
# runs into another file's).
#
#   fat IMAGE find NAME EXT        the byte offset of the live entry NAME.EXT
#                                  (the only one: none or two is an error)
#   fat IMAGE get OFFSET           "ATTR CLUSTER SIZE" of the entry at OFFSET
#   fat IMAGE name OFFSET NAME EXT its 11 name bytes (\xHH for any byte,
#                                  blank-padded to 8 and 3)
#   fat IMAGE attr OFFSET VALUE    its attribute byte
#   fat IMAGE cluster OFFSET N     its first cluster (both words)
#   fat IMAGE size OFFSET N        its size
#   fat IMAGE at N                 the byte offset of cluster N
#   fat IMAGE bytes                the bytes of a cluster
#   fat IMAGE next N [VALUE]       cluster N's FAT entry, or sets it in
#                                  every FAT copy
#   fat IMAGE content OFFSET       the file's bytes, along its chain
#   fat IMAGE inode OFFSET         sleuthkit's number of the entry at OFFSET
#   fat IMAGE free                 the bytes of the clusters the FAT marks free
#   fat IMAGE total                the bytes of all clusters
#   fat IMAGE root                 the root directory's cluster (0 when it
#                                  is the fixed root of FAT12/16)
#
# Names are placed by mtools under placeholders (upper-case 8.3 names, so
# that no long-name slots are made) and renamed here.

FAT_ENTRIES_PERL='
use strict; use warnings;
binmode(STDOUT);
my ($image, $command, @arg) = @ARGV;
open(my $io, "+<:raw", $image) or die "$image: $!\n";
sub readat { my ($at, $n) = @_; seek($io, $at, 0) or die "seek\n"; my $got = read($io, my $b, $n); die "read at $at\n" unless defined $got && $got == $n; return $b }
sub writeat { my ($at, $bytes) = @_; seek($io, $at, 0) or die "seek\n"; print $io $bytes or die "write\n" }
my $boot = readat(0, 90);
my ($bps, $spc, $reserved, $nfats, $root_entries, $total16, $fat16) = unpack("x11 v C v C v v x v", $boot);
my ($total32, $fat32, $root_cluster) = unpack("x32 V V x4 V", $boot);
my $fat_sectors = $fat16 ? $fat16 : $fat32;
my $total = $total16 ? $total16 : $total32;
my $root_start = ($reserved + $nfats * $fat_sectors) * $bps;
my $root_bytes = $root_entries * 32;
my $data = $root_start + $root_bytes;
my $clusters = int(($total * $bps - $data) / ($spc * $bps));
my $type = $fat16 == 0 ? 32 : $clusters < 4085 ? 12 : 16;
$root_cluster = 0 unless $type == 32;
my $cluster_bytes = $spc * $bps;
sub cluster_at { my ($n) = @_; die "cluster $n\n" if $n < 2 || $n >= $clusters + 2; return $data + ($n - 2) * $cluster_bytes }
sub fat_entry {
    my ($n, $value) = @_;
    my @copies = map { ($reserved + $_ * $fat_sectors) * $bps } 0 .. $nfats - 1;
    if ($type == 12) {
        my $at = int($n * 3 / 2);
        my $word = unpack("v", readat($copies[0] + $at, 2));
        my $old = $n & 1 ? $word >> 4 : $word & 0xFFF;
        return $old unless defined $value;
        $word = $n & 1 ? ($word & 0x000F) | ($value << 4) : ($word & 0xF000) | $value;
        writeat($_ + $at, pack("v", $word)) for @copies;
    } elsif ($type == 16) {
        return unpack("v", readat($copies[0] + 2 * $n, 2)) unless defined $value;
        writeat($_ + 2 * $n, pack("v", $value)) for @copies;
    } else {
        my $old = unpack("V", readat($copies[0] + 4 * $n, 4));
        return $old & 0x0FFFFFFF unless defined $value;
        writeat($_ + 4 * $n, pack("V", ($old & 0xF0000000) | $value)) for @copies;
    }
    return $value;
}
sub num { my ($s) = @_; return $s =~ /^0x/i ? hex($s) : $s + 0 }
@arg = map { /^(?:0x[0-9A-Fa-f]+|\d+)$/ ? num($_) : $_ } @arg;
sub unescape { my ($s) = @_; $s =~ s/\\x([0-9A-Fa-f]{2})/chr(hex($1))/ge; return $s }
sub field { my ($s, $n) = @_; $s = unescape($s); die "name part too long\n" if length($s) > $n; return $s . (" " x ($n - length($s))) }
if ($command eq "find") {
    my $want = field($arg[0], 8) . field($arg[1] // "", 3);
    my @found;
    my $end = $data + $clusters * $cluster_bytes;
    for (my $block = $root_start; $block < $end; $block += 1 << 20) {
        my $n = $end - $block < 1 << 20 ? $end - $block : 1 << 20;
        my $bytes = readat($block, $n);
        for (my $k = index($bytes, $want); $k >= 0; $k = index($bytes, $want, $k + 1)) {
            next if $k % 32;
            next if (ord(substr($bytes, $k + 11, 1)) & 0x3F) == 0x0F;  # a long-name slot
            push @found, $block + $k;
        }
    }
    die "$arg[0].$arg[1]: " . scalar(@found) . " entries\n" unless @found == 1;
    print "$found[0]\n";
} elsif ($command eq "get") {
    my ($attr, $high, $low, $size) = unpack("x11 C x8 v x4 v V", readat($arg[0], 32));
    print "$attr ", ($high << 16) | $low, " $size\n";
} elsif ($command eq "name") {
    writeat($arg[0], field($arg[1], 8) . field($arg[2] // "", 3));
} elsif ($command eq "attr") {
    writeat($arg[0] + 11, chr($arg[1]));
} elsif ($command eq "cluster") {
    writeat($arg[0] + 20, pack("v", $arg[1] >> 16)) if $type == 32;
    writeat($arg[0] + 26, pack("v", $arg[1] & 0xFFFF));
} elsif ($command eq "size") {
    writeat($arg[0] + 28, pack("V", $arg[1]));
} elsif ($command eq "at") {
    print cluster_at($arg[0]), "\n";
} elsif ($command eq "bytes") {
    print "$cluster_bytes\n";
} elsif ($command eq "next") {
    print fat_entry($arg[0], $arg[1]), "\n";
} elsif ($command eq "inode") {
    # sleuthkit numbers the slots from the first sector of its data area
    # (the fixed root on FAT12/16, cluster 2 on FAT32) from 3 on.
    my $base = $type == 32 ? $data : $root_start;
    print int(($arg[0] - $base) / 32) + 3, "\n";
} elsif ($command eq "content") {
    # The bytes of the entry at OFFSET, read along its chain up to its size.
    my ($attr, $high, $low, $size) = unpack("x11 C x8 v x4 v V", readat($arg[0], 32));
    my $cluster = $type == 32 ? ($high << 16) | $low : $low;
    my $eoc = $type == 12 ? 0xFF8 : $type == 16 ? 0xFFF8 : 0x0FFFFFF8;
    my ($out, $left) = ("", $size);
    while ($left > 0) {
        die "chain ends before the size\n" if $cluster < 2 || $cluster >= $eoc;
        my $n = $left < $cluster_bytes ? $left : $cluster_bytes;
        $out .= readat(cluster_at($cluster), $n);
        $left -= $n;
        $cluster = fat_entry($cluster);
    }
    print $out;
} elsif ($command eq "free") {
    my $free = 0;
    for my $n (2 .. $clusters + 1) { $free++ if fat_entry($n) == 0 }
    print $free * $cluster_bytes, "\n";
} elsif ($command eq "total") {
    print $clusters * $cluster_bytes, "\n";
} elsif ($command eq "root") {
    print "$root_cluster\n";
} else {
    die "unknown command $command\n";
}
close($io) or die "close: $!\n";
'

fat() { perl -e "$FAT_ENTRIES_PERL" -- "$@"; }

# The bytes of cluster N of IMAGE (one cluster) on standard output.
cluster_bytes() {  # IMAGE N
    local at size
    at=$(fat "$1" at "$2") && size=$(fat "$1" bytes) || return 1
    dd if="$1" bs=1 skip="$at" count="$size" status=none
}

# image_holds IMAGE TEXT: succeeds when TEXT is anywhere in IMAGE, fails
# with 1 when it is not and with 2 when IMAGE cannot be read. One pass in
# blocks of 1 MiB.
image_holds() {  # IMAGE TEXT
    perl -e '
        my ($file, $text) = @ARGV;
        open(my $in, "<:raw", $file) or exit 2;
        my $tail = "";
        while (1) {
            my $got = read($in, my $block, 1 << 20);
            defined $got or exit 2;
            last if $got == 0;
            my $all = $tail . $block;
            exit 0 if index($all, $text) >= 0;
            $tail = substr($all, -(length($text) - 1)) if length($text) > 1;
        }
        exit 1' "$1" "$2"
}
image_lacks() {  # IMAGE TEXT: IMAGE was read and does not hold TEXT
    image_holds "$1" "$2"
    [ $? -eq 1 ]
}

# NUMBER with a comma between each group of three digits.
grouped() { printf '%s' "$1" | sed -e ':a' -e 's/\B[0-9]\{3\}\>/,&/' -e 'ta'; }

# The closing line of a listing of IMAGE: its free and total bytes, as the
# FAT counts them.
free_line() {  # IMAGE
    printf '%s bytes free out of %s bytes total.\n' "$(grouped "$(fat "$1" free)")" "$(grouped "$(fat "$1" total)")"
}
