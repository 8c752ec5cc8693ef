# Helpers of the benchmarks (sourced, not run). A times file holds one
# line "wall user system peak-KiB" per run, as /usr/bin/time -f '%e %U %S %M'
# writes it.

# make_source_tree: src/ in the working directory, 10,000 small files in 100
# directories (D001 to D100, each holding F001.TXT to F100.TXT), the tree
# the image benchmarks copy onto their volumes.
make_source_tree() {
    mkdir src
    for d in $(seq -w 1 100); do
        mkdir "src/D$d"
        for f in $(seq -w 1 100); do printf 'file %s %s\n' "$d" "$f" > "src/D$d/F$f.TXT"; done
    done
}

# bench_fail MESSAGE [OUTPUT-FILE]: a run failed or left the wrong result:
# says so on standard error, with what the run printed, and ends the
# benchmark with status 1, so that no figure comes from a failed run.
bench_fail() {
    echo "benchmark stopped: $1" >&2
    if [ -n "${2:-}" ] && [ -s "$2" ]; then
        echo "what it printed:" >&2
        tail -n 20 "$2" | sed 's/^/    /' >&2
    fi
    exit 1
}

# timed_run TIMES OUT COMMAND...: runs the command under /usr/bin/time, its
# standard input from /dev/null and both its output streams to OUT, and
# appends the run's line "wall user system peak-KiB" to TIMES only when the
# command exits with status 0 (for a failed run, GNU time writes a line
# "Command exited with non-zero status N" into its record, which must never
# be taken for a sample). Returns the command's status.
timed_run() {
    local times=$1 out=$2 record status; shift 2
    record=$(mktemp "${TMPDIR:-/tmp}/bench_time.XXXXXX") || return 1
    /usr/bin/time -f '%e %U %S %M' -o "$record" "$@" > "$out" 2>&1 < /dev/null
    status=$?
    [ "$status" = 0 ] && tail -n 1 "$record" >> "$times"
    rm -f "$record"
    return "$status"
}

# median FILE COLUMN: the median of that column over the runs.
median() {
    awk -v c="$2" '{ print $c }' "$1" | sort -g | awk '{ v[NR] = $1 }
        END { if (NR == 0) { print "n/a"; exit }
              if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# compare_times LABEL_A FILE_A LABEL_B FILE_B: both tools' medians side by
# side, then A over B for each figure.
compare_times() {
    local a=$2 b=$4
    local aw au as am bw bu bs bm
    aw=$(median "$a" 1); au=$(median "$a" 2); as=$(median "$a" 3); am=$(median "$a" 4)
    bw=$(median "$b" 1); bu=$(median "$b" 2); bs=$(median "$b" 3); bm=$(median "$b" 4)
    printf '%-36s %8s %8s %8s %10s\n' "median of $(wc -l < "$a") runs" "wall s" "user s" "sys s" "peak KiB"
    printf '%-36s %8s %8s %8s %10s\n' "$1" "$aw" "$au" "$as" "$am"
    printf '%-36s %8s %8s %8s %10s\n' "$3" "$bw" "$bu" "$bs" "$bm"
    awk -v aw="$aw" -v au="$au" -v as="$as" -v am="$am" -v bw="$bw" -v bu="$bu" -v bs="$bs" -v bm="$bm" \
        -v label="ratio" 'function r(x, y) { return y > 0 ? sprintf("%.2f", x / y) : "n/a" }
        BEGIN { printf "%-36s %8s %8s %8s %10s\n", label, r(aw, bw), r(au, bu), r(as, bs), r(am, bm) }'
}
