#!/usr/bin/env bash
# What a plain delete costs on a large, full volume: a 2 GB FAT32 image
# holding 50,000 files in a tree such as a used disk holds (directories of
# a few files to a few hundred, 2 to 5 levels deep, long names and 8.3
# names, sizes from a few bytes to a few MB: about 1 GB in all), where a
# delete must also know that no other entry of the volume claims the
# clusters it frees. Times, on fresh copies of the image:
#   vrem 'X:\DOCS\Y2019\REPORT01.TXT'   against   mdel of the file + sync
#   vrem 'X:\PROJECTS\ALPHA...'         against   mdeltree of ALPHA + sync
# (ALPHA holds 1,000 files in 20 directories; the sync writes the image's
# changes to the disk, as vrem's own flushes do before it ends).
#
#   bench/claims_bench.sh [BUILD_DIR [BASE_BUILD_DIR]]     (default: build)
#
# With BASE_BUILD_DIR, that build's vrem runs too, in the same turns, and
# the last lines set this build against it. The image is made once per
# benchmark (mcopy -s of a generated tree, a minute or two); each figure is
# the median of CLAIMS_BENCH_RUNS runs (default 5, at least 5), each on a
# fresh copy made outside the timing, the tools taking turns; the ratios
# are vrem's time over mtools' (below 1: faster). vrem's bytes read (rchar
# of /proc/PID/io, taken once it has ended) are printed beside its time.
# CLAIMS_BENCH_FILES (default 50000, at least 1,200) sets the number of
# files, for a quick try of the benchmark itself. Every run is checked (its
# status, what it deleted, fsck.fat -n on the volume it left): a failed run
# stops the benchmark with status 1 before any figure is printed.
set -u
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd) || exit 1
source "$here/median.sh"
export PATH="$PATH:/usr/sbin:/sbin" MTOOLS_SKIP_CHECK=1 TZ=UTC
for v in $(env | sed -n 's/^\(DOSDRIVE_[A-Z_0-9]*\)=.*/\1/p'); do unset "$v"; done
for tool in mkfs.fat fsck.fat mcopy mdel mdeltree mdir perl truncate; do
    command -v $tool > /dev/null || { echo "$tool is needed (dosfstools, mtools, perl, coreutils)" >&2; exit 1; }
done
[ -x "$build/vrem" ] || { echo "no vrem in $build" >&2; exit 1; }
base=""
if [ -n "${2:-}" ]; then
    base=$(cd "$2" && pwd) || exit 1
    [ -x "$base/vrem" ] || { echo "no vrem in $base" >&2; exit 1; }
fi
perl -e 'require "syscall.ph"' 2> /dev/null || { echo "perl's syscall.ph is needed (perl)" >&2; exit 1; }
runs=${CLAIMS_BENCH_RUNS:-5}
[ "$runs" -ge 5 ] || runs=5

work=$(mktemp -d "${TMPDIR:-/tmp}/claims_bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
: > none

# The tree, in src/: the same on every run of the benchmark (a fixed seed).
# Files hold a line of text and are then extended to their size as holes,
# so that the tree costs little on the host; mcopy writes them whole.
total=${CLAIMS_BENCH_FILES:-50000}
echo "making the tree ($total files) and the 2 GB FAT32 image..."
perl -e '
    use strict; use warnings;
    srand(36);
    my $total = $ARGV[0];
    my $files = 0;
    sub file {
        my ($path, $size) = @_;
        open(my $o, ">", $path) or die "$path: $!\n";
        print $o "$path\n";
        close($o);
        truncate($path, $size) or die "$path: $!\n" if $size > length("$path\n");
        $files++;
    }
    # Sizes: spread evenly on a log scale from 16 bytes to 64 KB, and one
    # file in a hundred from 64 KB to 4 MB: about 18 KB on average.
    sub spread { my ($low, $high) = @_; return int(exp(log($low) + rand() * (log($high) - log($low)))) }
    sub size { return rand() < 0.01 ? spread(65536, 4 << 20) : spread(16, 65536) }
    my @long = ("Quarterly report", "meeting notes", "draft", "Invoice", "photo", "backup copy", "readme", "todo list");
    my @ext = qw(txt doc pdf jpg png xls c h mp3 dat);
    sub fill {
        my ($dir, $count) = @_;
        for my $i (1 .. $count) {
            my $e = $ext[int(rand(@ext))];
            # Half the names are 8.3 names, the others long names.
            my $name = rand() < 0.5 ? sprintf("F%05d.%s", $i, uc $e)
                                    : sprintf("%s %d (%d).%s", $long[int(rand(@long))], $i, int(rand(1000)), $e);
            file("$dir/$name", size());
        }
    }
    mkdir("src") or die;
    # DOCS\Y2019 holds REPORT01.TXT, the file deleted alone, among 200.
    mkdir("src/DOCS"); mkdir("src/DOCS/Y2019");
    file("src/DOCS/Y2019/REPORT01.TXT", 30000);
    fill("src/DOCS/Y2019", 199);
    # PROJECTS\ALPHA: 1,000 files in 20 directories of 50 (4 of them one
    # level deeper), the subtree deleted.
    mkdir("src/PROJECTS"); mkdir("src/PROJECTS/ALPHA");
    for my $d (1 .. 16) { my $p = sprintf("src/PROJECTS/ALPHA/MOD%02d", $d); mkdir($p); fill($p, 50) }
    mkdir("src/PROJECTS/ALPHA/MOD01/Deep parts");
    for my $d (1 .. 3) { my $p = "src/PROJECTS/ALPHA/MOD01/Deep parts/part $d"; mkdir($p); fill($p, 50) }
    fill("src/PROJECTS/ALPHA/MOD01/Deep parts", 50);
    # The rest: top-level trees of 2 to 5 levels, directories of 1 to 400
    # files (most small), until the tree holds all its files.
    my @tops = ("Documents and notes", "Pictures", "Music", "Mail archive", "Projects old", "Games", "Downloads", "Backup");
    my $serial = 0;
    sub tree {
        my ($dir, $depth) = @_;
        my $n = rand() < 0.8 ? 1 + int(rand(40)) : 40 + int(rand(360));
        $n = $total - $files if $files + $n > $total;
        fill($dir, $n);
        return if $depth >= 5 || $files >= $total;
        my $subdirs = $depth < 2 ? 6 + int(rand(8)) : int(rand(5));
        for my $s (1 .. $subdirs) {
            last if $files >= $total;
            my $name = rand() < 0.5 ? sprintf("D%06d", ++$serial) : sprintf("Folder %d of %s", ++$serial, $depth);
            mkdir("$dir/$name") or die "$dir/$name: $!\n";
            tree("$dir/$name", $depth + 1);
        }
    }
    while ($files < $total) {
        for my $t (@tops) {
            last if $files >= $total;
            my $top = "src/$t " . (++$serial);
            mkdir($top) or die;
            tree($top, 1);
        }
    }
    print "$files files\n";
' "$total" > tree.out || bench_fail "could not make the tree" tree.out
[ "$(cat tree.out)" = "$total files" ] || bench_fail "the tree does not hold $total files" tree.out
rm -f pristine.img && truncate -s 2G pristine.img && mkfs.fat -F 32 pristine.img > /dev/null || bench_fail "mkfs.fat failed"
mcopy -s -i pristine.img src/* ::/ > mcopy.out 2>&1 || bench_fail "mcopy failed" mcopy.out
# The files' bytes past their first line are zeros: the image keeps them as
# holes, and each copy of it is quick.
cp --sparse=always pristine.img sparse.img && mv sparse.img pristine.img || bench_fail "could not copy the image"
fsck.fat -n pristine.img > fsck.out 2>&1 || bench_fail "the image made is not clean" fsck.out
files=$(mdir -/ -b -i pristine.img ::/ 2> /dev/null | grep -c -v '/$')
[ "$files" = "$total" ] || bench_fail "the image holds $files files, not $total"
echo "the image: $(du -h pristine.img | cut -f1) used of $(du -h --apparent-size pristine.img | cut -f1)," \
    "$(fsck.fat -n pristine.img | sed -n 's/.*: \([0-9]*\) files, \([0-9]*\/[0-9]*\) clusters$/\1 entries, \2 clusters/p')"

# measured NAME COMMAND...: one run; appends "wall-us read-bytes" to
# NAME.runs when the command ends with status 0 (its output in NAME.out);
# returns the command's status.
measured() {
    local name=$1 line status; shift
    line=$(perl "$here/measured_run.pl" none "$name.out" "$@") || bench_fail "cannot run $1" "$name.out"
    status=${line##* }
    [ "$status" = 0 ] && echo "${line% *}" >> "$name.runs"
    return "$status"
}
# A fresh copy of the image as run.img, on the disk before the timing.
fresh() { cp --sparse=always pristine.img run.img && sync run.img || bench_fail "could not copy the image"; }
clean() {  # WHAT RUN: the volume the run left is clean
    fsck.fat -n run.img > fsck.out 2>&1 || bench_fail "$1 left an unclean volume (run $2)" fsck.out
}
gone() {  # PATH WHAT RUN: mtools finds nothing at PATH
    mdir -i run.img "$1" > /dev/null 2>&1 && bench_fail "$2 left $1 (run $3)"
    return 0
}
said() {  # TEXT WHAT RUN OUTPUT: vrem's closing count
    grep -q "^$1\$" "$4" || bench_fail "$2 did not delete what it should (run $3)" "$4"
}
us() { median "$1.runs" 1; }
ms() { awk -v us="$1" 'BEGIN { printf "%.1f ms", us / 1000 }'; }
kb() { awk -v b="$1" 'BEGIN { printf "%.0f KB", b / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

one_vrem() { DOSDRIVE_X="$work/run.img" measured "$1" "$2/vrem" 'X:\DOCS\Y2019\REPORT01.TXT' /verify=disabled; }
tree_vrem() { DOSDRIVE_X="$work/run.img" measured "$1" "$2/vrem" 'X:\PROJECTS\ALPHA...' /verify=disabled; }
one_mdel() { measured one_mdel sh -c 'mdel -i run.img ::/DOCS/Y2019/REPORT01.TXT && sync run.img'; }
tree_mdeltree() { measured tree_mdeltree sh -c 'mdeltree -i run.img ::/PROJECTS/ALPHA && sync run.img'; }
ONE=$'1 files, 0 directories deleted.'
TREE=$'1000 files, 21 directories deleted.'

rm -f ./*.runs
for i in $(seq 1 "$runs"); do
    fresh; one_vrem one_vrem "$build" || bench_fail "vrem of one file exited with status $? (run $i)" one_vrem.out
    clean "vrem of one file" "$i"; said "$ONE" "vrem of one file" "$i" one_vrem.out
    gone ::/DOCS/Y2019/REPORT01.TXT "vrem of one file" "$i"
    fresh; one_mdel || bench_fail "mdel + sync exited with status $? (run $i)" one_mdel.out
    clean "mdel + sync" "$i"; gone ::/DOCS/Y2019/REPORT01.TXT "mdel + sync" "$i"
    fresh; tree_vrem tree_vrem "$build" || bench_fail "vrem of ALPHA exited with status $? (run $i)" tree_vrem.out
    clean "vrem of ALPHA" "$i"; said "$TREE" "vrem of ALPHA" "$i" tree_vrem.out
    gone ::/PROJECTS/ALPHA "vrem of ALPHA" "$i"
    fresh; tree_mdeltree || bench_fail "mdeltree + sync exited with status $? (run $i)" tree_mdeltree.out
    clean "mdeltree + sync" "$i"; gone ::/PROJECTS/ALPHA "mdeltree + sync" "$i"
    if [ -n "$base" ]; then
        fresh; one_vrem one_base "$base" || bench_fail "the base vrem of one file exited with status $? (run $i)" one_base.out
        clean "the base vrem of one file" "$i"; said "$ONE" "the base vrem of one file" "$i" one_base.out
        fresh; tree_vrem tree_base "$base" || bench_fail "the base vrem of ALPHA exited with status $? (run $i)" tree_base.out
        clean "the base vrem of ALPHA" "$i"; said "$TREE" "the base vrem of ALPHA" "$i" tree_base.out
    fi
done

printf '%-34s %12s %12s %12s %8s\n' "median of $runs, $total files" "vrem" "vrem read" "mtools+sync" "ratio"
printf '%-34s %12s %12s %12s %8s\n' "one file vs mdel + sync" "$(ms "$(us one_vrem)")" \
    "$(kb "$(median one_vrem.runs 2)")" "$(ms "$(us one_mdel)")" "$(ratio "$(us one_vrem)" "$(us one_mdel)")"
printf '%-34s %12s %12s %12s %8s\n' "1,000-file tree vs mdeltree + sync" "$(ms "$(us tree_vrem)")" \
    "$(kb "$(median tree_vrem.runs 2)")" "$(ms "$(us tree_mdeltree)")" "$(ratio "$(us tree_vrem)" "$(us tree_mdeltree)")"
if [ -n "$base" ]; then
    printf '%-34s %12s %12s %8s %12s\n' "this build over the base" "this" "base" "ratio" "base read"
    printf '%-34s %12s %12s %8s %12s\n' "one file" "$(ms "$(us one_vrem)")" "$(ms "$(us one_base)")" \
        "$(ratio "$(us one_vrem)" "$(us one_base)")" "$(kb "$(median one_base.runs 2)")"
    printf '%-34s %12s %12s %8s %12s\n' "1,000-file tree" "$(ms "$(us tree_vrem)")" "$(ms "$(us tree_base)")" \
        "$(ratio "$(us tree_vrem)" "$(us tree_base)")" "$(kb "$(median tree_base.runs 2)")"
fi
