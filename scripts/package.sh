#!/usr/bin/env bash
# Builds the Debian package tankdef_<version>-<revision>_<arch>.deb in a Release build folder of its own.
#   bash scripts/package.sh           build it and print its path
#   bash scripts/package.sh --check   also check it: lintian, the desktop entry, the AppStream metadata and
#                                     the manual pages, its file list, and the programs run from a copy
#                                     unpacked with dpkg -x
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
check=0
case "${1:-}" in
  "") ;;
  --check) check=1 ;;
  *) echo "usage: bash scripts/package.sh [--check]" >&2; exit 2 ;;
esac

bash scripts/bootstrap.sh
build="${TANKDEF_PACKAGE_BUILD_DIR:-build-package}"

# Debian's own compiler and linker flags with every hardening feature (stack protector, _FORTIFY_SOURCE,
# relro, bindnow): the package's binaries are built as Debian builds its own.
export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
# Only what the package holds; the tests are not needed for it.
cmake --build "$build" --parallel "$(nproc)" --target tankdef_installable
rm -f "$build"/tankdef_*.deb
(cd "$build" && cpack -G DEB >/dev/null)

debs=("$build"/tankdef_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "package.sh: expected one tankdef_*.deb in $build, found: ${debs[*]}" >&2
  exit 1
fi
deb="${debs[0]}"
version="$(dpkg-deb -f "$deb" Version)"
arch="$(dpkg-deb -f "$deb" Architecture)"
upstream="${version%-*}" # the programs' own version, without the packaging's revision
if [ "$(basename "$deb")" != "tankdef_${version}_${arch}.deb" ]; then
  echo "package.sh: $deb is not named tankdef_${version}_${arch}.deb" >&2
  exit 1
fi
echo "Package: $deb"
if [ "$check" = 0 ]; then exit 0; fi

fail() { echo "package.sh: $*" >&2; exit 1; }
section() { printf '\n== %s\n' "$*"; }

section "Package information (dpkg-deb -I)"
dpkg-deb -I "$deb"

# dpkg-shlibdeps sees the libraries; the Qt platform plugins and Qt's Italian texts the window loads at run
# time are named by hand.
dpkg-deb -f "$deb" Depends | grep -Eq '(^|, )qt6-qpa-plugins(,|$)' \
  || fail "the package does not depend on qt6-qpa-plugins"
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || fail "the package's library dependencies are missing"
dpkg-deb -f "$deb" Depends | grep -Eq '(^|, )qt6-translations-l10n(,|$)' \
  || fail "the package does not depend on qt6-translations-l10n (Qt's Italian texts)"

section "Files (dpkg-deb -c)"
dpkg-deb -c "$deb"

section "lintian ($(lintian --version))"
# No errors and no warnings, except these, each explained:
#  - initial-upload-closes-no-bugs: Debian asks a first upload to its archive to close the bug that
#    announced it (an ITP). This package is built by the project and installed from the file; it is not
#    uploaded to Debian's archive, so there is no such bug to close.
# Informational tags left as they are:
#  - spelling-error-in-binary Heigth: "Tank Heigth (mm)" is one of the window's own English labels, kept
#    letter for letter like every text of the window.
lintian --fail-on error,warning --display-info --info --suppress-tags initial-upload-closes-no-bugs "$deb" \
  || fail "lintian found errors or unexplained warnings"
echo "lintian: no errors, no warnings"

root="$(mktemp -d "${TMPDIR:-/tmp}/tankdef-package.XXXXXX")"
window=""
cleanup() {
  if [ -n "$window" ]; then kill "$window" 2>/dev/null || true; fi
  rm -rf "$root"
}
trap cleanup EXIT
dpkg -x "$deb" "$root"
bin="$root/usr/bin"

section "Desktop entry and AppStream metadata"
desktop-file-validate "$root/usr/share/applications/tankdef.desktop"
echo "desktop-file-validate: tankdef.desktop is valid"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml

section "Manual pages"
for page in "$root"/usr/share/man/man1/*.1.gz; do
  lexgrog "$page"
  warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
# Every option a program lists in --help has an entry of its own in the program's page (named in the tag
# line of a .TP paragraph, not only in the synopsis).
options_in_page() { # program page
  local option tags missing=()
  tags="$(zcat "$2" | awk 'tag { print; tag = 0 } /^\.TP/ { tag = 1 }' | sed 's/\\-/-/g')"
  for option in $("$1" --help | grep -o -- '--[a-z][a-z0-9-]*' | sort -u); do
    grep -Eq -- "${option}([^a-z0-9-]|\$)" <<<"$tags" || missing+=("$option")
  done
  [ ${#missing[@]} -eq 0 ] || fail "$(basename "$2") does not describe ${missing[*]}"
  echo "$(basename "$2"): every option of $(basename "$1") --help is described"
}
options_in_page "$bin/tankdef-sim" "$root/usr/share/man/man1/tankdef-sim.1.gz"

section "The unpacked programs"
if [ -x "$bin/tankdef-cli" ]; then
  echo "\$ tankdef-cli --version"
  cli_version="$("$bin/tankdef-cli" --version)"
  echo "$cli_version"
  [ "$cli_version" = "tankdef-cli $upstream" ] || fail "tankdef-cli --version does not print $upstream"
  options_in_page "$bin/tankdef-cli" "$root/usr/share/man/man1/tankdef-cli.1.gz"
else
  echo "(this build has no tankdef-cli)"
fi
echo "\$ tankdef-sim --version"
sim_version="$("$bin/tankdef-sim" --version)"
echo "$sim_version"
[ "$sim_version" = "tankdef-sim $upstream" ] || fail "tankdef-sim --version does not print $upstream"
echo "\$ tankdef-sim --help"
"$bin/tankdef-sim" --help

# The window, without a display, on a COM1 that names nothing: it must start, keep running with the port
# closed, and end cleanly on SIGTERM.
echo "\$ TANKDEF_COM1=$root/no-such-port QT_QPA_PLATFORM=offscreen tankdef   (SIGTERM after 2 s)"
mkdir "$root/run"
(cd "$root/run" && TANKDEF_COM1="$root/no-such-port" QT_QPA_PLATFORM=offscreen exec "$bin/tankdef") &
window=$!
sleep 2
kill -0 "$window" 2>/dev/null || { wait "$window" && rc=0 || rc=$?; fail "tankdef ended by itself within 2 s (status $rc)"; }
kill -TERM "$window"
if wait "$window"; then rc=0; else rc=$?; fi
window=""
echo "tankdef: exit status $rc"
[ "$rc" -eq 0 ] || fail "tankdef ended with status $rc on SIGTERM"

section "Package check passed: $deb"
