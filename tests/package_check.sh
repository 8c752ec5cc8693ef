#!/usr/bin/env bash
# The Debian package of a build, as tests/run-all.sh checks it:
#   bash tests/package_check.sh BUILD_DIR [sudo]
# cpack makes it in BUILD_DIR. It is what Debian makes of such tools
# (mtools, dosfstools): section otherosfs, Multi-Arch: foreign, the C++
# runtime a shared library that Depends names (dpkg-shlibdeps), the README
# compressed in the doc directory; lintian -I -E --pedantic says nothing of
# it. It is reproducible: a second build of the same sources in another
# directory (the same build type and flags) gives the same package, byte
# for byte (diffoscope, where installed, shows what differs). dpkg -i
# installs it (refused when a vtools package is installed already: this
# check must not replace it); the installed vrem, vlst and topicin answer
# --version with the project's version, vlst lists a small image, "man
# vrem" finds its page, whose footer names the version, and
# bash-completion loads the completion; dpkg -r removes it, and every path
# the package brought that was not there before is gone again. Runs of this
# check on one machine take turns (a lock in /tmp): dpkg serves one at a
# time.
set -uo pipefail
build=$(cd "${1:?usage: package_check.sh BUILD_DIR [sudo]}" && pwd)
sudo=${2:-}
cd "$(dirname "$0")/.."
PATH="$PATH:/usr/sbin:/sbin"
failed=0
fail() { echo "FAIL: $*"; failed=1; }
pass() { echo "ok: $*"; }

version=$(sed -n 's/^project(vtools VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb="$build/vtools_${version}_$(dpkg --print-architecture).deb"
rm -f "$deb"
if ! (cd "$build" && cpack -G DEB > cpack.log 2>&1) || [ ! -f "$deb" ]; then
    cat "$build/cpack.log"
    echo "FAIL: cpack -G DEB made no $deb"
    exit 1
fi
pass "cpack -G DEB made $(basename "$deb")"
dpkg-deb -c "$deb"
info=$(dpkg -I "$deb")
echo "$info"
field() { sed -n "s/^ $1: //p" <<<"$info"; }
[ "$(field Section)" = otherosfs ] && pass "Section: otherosfs" || fail "Section: \"$(field Section)\""
[ "$(field Multi-Arch)" = foreign ] && pass "Multi-Arch: foreign" || fail "Multi-Arch: \"$(field Multi-Arch)\""
depends=$(field Depends)
if grep -qE '(^|, )libstdc\+\+6( |,|$)' <<<"$depends"; then
    pass "Depends names the C++ runtime: $depends"
else
    fail "Depends does not name libstdc++6: \"$depends\""
fi
contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
if grep -qx './usr/share/doc/vtools/README.md.gz' <<<"$contents" &&
    ! grep -qx './usr/share/doc/vtools/README.md' <<<"$contents"; then
    pass "the README is compressed in the doc directory"
else
    fail "no README.md.gz (alone) in /usr/share/doc/vtools"
fi

# lintian says it runs as root on stderr; what it finds goes to stdout,
# which must stay empty, informational and pedantic tags included.
lintian_out=$(lintian -I -E --pedantic "$deb" 2> /dev/null)
lintian_status=$?
[ -n "$lintian_out" ] && echo "$lintian_out"
if [ $lintian_status -eq 0 ] && [ -z "$lintian_out" ]; then
    pass "lintian -I -E --pedantic: nothing to say"
else
    fail "lintian -I -E --pedantic (status $lintian_status)"
fi

# A second build of the same sources, elsewhere, with the build type and
# flags of the first; only what the package holds is built.
cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
type=$(cached CMAKE_BUILD_TYPE)
upper_type=$(tr a-z A-Z <<<"$type")
second=$(mktemp -d "${TMPDIR:-/tmp}/vtools-second-build.XXXXXX")
if cmake -S . -B "$second" -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE="$type" \
        -DCMAKE_CXX_COMPILER="$(cached CMAKE_CXX_COMPILER)" "-DCMAKE_CXX_FLAGS=$(cached CMAKE_CXX_FLAGS)" \
        "-DCMAKE_CXX_FLAGS_$upper_type=$(cached "CMAKE_CXX_FLAGS_$upper_type")" \
        -DSANITIZE="$(cached SANITIZE)" -DVTOOLS_STATIC_RUNTIME="$(cached VTOOLS_STATIC_RUNTIME)" \
        > "$second.log" 2>&1 &&
    cmake --build "$second" -j"$(nproc)" --target vrem vlst topicin bash_completion >> "$second.log" 2>&1 &&
    (cd "$second" && cpack -G DEB >> "$second.log" 2>&1) && [ -f "$second/$(basename "$deb")" ]; then
    if cmp "$deb" "$second/$(basename "$deb")"; then
        pass "a second build in $second gives the same package, byte for byte"
    else
        fail "a second build in $second gives another package"
        if command -v diffoscope > /dev/null; then
            diffoscope "$deb" "$second/$(basename "$deb")" | head -60
        else
            mkdir "$second/a" "$second/b"
            dpkg-deb -R "$deb" "$second/a" && dpkg-deb -R "$second/$(basename "$deb")" "$second/b"
            diff -r "$second/a" "$second/b" | head -20
        fi
    fi
else
    tail -20 "$second.log"
    fail "the second build made no package"
fi
rm -rf "$second" "$second.log"

exec 9> /tmp/vtools-package-check.lock
flock 9
if dpkg-query -W vtools > /dev/null 2>&1; then
    fail "a vtools package is installed on this machine; remove it (dpkg -r vtools) to run this check"
    exit 1
fi
pass "dpkg -L vtools: not installed before"
# The package's paths that are not there now: none may be left afterwards.
mapfile -t new_paths < <(dpkg-deb -c "$deb" | awk '{ sub(/^\./, "", $6); print $6 }' | sed 's:/$::' |
    while read -r path; do [ -n "$path" ] && [ ! -e "$path" ] && echo "$path"; done)
echo "paths the package brings: ${#new_paths[@]}"

scratch=$(mktemp -d)
installed=0
cleanup() {
    [ $installed -eq 1 ] && $sudo dpkg -r vtools > /dev/null 2>&1
    rm -rf "$scratch"
}
trap cleanup EXIT

if $sudo dpkg -i "$deb" > "$scratch/dpkg.log" 2>&1; then
    installed=1
    pass "dpkg -i"
else
    cat "$scratch/dpkg.log"
    fail "dpkg -i"
    exit 1
fi
dpkg -L vtools | grep -qx /usr/bin/vrem && pass "dpkg -L vtools lists /usr/bin/vrem" || fail "dpkg -L vtools"

for tool in vrem vlst topicin; do
    want="$tool $version"
    [ "$tool" = topicin ] && want="$want (TOPICIN Version 1.02P)"
    got=$("/usr/bin/$tool" --version 2>&1)
    [ "$got" = "$want" ] && pass "$tool --version: $got" || fail "$tool --version: \"$got\", not \"$want\""
done

image="$scratch/floppy.img"
printf 'notes\r\n' > "$scratch/notes.txt"
if mkfs.fat -C "$image" 1440 > /dev/null && MTOOLS_SKIP_CHECK=1 mcopy -i "$image" "$scratch/notes.txt" ::NOTES.TXT; then
    listing=$(cd "$scratch" && DOSDRIVE_A="$image" /usr/bin/vlst 'A:\' /size /nopause 2>&1)
    listing_status=$?
    echo "$listing"
    if [ $listing_status -eq 0 ] && grep -q '^notes\.txt  *7$' <<<"$listing"; then
        pass "the installed vlst lists an image"
    else
        fail "the installed vlst lists an image (status $listing_status)"
    fi
else
    fail "no image made to list"
fi

page=$(man -w vrem 2> /dev/null)
[ "$page" = /usr/share/man/man1/vrem.1.gz ] && pass "man -w vrem: $page" || fail "man -w vrem: \"$page\""
shown=$(MANPAGER=cat MANWIDTH=80 man vrem 2> /dev/null)
if grep -q 'DOSDRIVE_' <<<"$shown"; then
    pass "man vrem shows the page"
else
    fail "man vrem shows the page"
fi
footer=$(tail -n 1 <<<"$shown")
if grep -qE "^vtools $version .* vtools $version\$" <<<"$footer"; then
    pass "man vrem's footer names the version: $footer"
else
    fail "man vrem's footer: \"$footer\""
fi

completion=$(bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    __load_completion vrem && complete -p vrem' 2>&1)
[ "$completion" = "complete -F _vtools_complete_vrem vrem" ] && pass "bash-completion loads vrem's completion" ||
    fail "bash-completion loads vrem's completion: \"$completion\""

if $sudo dpkg -r vtools > "$scratch/dpkg.log" 2>&1; then
    installed=0
    pass "dpkg -r vtools"
else
    cat "$scratch/dpkg.log"
    fail "dpkg -r vtools"
fi
dpkg-query -W vtools > /dev/null 2>&1 && fail "vtools still known to dpkg" || pass "dpkg -L vtools: not installed after"
left=()
for path in "${new_paths[@]}"; do [ -e "$path" ] && left+=("$path"); done
for path in /var/lib/dpkg/info/vtools.*; do [ -e "$path" ] && left+=("$path"); done
[ ${#left[@]} -eq 0 ] && pass "nothing left behind" || fail "left behind: ${left[*]}"

[ $failed -eq 0 ] && echo "package check passed" || echo "package check FAILED"
exit $failed
