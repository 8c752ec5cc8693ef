#!/usr/bin/env bash
# Runs the whole test suite: installs what the tests need when it is missing,
# builds the tools plainly (build-test/) and with AddressSanitizer +
# UndefinedBehaviorSanitizer (build-sanitize/), with every compiler warning
# an error, and runs every unit and end-to-end test in the plain build. The
# sanitizer build runs the unit tests and the end-to-end scripts that drive
# the parsers of outside input (labelled "sanitize", see tests/CMakeLists.txt):
# the kills, faults, terminals and forensic judges of the other scripts, and
# the power-cut replays judged by fsck.fat and mtools (label "judged"), find
# nothing more under a sanitizer and take long there.
# Then the Debian package: made from the plain build, judged by lintian,
# made again by a second build in another directory (the same package, byte
# for byte), installed with dpkg, its programs, manual page and completion
# tried, and removed again, leaving nothing behind.
# The README's build/ is never touched: it stays as its first command left it.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
command -v g++ >/dev/null || need+=(g++)
command -v cmake >/dev/null || need+=(cmake)
command -v make >/dev/null || need+=(make)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/utf8proc.h ] || need+=(libutf8proc-dev)
PATH="$PATH:/usr/sbin:/sbin"
command -v mkfs.fat >/dev/null && command -v fsck.fat >/dev/null || need+=(dosfstools)
command -v mcopy >/dev/null || need+=(mtools)
command -v fls >/dev/null || need+=(sleuthkit)
command -v setfattr >/dev/null || need+=(attr)
command -v tmux >/dev/null || need+=(tmux)
command -v less >/dev/null || need+=(less)
command -v mandoc >/dev/null || need+=(mandoc)
command -v strace >/dev/null || need+=(strace)
[ -x /usr/bin/time ] || need+=(time)
command -v sfdisk >/dev/null || need+=(fdisk)
command -v qemu-img >/dev/null || need+=(qemu-utils)
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v lintian >/dev/null || need+=(lintian)
command -v man >/dev/null || need+=(man-db)
[ -f /usr/share/bash-completion/bash_completion ] || need+=(bash-completion)
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo
if [ ${#need[@]} -gt 0 ]; then
    echo "Installing: ${need[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}"
fi

jobs=$(nproc)
status=0
timings=()
for variant in plain sanitize; do
    start=$SECONDS
    # The plain build optimizes as the first command's build does
    # (RelWithDebInfo), without the debug information nobody reads here;
    # the sanitizer build at -O1 with line tables, enough for the
    # sanitizers' reports. (Debug information was a third of the compile
    # time.)
    # The plain build is the one the package is made from: the C++ runtime
    # shared, whatever an earlier configure of the directory chose.
    dir=build-test
    flags=(-DSANITIZE=OFF -DVTOOLS_STATIC_RUNTIME=OFF "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG")
    selection=()
    if [ "$variant" = sanitize ]; then
        dir=build-sanitize
        flags=(-DSANITIZE=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")
        selection=(-L '^(unit|sanitize)$')
    fi
    echo "=== $variant build ($dir)"
    # The tests are built, warnings are errors and the sanitizers are on or
    # off whatever an earlier configure of the same build directory said,
    # and a run that finds no test fails.
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVTOOLS_WERROR=ON -DBUILD_TESTING=ON "${flags[@]}" >/dev/null
    cmake --build "$dir" -j"$jobs"
    built=$SECONDS
    (cd "$dir" && ctest --output-on-failure --no-tests=error -j"$jobs" "${selection[@]}") || status=1
    timings+=("$variant build $((built - start)) s, its tests $((SECONDS - built)) s")
done

start=$SECONDS
echo "=== Debian package (build-test)"
bash tests/package_check.sh build-test "$sudo" || status=1
timings+=("package $((SECONDS - start)) s")
timings+=("$SECONDS s in all")
(IFS=";"; echo "=== Times: ${timings[*]}" | sed "s/;/; /g")
exit $status
