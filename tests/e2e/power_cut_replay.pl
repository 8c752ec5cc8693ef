#!/usr/bin/perl
# Power cuts replayed from a recorded run. The record is strace's trace of
# the run's pwrite64 and fdatasync/fsync calls on one file, with the data of
# every write dumped (strace -e trace=pwrite64,fdatasync,fsync -e write=all).
#
#   power_cut_replay.pl writes TRACE
#       prints the number of writes recorded
#   power_cut_replay.pl settled TRACE PRISTINE OUT
#       writes OUT: PRISTINE with every recorded write
#   power_cut_replay.pl replay TRACE PRISTINE OUT CUT SEED
#       writes OUT: PRISTINE as a power cut after the CUT-th write leaves it.
#       Every write made before the last flush that precedes the cut is
#       there; of the writes made since (the CUT-th included), each 512-byte
#       piece is there or not, as the seeded random choice says: a disk
#       writes a sector whole, but keeps no order among the writes it has not
#       been told to flush.
use strict;
use warnings;

my ($mode, $trace) = @ARGV;
die "usage: $0 writes TRACE | settled TRACE PRISTINE OUT | replay TRACE PRISTINE OUT CUT SEED\n"
    unless defined $trace;

# The writes, in order: [offset, data, epoch]; epoch counts the flushes before.
sub read_trace {
    my ($path) = @_;
    open(my $in, '<', $path) or die "$path: $!\n";
    my (@writes, $current);
    my $epoch = 0;
    my $finish = sub {
        return unless $current;
        die "write at $current->[0]: " . length($current->[1]) . " bytes dumped, $current->[3] written\n"
            if length($current->[1]) != $current->[3];
        push @writes, [$current->[0], $current->[1], $current->[2]];
        $current = undef;
    };
    while (my $line = <$in>) {
        if ($line =~ /^ \| ([0-9a-f]{5,})  (.{0,49})/) {
            next unless $current;
            my ($at, $hex) = (hex($1), $2);
            my @bytes = grep { /^[0-9a-f]{2}$/ } split(' ', $hex);
            @bytes = @bytes[0 .. 15] if @bytes > 16;
            die "dump out of order\n" if $at != length($current->[1]);
            $current->[1] .= pack('C*', map { hex } @bytes);
            next;
        }
        $finish->();
        if ($line =~ /pwrite64\(.*, (\d+), (\d+)\) += (\d+)$/) {
            die "a short write in the record\n" if $1 != $3;
            $current = [$2, '', $epoch, $1];
        } elsif ($line =~ /\b(fdatasync|fsync)\(\d+\) += 0$/) {
            ++$epoch;
        }
    }
    $finish->();
    return @writes;
}

my @writes = read_trace($trace);
if ($mode eq 'writes') {
    print scalar(@writes), "\n";
    exit 0;
}
my ($pristine, $out, $cut, $seed);
if ($mode eq 'settled' && @ARGV == 4) {
    (undef, undef, $pristine, $out) = @ARGV;
    ($cut, $seed) = (scalar(@writes), 0);
    # Every write as if a flush followed the last.
    $_->[2] = -1 for @writes;
} elsif ($mode eq 'replay' && @ARGV == 6) {
    (undef, undef, $pristine, $out, $cut, $seed) = @ARGV;
} else {
    die "usage: $0 replay TRACE PRISTINE OUT CUT SEED | settled TRACE PRISTINE OUT\n";
}
die "cut $cut: the record holds " . scalar(@writes) . " writes\n" if $cut < 0 || $cut > @writes;
srand($seed);
open(my $src, '<:raw', $pristine) or die "$pristine: $!\n";
local $/;
my $image = <$src>;
close($src);
my $last_epoch = $cut > 0 ? $writes[$cut - 1][2] : 0;
$last_epoch = 0 if $mode eq 'settled';
for my $k (0 .. $cut - 1) {
    my ($at, $data, $epoch) = @{ $writes[$k] };
    for (my $off = 0; $off < length($data);) {
        my $pos = $at + $off;
        my $n = 512 - $pos % 512;
        $n = length($data) - $off if $n > length($data) - $off;
        if ($epoch < $last_epoch || rand() < 0.5) {
            $image .= "\0" x ($pos + $n - length($image)) if length($image) < $pos + $n;
            substr($image, $pos, $n) = substr($data, $off, $n);
        }
        $off += $n;
    }
}
open(my $dst, '>:raw', $out) or die "$out: $!\n";
print $dst $image;
close($dst) or die "$out: $!\n";
