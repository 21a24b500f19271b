#!/usr/bin/env bash
# Builds the Debian package from a finished build and checks it as a Debian
# maintainer would before accepting it: lintian without errors or warnings,
# the AppStream and desktop entry validators without complaints, stripped
# programs, and the installed programs answering --version with no display.
#
# usage: check_package.sh CPACK BUILD_DIR SOURCE_DIR VERSION SCRATCH_DIR
set -euo pipefail
cpack=$1 build=$2 source=$3 version=$4 scratch=$5

fail() { echo "check_package: $*" >&2; exit 1; }

for tool in "$cpack" lintian appstreamcli desktop-file-validate dpkg-deb readelf; do
    command -v "$tool" >/dev/null || fail "$tool is missing (tools/deps.sh installs it)"
done

rm -rf "$scratch"
mkdir -p "$scratch"
arch=$(dpkg --print-architecture)
deb=$scratch/out/velloran_${version}_${arch}.deb

echo "== cpack"
# A package directory of its own keeps the build folder free of package files.
"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; fail "cpack failed"; }
[[ -f $deb ]] || { cat "$scratch/cpack.log"; fail "no $deb"; }
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

echo "== lintian"
status=0
lintian --display-info --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1 || status=$?
cat "$scratch/lintian.log"
# The grep guards against a lintian that exits 0 on warnings all the same.
if [[ $status -ne 0 ]] || grep -q '^[EW]: ' "$scratch/lintian.log"; then
    fail "lintian reports errors or warnings (status $status)"
fi

root=$scratch/root
dpkg-deb -x "$deb" "$root"

echo "== appstreamcli validate"
metainfo=("$root"/usr/share/metainfo/*.metainfo.xml)
[[ ${#metainfo[@]} -eq 1 && -f ${metainfo[0]} ]] || fail "expected one metainfo file, found: ${metainfo[*]}"
status=0
appstreamcli validate --no-net "${metainfo[0]}" >"$scratch/appstream.log" 2>&1 || status=$?
cat "$scratch/appstream.log"
if [[ $status -ne 0 ]] || grep -q '^[EW]: ' "$scratch/appstream.log"; then
    fail "appstreamcli reports errors or warnings (status $status)"
fi
grep -q '<launchable type="desktop-id">velloran.desktop</launchable>' "${metainfo[0]}" ||
    fail "the metainfo does not launch velloran.desktop"

echo "== desktop-file-validate"
desktop=$root/usr/share/applications/velloran.desktop
[[ -f $desktop ]] || fail "no desktop entry in the package"
complaints=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $complaints"
[[ -z $complaints ]] || fail "desktop-file-validate: $complaints"
echo "(no complaints)"

echo "== copyright"
# The licence paragraph, the last in the copyright file, is LICENSE.
diff <(sed -n '/^Permission/,$p' "$source/LICENSE") \
     <(awk '/^License: Expat$/ { text = ""; next } { sub(/^ /, ""); if ($0 == ".") $0 = ""; text = text $0 "\n" }
            END { printf "%s", text }' "$root/usr/share/doc/velloran/copyright") ||
    fail "the licence in the copyright file differs from LICENSE"
echo "(matches LICENSE)"

echo "== stripped"
binary=$root/usr/bin/velloran
for program in "$binary" "$root/usr/bin/velloran-check"; do
    [[ -f $program ]] || fail "no $program in the package"
    if readelf -S "$program" | grep -Eq '\.(debug_info|symtab)'; then
        fail "$program in the package is not stripped"
    fi
done
echo "(no debug information, no symbol table)"

echo "== the installed program, no display"
run() { env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb HOME="$scratch/home" XDG_CONFIG_HOME= "$binary" "$@"; }
mkdir -p "$scratch/home"
answer=$(run --version) || fail "--version exits with status $?"
[[ $answer == "Velloran $version" ]] || fail "--version says '$answer', not 'Velloran $version'"
echo "$answer"
usage=$(run --help) || fail "--help exits with status $?"
[[ $usage == "Usage: velloran "* ]] || fail "--help says '$usage'"
[[ -z $(ls -A "$scratch/home") ]] || fail "--help or --version wrote into the home directory"

echo "== the installed velloran-check"
answer=$("$root/usr/bin/velloran-check" --version) || fail "velloran-check --version exits with status $?"
[[ $answer == "velloran-check (Velloran) $version" ]] || fail "velloran-check --version says '$answer'"
echo "$answer"
[[ -f $root/usr/share/man/man1/velloran-check.1.gz ]] || fail "no manual page for velloran-check"

echo "package ok"
