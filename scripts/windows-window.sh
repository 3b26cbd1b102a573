#!/usr/bin/env bash
# tankdef.exe under Wine on a virtual display, beside the Linux tankdef, each against a simulator of its
# own on COM1, both driven alike through the display server (xdotool): the program connects at start
# (the handshake is answered) and reads channel 1, whose configuration it shows, and "Registra dati su
# terminale" (write the configuration) is clicked. The configuration frame must reach the two simulators byte for byte the same. The Windows
# window is photographed, connected with channel 1 shown, into WORK/windows/screen.png.
#   bash scripts/windows-window.sh HOST_BUILD WINDOWS_BUILD WORK
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
host_build="$(cd "$1" && pwd)"
win_build="$(cd "$2" && pwd)"
work="$3"
rm -rf "$work"
mkdir -p "$work/linux" "$work/windows"
work="$(cd "$work" && pwd)"
sim="$host_build/sim/tankdef-sim"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY="$display"
sleep 1

# Waits until the simulator's log has a line matching $2; at most $3 seconds.
wait_log() {
  local log="$1" pattern="$2" seconds="$3"
  for _ in $(seq 1 $((seconds * 4))); do
    grep -qE "$pattern" "$log" 2>/dev/null && return 0
    sleep 0.25
  done
  echo "windows-window: no line matching '$pattern' in $log within $seconds s" >&2
  cat "$log" >&2 || true
  return 1
}

# The main window's id; its title is Italian at start.
main_window() {
  for _ in $(seq 1 240); do
    local id
    id="$(xdotool search --onlyvisible --name '^(Definizione dei serbatoi|Tanks definition)$' 2>/dev/null | head -n 1)"
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.5
  done
  echo "windows-window: the main window did not appear" >&2
  return 1
}

# Drives one program: the side's folder, the simulator's link, how far below the top of the window the
# display server knows the form begins (Wine draws the caption inside it, 23 pixels high with no window
# manager), then the command that starts it.
drive() {
  local dir="$1"
  shift
  local link="$1"
  shift
  local top="$1"
  shift
  rm -f "$link"
  "$sim" --link "$link" --channels 3 --line-rate --log "$dir/sim.log" >"$dir/sim.out" 2>"$dir/sim.err" &
  local sim_pid=$!
  pids+=("$sim_pid")
  for _ in $(seq 1 100); do [ -L "$link" ] && break; sleep 0.1; done
  (cd "$dir" && "$@" >"$dir/program.out" 2>&1) &
  local program_pid=$!
  pids+=("$program_pid")
  wait_log "$dir/sim.log" ' RX N<CR>' 120
  wait_log "$dir/sim.log" ' TX ' 30
  local window
  window="$(main_window)"
  sleep 2
  # After the handshake the program reads channel 1 by itself.
  wait_log "$dir/sim.log" ' RX RA<CR>' 60
  sleep 3
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$window")"
  import -window root -crop "1000x694+$X+$((Y + top))" +repage "$dir/screen.png" 2>/dev/null || true
  # "Registra dati su terminale" (butt1), in the details panel.
  xdotool mousemove --window "$window" 98 $((436 + top)) click 1
  wait_log "$dir/sim.log" ' RX W' 60
  sleep 2
  kill "$program_pid" 2>/dev/null || true
  kill -INT "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
}

echo "-- the Linux tankdef"
drive "$work/linux" "$work/linux/com1" 0 env TANKDEF_COM1="$work/linux/com1" QT_QPA_PLATFORM=xcb "$host_build/tankdef"

echo "-- tankdef.exe under Wine"
prefix="$work/prefix"
drive "$work/windows" "$prefix/ports/com1" 23 bash "$here/scripts/wine-sandbox.sh" "$prefix" wine "$win_build/tankdef.exe"
bash "$here/scripts/wine-sandbox.sh" "$prefix" wineserver -k || true

linux_frame="$(grep -E ' RX W' "$work/linux/sim.log" | sed -E 's/^\S+\s+\S+ //')"
windows_frame="$(grep -E ' RX W' "$work/windows/sim.log" | sed -E 's/^\S+\s+\S+ //')"
echo "linux:   $linux_frame"
echo "windows: $windows_frame"
if [ -z "$linux_frame" ] || [ "$linux_frame" != "$windows_frame" ]; then
  echo "windows-window: the configuration frames differ" >&2
  exit 1
fi
echo "windows-window: tankdef.exe connected, showed channel 1 and wrote the same configuration frame"
