#!/usr/bin/env bash
# The Windows programs, cross-built on Debian and tested under Wine (never on a Windows machine):
#   1. Qt for Windows from Debian's qt6-base source (scripts/windows-qt.sh; cached outside the repository);
#   2. tankdef.exe, tankdef-cli.exe and the test suites, cross-built with -Werror in build-windows/;
#   3. the suites that need no pseudo-terminal, under Wine (one of them must fail, and is seen to);
#   4. tankdef-cli.exe against the Linux simulator on COM1, compared with the Linux tankdef-cli;
#   5. tankdef.exe under a virtual display: connects, shows channel 1, writes a configuration;
#   6. the zip and the installer; the installer installed silently, started, uninstalled.
# Every Windows program runs through scripts/wine-sandbox.sh (its own prefix, COM ports mapped, no
# /dev/ttyS* in sight).
#   bash scripts/windows.sh [STAGE...]     stages: build test compare window package (default: all)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(build test compare window package)

start=$SECONDS
say() { echo "== windows: $* ($((SECONDS - start)) s)"; }

bash scripts/windows-packages.sh
say "Qt for Windows"
qt="$(bash scripts/windows-qt.sh)"
build="${TANKDEF_WINDOWS_BUILD_DIR:-build-windows}"
work="$here/$build/wine"
version="$(sed -n 's/^project(tankdef VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"

# The DLL folders Wine looks in: Qt's and MinGW's runtime (without them a suite cannot start at all).
mingw_runtime="$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")"
pthread_runtime=/usr/x86_64-w64-mingw32/lib
winpath() { printf 'Z:%s' "${1//\//\\}"; }
export WINEPATH="$(winpath "$qt/bin");$(winpath "$mingw_runtime");$(winpath "$pthread_runtime")"

sandbox() { bash "$here/scripts/wine-sandbox.sh" "$@"; }

# The Linux programs the Windows ones are compared with.
host_build="${TANKDEF_BUILD_DIR:-build}"
host_programs() {
  if [ ! -f "$host_build/build.ninja" ]; then
    cmake -S . -B "$host_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTANKDEF_WERROR=ON >/dev/null
  fi
  nice -n 10 cmake --build "$host_build" --parallel 2 --target tankdef-sim tankdef-cli tankdef
}

stage_build() {
  say "cross-build"
  "$qt/bin/qt-cmake" -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTANKDEF_WERROR=ON \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v wine)" >/dev/null
  nice -n 10 cmake --build "$build" --parallel 2
  for program in tankdef.exe tankdef-cli.exe; do
    file "$build/$program" "$build/cli/$program" 2>/dev/null | grep 'PE32+' || true
  done
}

stage_test() {
  say "the suites under Wine"
  # ctest runs each suite through the emulator, wine, in the sandbox.
  sandbox "$work/tests" bash -c "cd '$build' && ctest --output-on-failure --parallel 2"
  say "the suite that must fail, on its own"
  local status=0
  WINEQT_FORCE_STDERR_LOGGING=1 sandbox "$work/tests" wine "$build/tests/windows/windows_must_fail.exe" -o -,txt \
    >"$work/must_fail.txt" 2>&1 ||
    status=$?
  cat "$work/must_fail.txt"
  if [ "$status" -eq 0 ] || ! grep -q '^FAIL!  : MustFail::unequal_values()' "$work/must_fail.txt"; then
    echo "windows: the suite that must fail did not fail as it should (exit status $status)" >&2
    exit 1
  fi
  echo "windows: windows_must_fail failed as it must (exit status $status)"
}

stage_compare() {
  say "tankdef-cli.exe against the simulator, beside the Linux tankdef-cli"
  host_programs
  bash scripts/windows-compare.sh "$host_build" "$build" "$work/compare"
}

stage_window() {
  say "tankdef.exe under a virtual display"
  host_programs
  bash scripts/windows-window.sh "$host_build" "$build" "$work/window"
}

stage_package() {
  say "the zip and the installer"
  bash scripts/windows-package.sh "$qt" "$build" "$version" "$work/package"
}

for stage in "${stages[@]}"; do
  case "$stage" in
    build | test | compare | window | package) "stage_$stage" ;;
    *) echo "windows.sh: unknown stage $stage (build test compare window package)" >&2; exit 2 ;;
  esac
done
say "done"
