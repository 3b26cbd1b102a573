#!/bin/sh
# The transcript of `tankdef-cli backup --help` in docs/CLI.md is what the program prints.
# Usage: check_help_transcript.sh PROGRAM CLI.md
set -eu
program="$1"
page="$2"
expected="$(awk '/^\$ tankdef-cli backup --help$/ { shown = 1; next } shown && /^```/ { exit } shown' "$page")"
actual="$("$program" backup --help)"
if [ "$expected" != "$actual" ]; then
  printf '%s\n' "docs/CLI.md's transcript of backup --help differs from the program's:" >&2
  printf '%s\n' "$actual" | diff -u - "$page" >&2 || true
  exit 1
fi
echo "docs/CLI.md: the transcript of backup --help is the program's"
