#!/usr/bin/env bash
# Runs a command among Windows programs under Wine, safely: in a Wine prefix of its own whose COM1 to COM50
# are set in HKLM\Software\Wine\Ports before Wine first starts there, and in a mount namespace whose /dev has
# no serial device (/dev/ttyS0 is the kernel's console on the build machines; with no Ports entry Wine maps
# COM numbers to /dev/ttyS*). Before the command runs, every comN of the prefix is checked to point into the
# prefix's own ports/ folder, never at /dev/ttyS*.
#   bash scripts/wine-sandbox.sh PREFIX COMMAND [ARGUMENT...]
# COM n opens PREFIX/ports/comN: a test makes it a link to a pseudo-terminal (tankdef-sim --link).
# The environment gets WINEPREFIX, WINEDEBUG=-all and WINEDLLOVERRIDES without the menu builder.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: bash scripts/wine-sandbox.sh PREFIX COMMAND [ARGUMENT...]" >&2
  exit 2
fi
prefix="$(mkdir -p "$1" && cd "$1" && pwd)"
shift
ports=50

export WINEPREFIX="$prefix/wine"
export WINEDEBUG=-all
# No menu entries or file associations in the machine's desktop; no Mono or Gecko downloads.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
mkdir -p "$prefix/ports"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # The registry Wine reads when it first starts in this prefix, holding only the port mapping.
  {
    printf 'WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n'
    printf '[Software\\\\Wine\\\\Ports] 1700000000\n'
    for n in $(seq 1 "$ports"); do
      printf '"COM%d"="%s/ports/com%d"\n' "$n" "$prefix" "$n"
    done
    printf '\n'
  } >"$WINEPREFIX/system.reg"
  # The programs ask for Arial, which Windows has and Wine has not: Liberation Sans has its metrics, as on
  # Linux, so captions measure as on Windows.
  {
    printf 'WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n\n'
    printf '[Software\\\\Wine\\\\Fonts\\\\Replacements] 1700000000\n'
    printf '"Arial"="Liberation Sans"\n\n'
  } >"$WINEPREFIX/user.reg"
fi

# Inside the namespace: /dev holds only what Wine and the programs need (no ttyS*, no console device),
# then the prefix is made (the first time), checked, and the command runs.
inner='
set -euo pipefail
holder="$(mktemp -d /tmp/tankdef-dev.XXXXXX)"
mount -t tmpfs -o mode=755 tankdef-dev "$holder"
for n in null zero full random urandom tty ptmx; do
  [ -e "/dev/$n" ] || continue
  touch "$holder/$n"
  mount --bind "/dev/$n" "$holder/$n"
done
for d in pts shm mqueue; do
  [ -d "/dev/$d" ] || continue
  mkdir "$holder/$d"
  mount --rbind "/dev/$d" "$holder/$d"
done
ln -s /proc/self/fd "$holder/fd"
ln -s fd/0 "$holder/stdin"
ln -s fd/1 "$holder/stdout"
ln -s fd/2 "$holder/stderr"
mount --move "$holder" /dev
rmdir "$holder" 2>/dev/null || true
if [ ! -d "$WINEPREFIX/drive_c" ]; then
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi
for link in "$WINEPREFIX"/dosdevices/com*; do
  [ -e "$link" ] || [ -L "$link" ] || continue
  target="$(readlink "$link")"
  case "$target" in
    /dev/ttyS*) echo "wine-sandbox: $link points at $target; nothing runs" >&2; exit 1 ;;
    "$TANKDEF_PORTS"/com*) ;;
    *) echo "wine-sandbox: $link points at $target, outside $TANKDEF_PORTS; nothing runs" >&2; exit 1 ;;
  esac
done
exec "$@"
'
TANKDEF_PORTS="$prefix/ports" exec unshare --mount --propagation private bash -c "$inner" wine-sandbox "$@"
