#!/usr/bin/perl
# Runs one command and prints "WALL_US READ_BYTES STATUS": its wall time in
# microseconds, the bytes its read system calls returned (rchar of
# /proc/PID/io, taken once it has ended and before it is reaped, so the
# command runs at full speed with nothing traced), and its exit status.
#
#   perl bench/measured_run.pl INPUT OUTPUT COMMAND...
#
# The command's standard input comes from INPUT, its standard output and
# standard error go to OUTPUT.
use strict;
use warnings;
use Time::HiRes qw(clock_gettime CLOCK_MONOTONIC);
require "syscall.ph";

my ($input, $output, @command) = @ARGV;
die "usage: measured_run.pl INPUT OUTPUT COMMAND...\n" unless @command;
# waitid(2): P_PID, WEXITED, WNOWAIT (the child is left a zombie whose
# counters can still be read).
my ($P_PID, $WEXITED, $WNOWAIT) = (1, 4, 0x01000000);

my $start = clock_gettime(CLOCK_MONOTONIC);
my $pid = fork();
die "fork: $!\n" unless defined $pid;
if ($pid == 0) {
    open(STDIN, "<", $input) or die "$input: $!\n";
    open(STDOUT, ">", $output) or die "$output: $!\n";
    open(STDERR, ">&", \*STDOUT) or die "stderr: $!\n";
    exec { $command[0] } @command or die "$command[0]: $!\n";
}
my $info = "\0" x 128;  # siginfo_t
while (syscall(&SYS_waitid, $P_PID, $pid, $info, $WEXITED | $WNOWAIT, 0) != 0) {
    die "waitid: $!\n" unless $!{EINTR};
}
my $end = clock_gettime(CLOCK_MONOTONIC);
my $read = -1;
if (open(my $io, "<", "/proc/$pid/io")) {
    while (<$io>) { $read = $1 if /^rchar: (\d+)$/ }
    close($io);
}
waitpid($pid, 0) == $pid or die "waitpid: $!\n";
my $status = $? & 127 ? 128 + ($? & 127) : $? >> 8;
die "no read count for $command[0]\n" if $read < 0;
printf "%d %d %d\n", ($end - $start) * 1e6, $read, $status;
