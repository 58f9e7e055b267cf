#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The setup program's windows on a virtual X display with the window manager,
# a private session bus and private folders, as on a desktop:
# - With a panel along the bottom of the screen (a dock window that reserves
#   the bottom rows), the backdrop covers the whole screen, over the panel,
#   and both its notices, "All rights reserved." last, are seen on it while
#   the first question is up. No to the question ends the program with
#   status 3.
# - SIGTERM or SIGINT during the unpack ends the program with status 3,
#   leaving no temporary file, no file half written, no stored language and
#   no menu entry.
# Usage: Desktop.sh SOURCE_DIR BUILD_DIR
# Exit status 77 (skipped) when no window manager is installed.
set -euo pipefail
src=$1
build=$2
command -v openbox >/dev/null || { echo "no window manager installed: skipped"; exit 77; }
work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-desktop.XXXXXX")
source "$src/scripts/demo-env.sh"
source "$src/scripts/virtual-display.sh"
setup_pid= panel_pid=
cleanup() {
  [[ -n $setup_pid ]] && kill -KILL "$setup_pid" 2>/dev/null || true
  [[ -n $panel_pid ]] && kill "$panel_pid" 2>/dev/null || true
  vd_stop
  demo_stop_bus
  wait 2>/dev/null || true
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Eight program modules: an unpack that lasts a while.
"$src/scripts/demo-product.sh" "$build" "$work/product" 8
"$src/scripts/demo-medium.sh" "$build" "$work/product" "$work/medium"
demo_env "$work/world" "$build"
demo_start_bus "$work/world"
vd_start "$work/display"
read -r screen_width screen_height < <(xdpyinfo | sed -n 's/^ *dimensions: *\([0-9]*\)x\([0-9]*\) .*/\1 \2/p')

# Starts the setup program from the medium. A background job has SIGINT
# ignored, which the program would keep; it gets the default back.
start_setup() {
  (cd "$work/medium" && exec env --default-signal=INT PATH="$DEMO_PATH" ./setup 2>"$work/setup.err") &
  setup_pid=$!
}

# Waits for the setup program to end; sets status to its exit status.
await_setup() {
  vd_until vd_ended "$setup_pid" || { fail "the setup program did not end"; kill -KILL "$setup_pid" 2>/dev/null || true; }
  status=0
  wait "$setup_pid" || status=$?
  setup_pid=
}

# The number of aqua text pixels (the notices' colour) in a W x H area at
# X Y of the PNG file.
aqua_pixels() {
  local file=$1 x=$2 y=$3 w=$4 h=$5
  stream -map rgb -storage-type char -extract "${w}x${h}+${x}+${y}" "$file" - |
    od -An -v -tu1 -w3 | awk '$1 < 100 && $2 > 180 && $3 > 180 { n++ } END { print n + 0 }'
}

echo "== the backdrop with a panel"
panel_height=100
xmessage -geometry "${screen_width}x${panel_height}+0+$((screen_height - panel_height))" -title panel " " \
  >/dev/null 2>&1 &
panel_pid=$!
panel=$(vd_window panel "$panel_pid")
# A dock that reserves the bottom rows, as a desktop's panel does. The window
# manager reads the type when the window is mapped, so it is mapped again.
xdotool windowunmap --sync "$panel"
xprop -id "$panel" -f _NET_WM_WINDOW_TYPE 32a -set _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_DOCK
xprop -id "$panel" -f _NET_WM_STRUT 32c -set _NET_WM_STRUT "0, 0, 0, $panel_height"
xprop -id "$panel" -f _NET_WM_STRUT_PARTIAL 32c \
  -set _NET_WM_STRUT_PARTIAL "0, 0, 0, $panel_height, 0, 0, 0, 0, 0, 0, 0, $((screen_width - 1))"
xdotool windowmap --sync "$panel"
panel_reserves_room() {
  xprop -root _NET_WORKAREA | grep -q "= 0, 0, $screen_width, $((screen_height - panel_height)),"
}
vd_until panel_reserves_room || fail "the panel reserves no room: $(xprop -root _NET_WORKAREA)"

start_setup
if confirm=$(vd_window Confirm "$setup_pid") && backdrop=$(vd_window 'Vantrel - Version 1\.1' "$setup_pid"); then
  geometry=$(xwininfo -id "$backdrop" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF } END { print x "," y " " w "x" h }')
  [[ $geometry == "0,0 ${screen_width}x${screen_height}" ]] || fail "the backdrop lies at $geometry, not over the screen"
  vd_shot "$work/question.png"
  # The notices stand 70 and 52 rows above the bottom, one line each.
  for notice in "Copyright 70" "All rights reserved. 52"; do
    rows=${notice##* }
    [[ $(aqua_pixels "$work/question.png" 16 $((screen_height - rows)) 160 16) -ge 20 ]] \
      || fail "'${notice% *}' is not seen on the screen $rows rows above its bottom"
  done
  vd_keys "$confirm" Escape
  await_setup
  [[ $status == 3 ]] || fail "No to the question: exit status $status, expected 3"
else
  fail "the question or the backdrop did not appear: $(cat "$work/setup.err")"
fi
kill "$panel_pid"
wait "$panel_pid" 2>/dev/null || true
panel_pid=

# writing_target: true while the program has a file open in the target
# folder (an entry being restored there, which has no name until it is done).
writing_target() {
  local fd folder
  folder=$(realpath "$DEMO_TARGET")
  for fd in /proc/"$setup_pid"/fd/*; do
    [[ $(readlink "$fd" 2>/dev/null) == "$folder"/* ]] && return 0
  done
  return 1
}

# unpacking: true while the unpack has begun (a temporary file is there, or an
# entry is being written) and not every file is in place yet.
unpacking() {
  compgen -G "$TMPDIR/PCK*" >/dev/null || compgen -G "$DEMO_TARGET/.vantrel-*" >/dev/null || writing_target ||
    return 1
  [[ $(ls "$DEMO_TARGET" | wc -l) -lt $(ls "$work/product" | wc -l) ]]
}

# Back to nothing installed, after a run that completed.
forget_installation() {
  rm -rf "${DEMO_TARGET:?}"/* "$DEMO_TARGET"/.vantrel-* "${XDG_CONFIG_DIRS:?}"/* "${XDG_DATA_DIRS:?}"/*
}

for signal in TERM INT; do
  echo "== SIG$signal during the unpack"
  # Once Install is pressed the program runs in short slices, stopped in
  # between, until the unpack is seen to go on: the signal then comes during
  # the unpack however quick it is. A run caught too late (every file already
  # there, as a slice may last long on a loaded machine) is done again.
  caught=
  for attempt in 1 2 3; do
    forget_installation
    start_setup
    confirm=$(vd_window Confirm "$setup_pid") || break
    vd_keys "$confirm" Return
    options=$(vd_window Options "$setup_pid") || break
    moves=(Return)
    for ((i = 1; i < $(demo_target_row); i++)); do moves=(Down "${moves[@]}"); done
    vd_keys "$options" "${moves[@]}"
    kill -STOP "$setup_pid" 2>/dev/null || true
    until unpacking || vd_ended "$setup_pid" || ((SECONDS >= vd_deadline)); do
      kill -CONT "$setup_pid" 2>/dev/null || true
      sleep 0.02
      kill -STOP "$setup_pid" 2>/dev/null || true
    done
    if unpacking; then
      echo "  sent with $(ls "$DEMO_TARGET" | wc -l) of $(ls "$work/product" | wc -l) files in place"
      kill "-$signal" "$setup_pid"
      kill -CONT "$setup_pid"
      caught=yes
      break
    fi
    kill -CONT "$setup_pid" 2>/dev/null || true
    echo "  (the unpack was over before the signal; again)"
    outcome=$(vd_window 'Information|Error' "$setup_pid") && vd_keys "$outcome" Return
    await_setup
  done
  if [[ -z $caught ]]; then
    fail "SIG$signal: the unpack was not caught: $(cat "$work/setup.err")"
    [[ -z $setup_pid ]] || { kill -KILL "$setup_pid" 2>/dev/null || true; await_setup; }
    continue
  fi
  await_setup
  [[ $status == 3 ]] || fail "SIG$signal during the unpack: exit status $status, expected 3: $(cat "$work/setup.err")"
  left=$(find "$TMPDIR" "$DEMO_TARGET" -name 'PCK*' -o -name '.vantrel-*')
  [[ -z $left ]] || fail "SIG$signal: temporary files left: $left"
  for file in "$DEMO_TARGET"/*; do
    [[ -e $file ]] || continue
    cmp -s "$file" "$work/product/${file##*/}" || fail "SIG$signal: ${file##*/} half written"
  done
  [[ -z $(demo_lang_value) ]] || fail "SIG$signal: the language was stored"
  [[ -z $(find "$XDG_DATA_DIRS" "$XDG_DATA_HOME" -name 'vantrel-*') ]] || fail "SIG$signal: menu entries were made"
done

if ((failures)); then
  trap - EXIT
  [[ -z $setup_pid ]] || kill -KILL "$setup_pid" 2>/dev/null || true
  vd_stop
  demo_stop_bus
  echo "work folder kept: $work" >&2
  exit 1
fi
echo "the setup program on a desktop checked"
