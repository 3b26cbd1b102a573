#!/usr/bin/env bash
# Installs the Debian 12 packages the Windows build and its tests under Wine need, on top of those
# scripts/bootstrap.sh installs, and the source entry for Debian's archive that `apt-get source` needs.
# Safe to run again: it changes nothing when all is there.
set -euo pipefail

packages=(
  cmake ninja-build dpkg-dev qt6-base-dev qt6-base-dev-tools qt6-l10n-tools qt6-translations-l10n
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 fonts-wine fonts-liberation
  nsis zip unzip
  xvfb xauth xdotool imagemagick
  python3
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
updated=0
update() {
  if [ "$updated" -eq 0 ]; then
    $SUDO apt-get update -qq
    updated=1
  fi
}

# A deb-src entry for each archive the deb entries of Debian's own name, so that qt6-base's source is found.
src_list=/etc/apt/sources.list.d/tankdef-deb-src.sources
if [ ! -f "$src_list" ]; then
  entries=""
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # deb822 stanzas of type deb whose URI is Debian's main archive (not its security archive).
    entries+="$(awk -v RS='' '/Types:[ \t]*deb([ \t\n]|$)/ && /URIs:[^\n]*debian\.org\/debian([ \t\n\/]|$)/' "$f" |
      sed -e 's/^Types:.*/Types: deb-src/')"$'\n\n'
  done
  if [ -f /etc/apt/sources.list ]; then
    while read -r type uri rest; do
      if [ "$type" = "deb" ] && [[ "$uri" =~ debian\.org/debian/?$ ]]; then
        entries+="Types: deb-src"$'\n'"URIs: $uri"$'\n'"Suites: ${rest%% *}"$'\n'"Components: ${rest#* }"$'\n\n'
      fi
    done </etc/apt/sources.list
  fi
  if [ -z "${entries//[$'\n']/}" ]; then
    echo "windows-packages: no deb entry for Debian's archive to derive a deb-src entry from" >&2
    exit 1
  fi
  printf '%s' "$entries" | $SUDO tee "$src_list" >/dev/null
  update
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  update
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi
