#!/usr/bin/env bash
# vx3flash -h without a display: exactly the usage text on standard output, status 0.
set -euo pipefail
expected='vx3flash - firmware update program for KTV60
usage vx3flash [options] [updatefile]
Valid options are:
-d level: show additional debug informations, level
          goes from 0 to 6 (no info to most info)
-h      : print this
-p      : priority from 100 (slow) to 0 (fast)'
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$1" -h)
[ "$out" = "$expected" ] || { echo "usage differs:"; echo "$out"; exit 1; }
# The trailing line feed, which $(...) drops.
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$1" -h | tail -c 1 | od -An -c | tr -d ' ')" = '\n' ]
