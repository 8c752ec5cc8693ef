#!/usr/bin/env bash
# The Debian package of a build, as tests/run-all.sh checks it:
#   bash tests/package_check.sh BUILD_DIR [sudo]
# cpack makes it in BUILD_DIR; lintian finds no error and no warning in it;
# dpkg -i installs it (refused when a vtools package is installed already:
# this check must not replace it); the installed vrem, vlst and topicin
# answer --version with the project's version, vlst lists a small image,
# "man vrem" finds its page and bash-completion loads the completion; dpkg
# -r removes it, and every path the package brought that was not there
# before is gone again. Runs of this check on one machine take turns (a
# lock in /tmp): dpkg serves one at a time.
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

# lintian says it runs as root on stderr; what it finds goes to stdout.
lintian_out=$(lintian --fail-on error,warning "$deb" 2> /dev/null)
lintian_status=$?
[ -n "$lintian_out" ] && echo "$lintian_out"
if [ $lintian_status -eq 0 ]; then pass "lintian: no error, no warning"; else fail "lintian (status $lintian_status)"; fi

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
if MANPAGER=cat MANWIDTH=80 man vrem 2> /dev/null | grep -q 'DOSDRIVE_'; then
    pass "man vrem shows the page"
else
    fail "man vrem shows the page"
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
