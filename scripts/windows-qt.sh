#!/usr/bin/env bash
# Builds Qt for Windows (x86_64-w64-mingw32) from Debian's own qt6-base source: Core, Gui, Widgets, Test
# and the windows platform plugin, shared, with Debian's Qt on this machine as the host Qt (moc, rcc, uic).
# The result goes into a cache outside the repository,
#   ${TANKDEF_QT_CACHE:-/var/cache/tankdef}/qt6-windows-<source version>-<recipe hash>
# and is rebuilt only when the source version (that of the host Qt) or the recipe below changes.
# Prints that folder on standard output; everything else goes to standard error and to a log beside it.
#   bash scripts/windows-qt.sh            build if missing, print the folder
#   bash scripts/windows-qt.sh --path     print the folder it would use, build nothing
#   bash scripts/windows-qt.sh --licences DEST
#                                         copy the licences of Qt and of the libraries built into it to DEST
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

bash "$here/scripts/windows-packages.sh"

cache_root="${TANKDEF_QT_CACHE:-/var/cache/tankdef}"
triple=x86_64-w64-mingw32
cxx="$triple-g++-posix"
cc="$triple-gcc-posix"

# The Windows Qt must be the host Qt's own version: its tools generate code for it.
version="$(dpkg-query -W -f='${source:Version}' qt6-base-dev)"

# The toolchain file: installed with Qt, which chains it from its own qt.toolchain.cmake.
toolchain="set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $cc)
set(CMAKE_CXX_COMPILER $cxx)
set(CMAKE_RC_COMPILER $triple-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triple)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
"

configure=(
  -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF
  -DFEATURE_gui=ON -DFEATURE_widgets=ON -DFEATURE_testlib=ON
  -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
  -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF
  # Debian's source has no wintab.
  -DFEATURE_tabletevent=OFF
  # Without these the platform plugin does not compile.
  -DINPUT_opengl=no -DFEATURE_opengl_dynamic=OFF -DFEATURE_dynamicgl=OFF
  -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF
  -DFEATURE_vulkan=OFF -DFEATURE_jpeg=OFF
)

recipe_hash="$( { printf '%s\n' "$toolchain" "${configure[@]}"; "$cxx" --version | head -n 1; } |
  sha256sum | cut -c1-12)"
prefix="$cache_root/qt6-windows-$version-$recipe_hash"

# The licence texts of what the Windows Qt holds, as its source gives them: "name.txt source-path" lines.
licence_files=(
  "Qt-LGPL-3.0-only.txt LICENSES/LGPL-3.0-only.txt"
  "Qt-GPL-3.0-only.txt LICENSES/GPL-3.0-only.txt"
  "zlib.txt src/3rdparty/zlib/LICENSE"
  "libpng.txt src/3rdparty/libpng/LICENSE"
  "FreeType.txt src/3rdparty/freetype/LICENSE.txt"
  "FreeType-FTL.txt src/3rdparty/freetype/docs/FTL.TXT"
  "HarfBuzz.txt src/3rdparty/harfbuzz-ng/COPYING"
  "PCRE2.txt src/3rdparty/pcre2/LICENCE"
  "PCRE2-SLJIT.txt src/3rdparty/pcre2/LICENCE-SLJIT"
  "md4c.txt src/3rdparty/md4c/LICENSE.md"
  "double-conversion.txt src/3rdparty/double-conversion/LICENSE"
  "tinycbor.txt src/3rdparty/tinycbor/LICENSE"
)

# Copies the licences from the source tree $1 into $2.
copy_licences() {
  mkdir -p "$2"
  for entry in "${licence_files[@]}"; do
    cp "$1/${entry#* }" "$2/${entry%% *}"
  done
}

if [ "${1:-}" = "--path" ]; then
  echo "$prefix"
  exit 0
fi
if [ "${1:-}" = "--licences" ]; then
  dest="${2:?usage: windows-qt.sh --licences DEST}"
  if [ ! -d "$prefix/licenses" ]; then
    # A cache made before the licences were kept: they are taken from the source again.
    fetch="$(mktemp -d)"
    (cd "$fetch" && apt-get source --download-only "qt6-base=$version" >/dev/null 2>&1 &&
      mkdir src && tar -xf ./*.orig.tar.* -C src --strip-components=1 --wildcards \
        $(for entry in "${licence_files[@]}"; do printf '%s ' "*/${entry#* }"; done))
    copy_licences "$fetch/src" "$prefix/licenses"
    rm -rf "$fetch"
  fi
  mkdir -p "$dest"
  cp "$prefix"/licenses/* "$dest/"
  exit 0
fi
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$cache_root"
log="$prefix.log"
# One build of a given recipe at a time.
exec 9>"$prefix.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

echo "windows-qt: building Qt $version for Windows into $prefix (log: $log)" >&2
work="$cache_root/work-qt6-windows-$version-$recipe_hash"
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix/lib/cmake"
printf '%s' "$toolchain" >"$prefix/lib/cmake/mingw-w64-x86_64.cmake"

fail() {
  echo "windows-qt: $1 failed; the last lines of $log:" >&2
  tail -n 40 "$log" >&2
  exit 1
}

start=$SECONDS
echo "== apt-get source qt6-base=$version" >"$log"
(cd "$work" && apt-get source --download-only "qt6-base=$version" && dpkg-source --no-check -x ./*.dsc src) \
  >>"$log" 2>&1 || fail "fetching the source"
echo "== configure" >>"$log"
nice -n 19 cmake -S "$work/src" -B "$work/build" -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/mingw-w64-x86_64.cmake" "${configure[@]}" >>"$log" 2>&1 ||
  fail "configuring"
echo "== build" >>"$log"
nice -n 19 cmake --build "$work/build" --parallel 2 >>"$log" 2>&1 || fail "building"
echo "== install" >>"$log"
cmake --install "$work/build" >>"$log" 2>&1 || fail "installing"
copy_licences "$work/src" "$prefix/licenses"

touch "$prefix/.complete"
rm -rf "$work"
echo "windows-qt: built in $((SECONDS - start)) s" >&2
echo "$prefix"
