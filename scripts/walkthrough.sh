#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Walks through the whole installation on a virtual X display as a person
# would with the keyboard: Yes to the question, the demo folder and Spanish in
# the options, Install, the outcome message, OK; then starts the installed
# product from its menu entry. Saves a PNG screenshot of every step, the
# progress dialog with its bar part-way among them. The demo's environment
# (scripts/demo-env.sh: demo_env and a private bus) must be set up by the
# caller.
# Usage: scripts/walkthrough.sh MEDIUM_DIR SHOTS_DIR
# Exit status: the setup program's, or 1 when a step did not come or the
# product did not start from its menu entry.
set -euo pipefail
medium=${1:?usage: walkthrough.sh MEDIUM_DIR SHOTS_DIR}
shots=${2:?}
: "${DEMO_TARGET:?demo_env must run first}" "${DEMO_PATH:?}"
mkdir -p "$shots"
rm -f "$shots"/*.png

here=$(cd "$(dirname "$0")" && pwd)
source "$here/demo-env.sh"
source "$here/virtual-display.sh"
setup_pid= capture_pid= product_pid=
frames=$shots/.frames  # the screen captures during the unpack
cleanup() {
  [[ -n $capture_pid ]] && kill "$capture_pid" 2>/dev/null || true
  [[ -n $setup_pid ]] && kill "$setup_pid" 2>/dev/null || true
  [[ -n $product_pid ]] && kill "$product_pid" 2>/dev/null || true
  vd_stop
  wait 2>/dev/null || true
  rm -rf "$frames"
}
trap cleanup EXIT

# Ends the walkthrough when a step did not come, with the reason and the
# setup program's error output.
give_up() {
  echo "$1" >&2
  if [[ -s $log ]]; then
    echo "setup program's error output:" >&2
    cat "$log" >&2
  fi
  exit 1
}

# Sets shot_file to the file of the next step's screenshot.
shot_number=0 shot_file=
next_shot() {
  shot_number=$((shot_number + 1))
  shot_file=$(printf '%s/step-%02d-%s.png' "$shots" "$shot_number" "$1")
}

shot() {
  next_shot "$1"
  vd_shot "$shot_file"
  echo "  $shot_file"
}

# The unpack is over in a few seconds, too soon for a shot taken once the
# progress dialog is seen. So from the moment Install is pressed, screen
# captures are taken one after another into $frames until the file "stop"
# appears there; afterwards progress_shot keeps the one that shows the bar
# nearest half-way.
start_capture() {
  rm -rf "$frames"
  mkdir -p "$frames"
  (
    n=0
    while [[ ! -e $frames/stop ]]; do
      n=$((n + 1))
      import -silent -window root "$(printf '%s/%04d.xwd' "$frames" "$n")" 2>/dev/null || true
    done
  ) &
  capture_pid=$!
}

stop_capture() {
  : > "$frames/stop"
  wait "$capture_pid" 2>/dev/null || true
  capture_pid=
}

# How far the bar in FRAME is filled, in percent, or "-" when that place of the
# frame holds no progress bar. The bar lies at (12, 55), 173 x 20, in the
# dialog whose upper-left corner is at X Y (installer/uProgres.cpp). Its middle
# row from the third pixel on is read: a run of blue pixels (the filled part),
# at most three pixels of edge, white, and the grey frame at the right end.
bar_percent() {
  local frame=$1 x=$2 y=$3
  stream -map rgb -storage-type char -extract "171x1+$((x + 14))+$((y + 65))" "$frame" - 2>/dev/null |
    od -An -v -tu1 -w3 | awk '
      { n++
        if ($3 > $1 + 60) kind = "f"
        else if ($1 >= 240 && $2 >= 240 && $3 >= 240) kind = "w"
        else if ($1 >= 120 && $1 <= 200 && $1 == $2 && $2 == $3) kind = "g"
        else kind = "e"
        row = row kind }
      END {
        if (n != 171 || row !~ /^f*e?e?e?w+g$/) { print "-"; exit }
        filled = row; sub(/[ew].*/, "", filled)
        print int(length(filled) * 100 / 169)
      }'
}

# Saves as the next step the frame that shows the progress dialog with its bar
# nearest half-way. When no frame caught the bar part-way (an unpack quicker
# than the captures), the first frame with the dialog is kept instead, and
# failing that a screenshot taken now.
progress_shot() {
  local x= y= frame percent best= best_distance=101 first= distance
  if [[ -s $frames/geometry ]]; then
    x=$(sed -n 's/^ *Absolute upper-left X: *//p' "$frames/geometry")
    y=$(sed -n 's/^ *Absolute upper-left Y: *//p' "$frames/geometry")
  fi
  if [[ -n $x && -n $y ]]; then
    for frame in "$frames"/*.xwd; do
      [[ -s $frame ]] || continue
      percent=$(bar_percent "$frame" "$x" "$y")
      [[ $percent == - ]] && continue
      [[ -n $first ]] || first=$frame
      ((percent >= 1 && percent <= 99)) || continue
      distance=$((percent > 50 ? percent - 50 : 50 - percent))
      if ((distance < best_distance)); then best=$frame best_distance=$distance; fi
      ((best_distance > 3)) || break
    done
  fi
  next_shot progress
  if [[ -n $best ]]; then
    convert "$best" "$shot_file"
  elif [[ -n $first ]]; then
    echo "  (the bar was not caught part-way; the dialog as first seen)"
    convert "$first" "$shot_file"
  else
    echo "  (the progress dialog was not caught; the screen now)"
    import -window root "$shot_file"
  fi
  echo "  $shot_file"
  rm -rf "$frames"
}

vd_start "$shots"
echo "Virtual display $DISPLAY; screenshots:"
# The setup program's error output goes to a log beside the screenshots (and
# is shown when it fails), so that a service it starts does not hold the
# caller's output open.
log=$shots/setup.log
(cd "$medium" && PATH=$DEMO_PATH exec ./setup 2>"$log") &
setup_pid=$!

confirm=$(vd_window Confirm "$setup_pid") || give_up "no question appeared"
shot question
vd_keys "$confirm" Return

options=$(vd_window Options "$setup_pid") || give_up "no options dialog appeared"
shot options
downs=$(( $(demo_target_row) - 1 ))
moves=()
for ((i = 0; i < downs; i++)); do moves+=(Down); done
vd_keys "$options" "${moves[@]}" Tab Down
shot options-chosen
start_capture
vd_keys "$options" Return

# A small pack unpacks in a moment: the progress dialog may be gone before
# it is looked for, and the outcome is then the next window.
next=$(vd_window 'Progress|Information|Error' "$setup_pid") || give_up "no progress dialog appeared"
if [[ $(xdotool getwindowname "$next" 2>/dev/null) == Progress ]]; then
  xwininfo -id "$next" > "$frames/geometry" 2>/dev/null || true
fi

outcome=$(vd_window 'Information|Error' "$setup_pid") || give_up "no outcome message appeared"
stop_capture
progress_shot
shot outcome
vd_keys "$outcome" Return

vd_until vd_ended "$setup_pid" || give_up "the setup program did not end"
status=0
wait "$setup_pid" || status=$?
setup_pid=
if ((status)) && [[ -s $log ]]; then
  echo "setup program's error output:" >&2
  cat "$log" >&2
fi
((status == 0)) || exit "$status"

# The program of a desktop entry's Exec value: the value's escapes undone,
# then its first argument unquoted.
exec_program() {
  perl -e '$_ = shift;
    s/\\(.)/$1 eq "s" ? " " : $1 eq "n" ? "\n" : $1 eq "t" ? "\t" : $1 eq "r" ? "\r" : $1/ge;
    if (s/^"((?:[^"\\]|\\.)*)".*/$1/s) { s/\\(.)/$1/g } else { s/\s.*//s }
    s/%%/%/g; print' "$1"
}

demo_wait_menu || { echo "the menu entries did not appear" >&2; exit 1; }
entry=$(grep -lx 'Name=Vantrel 1.1' "$(demo_menu_data)"/applications/*.desktop | head -n1)
program=$(exec_program "$(sed -n 's/^Exec=//p' "$entry")")
echo "  starting $program from $entry"
[[ -x $program ]] || { echo "the menu entry does not run the installed program: $program" >&2; exit 1; }
(cd / && exec "$program" 2>>"$log") &
product_pid=$!
product=$(vd_window 'Vantrel 1\.1' "$product_pid") || give_up "the product's window did not appear"
shot product
kill "$product_pid" 2>/dev/null || true
wait "$product_pid" 2>/dev/null || true
product_pid=
exit 0
