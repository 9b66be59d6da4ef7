#!/usr/bin/env bash
# The real program under its own virtual X server against the simulated instrument "sim":
# the scan dialog appears, Enter starts the search, the transfer runs, the success box
# appears, Enter ends the program with status 0, and the instrument received the file.
#   end_to_end.sh PROGRAM [FIRMWARE [SCREENSHOT_DIR]]
# Without FIRMWARE a 20 KiB file is made; with SCREENSHOT_DIR the scan dialog and the main
# window during the transfer are saved there as PNG (ImageMagick's import). VX3_E2E_GERMAN=1
# runs it with LANG=de_DE.UTF-8, where the scan dialog is "Suche Instrument".
set -euo pipefail

program=$(readlink -f "$1")
firmware=${2:-}
# The program looks a relative name up in its own directory.
[ -n "$firmware" ] && firmware=$(readlink -f "$firmware")
shots=${3:-}
[ -n "$shots" ] && shots=$(readlink -f "$shots")

if [ -z "${VX3_E2E_DISPLAY_READY:-}" ]; then
  # A server of its own: key presses must not reach another test's windows.
  VX3_E2E_DISPLAY_READY=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$program" \
    "$firmware" "$shots"
fi

work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "end-to-end: $*" >&2
  echo "--- program's standard error:" >&2
  tail -n 40 "$work/stderr" >&2 || true
  exit 1
}

if [ -z "$firmware" ]; then
  firmware=$work/E2E.BIN
  head -c 20480 /dev/urandom >"$firmware"
fi

running() {  # an exited child stays a zombie until waited for
  [ -r "/proc/$pid/stat" ] && ! grep -q '^[0-9]* ([^)]*) Z' "/proc/$pid/stat"
}

# Waits up to $1 seconds for the command in the remaining words to succeed.
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    running || return 1
    sleep 0.1
  done
}

visible_window() {  # name: prints the first visible window of that exact name
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1
}

# The window of ours that is neither the main window nor named: the outcome's box.
outcome_box() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "vx3flash 0.644" ] && continue
    echo "$id"
    return 0
  done
  return 1
}

press_enter_in() {  # window id
  # No window manager: give the window the input focus ourselves, then a real (XTest) key.
  xdotool windowraise "$1" windowfocus --sync "$1"
  sleep 0.3
  xdotool key Return
}

locale=C.UTF-8
scan_title="Autoscan Powermeter"
if [ "${VX3_E2E_GERMAN:-0}" = 1 ]; then
  locale=de_DE.UTF-8
  scan_title="Suche Instrument"
fi
LC_ALL=$locale LANG=$locale VX3FLASH_PORTS=sim VX3FLASH_SIM_IMAGE="$work/image.bin" \
  "$program" -d 4 -p 10 "$firmware" >"$work/stdout" 2>"$work/stderr" &
pid=$!

scan=
find_scan() { scan=$(visible_window "$scan_title") && [ -n "$scan" ]; }
wait_for 30 find_scan || fail "the scan dialog did not appear"
sleep 0.5
[ -n "$shots" ] && import -window "$scan" "$shots/scan-dialog.png"
press_enter_in "$scan"

gone() { ! xdotool search --onlyvisible --name "^$scan_title\$" >/dev/null 2>&1; }
wait_for 30 gone || fail "Enter did not start a successful search"

if [ -n "$shots" ]; then
  main=$(visible_window "vx3flash 0.644")
  # Once the blocks flow (the time line appears after the first second of them).
  sleep 4.5
  import -window "$main" "$shots/main-window.png"
fi

result() { grep -q "transfer result" "$work/stderr"; }
wait_for 120 result || fail "the transfer did not end"
grep -q "transfer result 0" "$work/stderr" || fail "the transfer failed: $(grep 'transfer result' "$work/stderr")"

box=
find_box() { box=$(outcome_box) && [ -n "$box" ]; }
wait_for 10 find_box || fail "no success box"
press_enter_in "$box"

status=0
deadline=$((SECONDS + 15))
while running; do
  [ $SECONDS -lt $deadline ] || fail "Enter in the success box did not end the program"
  sleep 0.1
done
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "exit status $status"
cmp "$firmware" <(head -c "$(stat -c %s "$firmware")" "$work/image.bin") ||
  fail "the instrument's image differs from the file"
echo "end-to-end: success box, exit status 0, image equals the file"
