#!/usr/bin/env bash
# Walks through the whole installation on a virtual X display as a person
# would with the keyboard: Yes to the question, the demo folder and Spanish in
# the options, Install, the outcome message, OK. Saves a PNG screenshot of
# every step. The demo's environment (scripts/demo-env.sh: demo_env and a
# private bus) must be set up by the caller.
# Usage: scripts/walkthrough.sh MEDIUM_DIR SHOTS_DIR
# Exit status: the setup program's, or 1 when a step did not come.
set -euo pipefail
medium=${1:?usage: walkthrough.sh MEDIUM_DIR SHOTS_DIR}
shots=${2:?}
: "${DEMO_TARGET:?demo_env must run first}" "${DEMO_PATH:?}"
mkdir -p "$shots"
rm -f "$shots"/*.png

here=$(cd "$(dirname "$0")" && pwd)
step_wait=60   # seconds a window may take to appear (a hang guard)
xvfb_pid= wm_pid= setup_pid=
cleanup() {
  [[ -n $setup_pid ]] && kill "$setup_pid" 2>/dev/null || true
  [[ -n $wm_pid ]] && kill "$wm_pid" 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT

start_xvfb() {
  local fdfile=$shots/.display
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
  xvfb_pid=$!
  local i
  for i in $(seq 1 600); do
    [[ -s $fdfile ]] && break
    sleep 0.05
  done
  [[ -s $fdfile ]] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=:$(head -n1 "$fdfile")
  rm -f "$fdfile"
}

# A window manager, where installed, gives the dialogs their title bars as a
# person would see them.
start_wm() {
  command -v openbox >/dev/null || return 0
  openbox --sm-disable --config-file "$here/walkthrough-openbox.xml" >/dev/null 2>&1 &
  wm_pid=$!
  local i
  for i in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.05
  done
}

# The visible window with this exact title; waits for it. A search can fail
# when a window goes away while it is looked at; it is simply tried again.
window() {
  local id deadline=$((SECONDS + step_wait))
  while ((SECONDS < deadline)); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -n1) || true
    if [[ -n $id ]]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

shot_number=0
shot() {
  sleep 0.3  # let the window finish painting
  shot_number=$((shot_number + 1))
  local file
  file=$(printf '%s/step-%02d-%s.png' "$shots" "$shot_number" "$1")
  import -window root "$file"
  echo "  $file"
}

keys_to() {
  local win=$1; shift
  if [[ -n $wm_pid ]]; then
    xdotool windowactivate --sync "$win"
  else
    xdotool windowfocus --sync "$win"
  fi
  xdotool key --delay 120 "$@"
}

# Index of the demo folder in the options dialog's sorted list.
target_row() {
  local IFS=:
  printf '%s\n' $DEMO_PATH | LC_ALL=C sort | grep -nxF "$DEMO_TARGET" | cut -d: -f1 | head -n1
}

start_xvfb
start_wm
echo "Virtual display $DISPLAY; screenshots:"
# The setup program's error output goes to a log beside the screenshots (and
# is shown when it fails), so that a service it starts does not hold the
# caller's output open.
log=$shots/setup.log
(cd "$medium" && PATH=$DEMO_PATH exec ./setup 2>"$log") &
setup_pid=$!

confirm=$(window Confirm) || { echo "no question appeared" >&2; exit 1; }
shot question
keys_to "$confirm" Return

options=$(window Options) || { echo "no options dialog appeared" >&2; exit 1; }
shot options
downs=$(( $(target_row) - 1 ))
moves=()
for ((i = 0; i < downs; i++)); do moves+=(Down); done
keys_to "$options" "${moves[@]}" Tab Down
shot options-chosen
keys_to "$options" Return

window Progress >/dev/null || { echo "no progress dialog appeared" >&2; exit 1; }
shot progress

outcome=$(window '(Information|Error)') || { echo "no outcome message appeared" >&2; exit 1; }
shot outcome
keys_to "$outcome" Return

status=0
wait "$setup_pid" || status=$?
setup_pid=
if ((status)) && [[ -s $log ]]; then
  echo "setup program's error output:" >&2
  cat "$log" >&2
fi
exit "$status"
