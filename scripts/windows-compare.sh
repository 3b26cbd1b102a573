#!/usr/bin/env bash
# tankdef-cli.exe under Wine against the Linux simulator on COM1, beside the Linux tankdef-cli against an
# identical simulator: identify, backup, diff, a restore of a changed profile and the diffs around it give
# the same output and exit statuses, the backups are the same apart from their save time and port, and the
# two simulator logs hold the same frames and replies, with no frame flagged and every frame at least 20 ms
# after the reply before it (the simulator flags a burst of more than 20 characters without a pause).
# Then Ctrl+C (Wine hands the program SIGINT as Ctrl+C) during a long table write: one finishes the frame and
# exits with 4, two stop at once with 4.
#   bash scripts/windows-compare.sh HOST_BUILD WINDOWS_BUILD WORK
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
host_build="$(cd "$1" && pwd)"
win_build="$(cd "$2" && pwd)"
work="$3"
rm -rf "$work"
mkdir -p "$work/linux" "$work/windows"
work="$(cd "$work" && pwd)"
sim="$host_build/sim/tankdef-sim"
sim_pid=""

stop_sim() {
  if [ -n "$sim_pid" ]; then
    kill -INT "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    sim_pid=""
  fi
}
trap stop_sim EXIT

# A simulator of 3 channels at the line's own pace, linked at $1, logging to $2/sim.log.
start_sim() {
  local link="$1" dir="$2"
  rm -f "$link"
  "$sim" --link "$link" --channels 3 --line-rate --log "$dir/sim.log" --state "$dir/state.json" \
    >"$dir/sim.out" 2>"$dir/sim.err" &
  sim_pid=$!
  for _ in $(seq 1 100); do
    [ -L "$link" ] && return 0
    sleep 0.1
  done
  echo "windows-compare: the simulator did not start" >&2
  cat "$dir/sim.err" >&2
  exit 1
}

# One side's session: each command's standard output, and its exit status in statuses.txt.
session() {
  local dir="$1"
  shift
  local cli=("$@")
  run() {
    local name="$1"
    shift
    local status=0
    "${cli[@]}" "$@" >"$dir/$name.out" 2>"$dir/$name.err" || status=$?
    echo "$name $status" >>"$dir/statuses.txt"
  }
  run identify identify
  run backup backup -o backup.json
  run diff-same diff backup.json
  python3 - "$dir/backup.json" "$dir/changed.json" <<'EOF'
import json, sys
profile = json.load(open(sys.argv[1]))
config = profile["channels"][0]["config"]
config["description"] = "WINE TEST TANK"
config["alarm_hh"] = int(config["alarm_hh"]) + 7 if int(config["alarm_hh"]) < 39000 else 100
profile["sms"]["station"] = "STAZIONE WINE"
json.dump(profile, open(sys.argv[2], "w"), indent=2)
EOF
  run diff-changed diff changed.json
  run restore restore changed.json
  run diff-restored diff changed.json
}

echo "-- the Linux tankdef-cli"
start_sim "$work/linux/com1" "$work/linux"
(cd "$work/linux" && TANKDEF_COM1="$work/linux/com1" session "$work/linux" \
  "$host_build/cli/tankdef-cli" --port COM1 --quiet)
stop_sim

echo "-- tankdef-cli.exe under Wine"
prefix="$work/prefix"
start_sim "$prefix/ports/com1" "$work/windows"
(cd "$work/windows" && session "$work/windows" \
  bash "$here/scripts/wine-sandbox.sh" "$prefix" wine "$win_build/cli/tankdef-cli.exe" --port COM1 --quiet)
stop_sim

echo "-- the two sides"
for side in linux windows; do
  echo "$side:"
  sed 's/^/  /' "$work/$side/statuses.txt"
done
python3 - "$work" <<'EOF'
import json, re, sys
work = sys.argv[1]
failures = []
def read(side, name):
    return open(f"{work}/{side}/{name}", encoding="utf-8", errors="replace").read()

if read("linux", "statuses.txt") != read("windows", "statuses.txt"):
    failures.append("the exit statuses differ")
expected = {"identify": 0, "backup": 0, "diff-same": 0, "diff-changed": 1, "restore": 0, "diff-restored": 0}
for line in read("linux", "statuses.txt").splitlines():
    name, status = line.split()
    if expected.get(name) != int(status):
        failures.append(f"{name} exited with {status}, not {expected.get(name)}")
for name in expected:
    linux, windows = read("linux", f"{name}.out"), read("windows", f"{name}.out").replace("\r\n", "\n")
    if linux != windows:
        failures.append(f"{name}: the output differs:\n--- linux\n{linux}--- windows\n{windows}")

def profile(side):
    data = json.load(open(f"{work}/{side}/backup.json"))
    ports = data.pop("port"), data.pop("saved_at")
    return data, ports
linux_profile, linux_port = profile("linux")
windows_profile, windows_port = profile("windows")
if linux_profile != windows_profile:
    failures.append("the backups differ apart from their save time and port")
print(f"backup ports: linux {linux_port[0]!r}, windows {windows_port[0]!r}")

line = re.compile(r"^\S+\s+(\d+\.\d+) (RX|TX) (.*)$")
def frames(side):
    out = []
    for text in read(side, "sim.log").splitlines():
        m = line.match(text)
        if m:
            out.append((float(m.group(1)), m.group(2), m.group(3)))
    return out
linux_frames, windows_frames = frames("linux"), frames("windows")
if [f[1:] for f in linux_frames] != [f[1:] for f in windows_frames]:
    failures.append("the simulator logs hold different frames")
for side, log in (("linux", linux_frames), ("windows", windows_frames)):
    flagged = [f for f in log if "FLAG:" in f[2]]
    if flagged:
        failures.append(f"{side}: frames flagged by the simulator: {flagged[:3]}")
    gaps = [b[0] - a[0] for a, b in zip(log, log[1:]) if a[1] == "TX" and b[1] == "RX"]
    if not gaps:
        failures.append(f"{side}: no frame followed a reply")
    elif min(gaps) < 20.0:
        failures.append(f"{side}: a frame came {min(gaps):.1f} ms after the reply before it")
    else:
        print(f"{side}: {len(log)} log lines, {len(gaps)} frames after a reply, the closest {min(gaps):.1f} ms after it")
if failures:
    print("windows-compare: FAILED\n" + "\n".join(failures))
    sys.exit(1)
print("windows-compare: the same results, exit statuses, profile and frames")
EOF

echo "-- Ctrl+C during a long table write: the frame is finished, exit 4; a second Ctrl+C stops at once"
# Wine hands the program SIGINT as Ctrl+C. A table of 300 rows takes about 20 s on the line.
python3 - "$work/windows/backup.json" "$work/windows/stop.json" <<'EOF2'
import json, sys
profile = json.load(open(sys.argv[1]))
for channel in profile["channels"]:
    channel.pop("table", None)
profile["channels"] = profile["channels"][:1]
profile["channels"][0]["table"] = [[row * 10, row * 30 + 1] for row in range(300)]
json.dump(profile, open(sys.argv[2], "w"), indent=2)
EOF2
stop_run() {
  local name="$1" signals="$2" dir="$work/windows"
  start_sim "$prefix/ports/com1" "$dir/$name"
  (cd "$dir" && exec bash "$here/scripts/wine-sandbox.sh" "$prefix" wine "$win_build/cli/tankdef-cli.exe" \
    --port COM1 --quiet --only table restore stop.json >"$dir/$name/out.txt" 2>"$dir/$name/err.txt") &
  local program=$!
  # The table frame is under way once the request before it was answered and the follow-up pause is over.
  for _ in $(seq 1 600); do
    grep -q ' RX \$' "$dir/$name/sim.log" 2>/dev/null && break
    sleep 0.1
  done
  sleep 3
  local sent_at=$SECONDS
  for _ in $(seq 1 "$signals"); do
    kill -INT "$program"
    sleep 0.5
  done
  local status=0
  wait "$program" || status=$?
  echo "$name: exit status $status $((SECONDS - sent_at)) s after the first Ctrl+C"
  stop_sim
  echo "$status" >"$dir/$name/status.txt"
}
mkdir -p "$work/windows/stop-once" "$work/windows/stop-twice"
stop_run stop-once 1
stop_run stop-twice 2
python3 - "$work/windows" <<'EOF2'
import sys
base = sys.argv[1]
failures = []
def read(name, file):
    return open(f"{base}/{name}/{file}", encoding="utf-8", errors="replace").read()
once, twice = read("stop-once", "sim.log"), read("stop-twice", "sim.log")
if read("stop-once", "status.txt").strip() != "4":
    failures.append("one Ctrl+C: the exit status is not 4")
if " RX CA" not in once or "FLAG:" in once:
    failures.append("one Ctrl+C: the table frame was not finished whole")
if "not written and verified: table of channel 1 (A)" not in read("stop-once", "err.txt"):
    failures.append("one Ctrl+C: the report of what was not written is missing")
if read("stop-twice", "status.txt").strip() != "4":
    failures.append("two Ctrl+C: the exit status is not 4")
if " RX CA" in twice and "TABLE-ABANDONED" not in twice:
    failures.append("two Ctrl+C: the table frame was finished, not stopped at once")
if failures:
    print("windows-compare: FAILED\n" + "\n".join(failures))
    print(read("stop-once", "err.txt"))
    sys.exit(1)
print("windows-compare: one Ctrl+C finishes the frame and exits 4; a second stops at once with 4")
EOF2
