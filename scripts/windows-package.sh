#!/usr/bin/env bash
# The portable zip tankdef-<version>-windows-x64.zip and the installer tankdef-<version>-setup.exe, and
# their checks under Wine: the zip's programs start in a fresh prefix without WINEPATH (every DLL they
# need is in the zip); the installer installs silently (/S), the installed program starts, and the
# uninstaller (Uninstall.exe /S) removes it again.
#   bash scripts/windows-package.sh QT_PREFIX WINDOWS_BUILD VERSION WORK
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
qt="$1"
build="$(cd "$2" && pwd)"
version="$3"
work="$4"
rm -rf "$work"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
name="tankdef-$version-windows-x64"
stage="$work/$name"
mingw_runtime="$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")"
qt_source_version="$(basename "$qt" | sed 's/^qt6-windows-\(.*\)-[0-9a-f]*$/\1/')"

# What the zip holds: the two programs, the Qt libraries and plugins they load, Qt's Italian texts,
# the MinGW runtime.
mkdir -p "$stage/platforms" "$stage/styles" "$stage/translations" "$stage/licences"
cp "$build/tankdef.exe" "$build/cli/tankdef-cli.exe" "$stage/"
cp "$qt/bin/Qt6Core.dll" "$qt/bin/Qt6Gui.dll" "$qt/bin/Qt6Widgets.dll" "$stage/"
cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
cp /usr/share/qt6/translations/qtbase_it.qm "$stage/translations/"
cp "$mingw_runtime/libstdc++-6.dll" "$mingw_runtime/libgcc_s_seh-1.dll" \
  /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$stage/"
find "$stage" -name '*.exe' -o -name '*.dll' | xargs x86_64-w64-mingw32-strip --strip-unneeded
# A qt.conf beside the programs: plugins and translations are found in their own folder.
printf '[Paths]\nPrefix = .\nPlugins = .\nTranslations = translations\n' >"$stage/qt.conf"

# The licences: ours; Qt's LGPL-3 (with the GPL-3 it builds on) and where its source comes from, and those
# of the libraries built into Qt, as Qt's source gives them; the GCC runtime library exception;
# winpthreads'.
cp "$here/LICENSE" "$stage/licences/tankdef.txt"
cat >"$stage/licences/Qt-source.txt" <<EOF
The Qt libraries in this folder (Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll and the plugins) are Qt 6.4.2,
used under the GNU Lesser General Public License version 3 (Qt-LGPL-3.0-only.txt, which builds on
Qt-GPL-3.0-only.txt).
They were built without changes from Debian's source package qt6-base, version $qt_source_version, with
MinGW-w64 (scripts/windows-qt.sh in tankdef's source repository gives the exact configuration). That
source is available from Debian's archive: apt-get source qt6-base=$qt_source_version, or
https://snapshot.debian.org/package/qt6-base/$qt_source_version/
You may replace these DLLs with your own build of the same Qt version.
EOF
bash "$here/scripts/windows-qt.sh" --licences "$stage/licences"
cp /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright "$stage/licences/GCC-runtime-library-exception.txt"
cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$stage/licences/mingw-w64-winpthreads.txt"
for file in "$stage"/licences/*; do
  [ -s "$file" ] || { echo "windows-package: empty licence $file" >&2; exit 1; }
done

(cd "$work" && rm -f "$name.zip" && zip -q -r -X "$name.zip" "$name")
echo "windows-package: $work/$name.zip, $(du -k "$work/$name.zip" | cut -f1) KB:"
(cd "$stage" && find . -type f | sed 's|^\./||' | sort | sed 's/^/  /')

# The installer, with an uninstall list made from the same folder.
remove="$work/remove.nsh"
(cd "$stage" && find . -type f | sed 's|^\./||' | sort | while read -r f; do
  printf 'Delete "$INSTDIR\\%s"\n' "${f//\//\\}"
done
find . -mindepth 1 -type d | sed 's|^\./||' | sort -r | while read -r d; do
  printf 'RMDir "$INSTDIR\\%s"\n' "${d//\//\\}"
done) >"$remove"
setup="$work/tankdef-$version-setup.exe"
makensis -V2 -DVERSION="$version" -DSOURCE="$stage" -DICON="$here/packaging/windows/tankdef.ico" \
  -DOUTFILE="$setup" -DREMOVE="$remove" "$here/packaging/windows/tankdef.nsi"
echo "windows-package: $setup, $(du -k "$setup" | cut -f1) KB"

# The checks run without WINEPATH: only what the zip or the installer put in place may be found.
unset WINEPATH
sandbox() { bash "$here/scripts/wine-sandbox.sh" "$@"; }
display_pid=""
stop_display() { [ -z "$display_pid" ] || kill "$display_pid" 2>/dev/null || true; }
trap stop_display EXIT
display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
display_pid=$!
export DISPLAY="$display"

# The window starts (its title appears) and is closed again; at most 120 s.
window_starts() {
  local prefix="$1" program="$2"
  sandbox "$prefix" bash -c '
    cd "$1"
    wine "$2" >/dev/null 2>&1 &
    program=$!
    for _ in $(seq 1 240); do
      if xdotool search --name "^Tanks definition" >/dev/null 2>&1 || xdotool search --name "Definizione" >/dev/null 2>&1; then
        echo "started: $(xdotool search --name "Tanks definition|Definizione" getwindowname 2>/dev/null | head -n 1)"
        wineserver -k
        wait "$program" 2>/dev/null || true
        exit 0
      fi
      kill -0 "$program" 2>/dev/null || { echo "the program ended before its window appeared" >&2; exit 1; }
      sleep 0.5
    done
    echo "no window within 120 s" >&2
    wineserver -k
    exit 1' window-starts "$work" "$program"
}

echo "-- the zip's programs in a fresh prefix"
unzipped="$work/unzipped"
mkdir -p "$unzipped"
unzip -q "$work/$name.zip" -d "$unzipped"
sandbox "$work/zip-prefix" wine "$unzipped/$name/tankdef-cli.exe" --version
window_starts "$work/zip-prefix" "$unzipped/$name/tankdef.exe"

echo "-- the installer, silently"
prefix="$work/install-prefix"
sandbox "$prefix" bash -c 'wine "$1" /S && wineserver -w' install "$setup"
drive_c="$prefix/wine/drive_c"
installed="$(find "$drive_c/users" -path '*AppData/Local/Programs/tankdef' -type d | head -n 1)"
shortcut="$(find "$drive_c/users" -name 'Tanks definition.lnk' | head -n 1)"
if [ -z "$installed" ] || [ ! -f "$installed/tankdef.exe" ] || [ -z "$shortcut" ]; then
  echo "windows-package: the installer did not install the program and its Start-menu entry" >&2
  exit 1
fi
echo "installed: ${installed#"$drive_c"/}; Start-menu entry: ${shortcut#"$drive_c"/}"
sandbox "$prefix" wine "$installed/tankdef-cli.exe" --version
window_starts "$prefix" "$installed/tankdef.exe"

echo "-- the uninstaller, silently"
sandbox "$prefix" bash -c 'wine "$1" /S; wineserver -w' uninstall "$installed/Uninstall.exe"
for _ in $(seq 1 60); do
  [ -e "$installed" ] || [ -e "$shortcut" ] || break
  sleep 1
done
if [ -e "$installed" ] || [ -e "$shortcut" ]; then
  echo "windows-package: the uninstaller left $(ls -A "$installed" 2>/dev/null | tr '\n' ' ') $shortcut" >&2
  exit 1
fi
echo "uninstalled: the program's folder and its Start-menu entry are gone"
