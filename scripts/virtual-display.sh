# SPDX-License-Identifier: MIT
# Sourced by scripts/walkthrough.sh and the tests that drive the setup program
# on a virtual X display. Every wait here watches for a state that can be
# seen (a window, a property, a process that has ended) and gives up only at
# one overall deadline, so that a loaded machine makes a run slower but never
# makes it fail.
#
#   vd_start WORK      starts Xvfb (1024 x 768, no key repeat) and, where
#                      installed, the window manager; exports DISPLAY; sets
#                      the deadline to VANTREL_DISPLAY_WAIT seconds (default
#                      600) from now; WORK holds the scratch files
#   vd_stop            ends both
#   vd_until COMMAND.. runs COMMAND until it succeeds; false at the deadline
#   vd_window TITLE [PID]  prints the id of the visible window with exactly
#                      this title (an extended regular expression) once there
#                      is one; false at the deadline or as soon as process
#                      PID has ended
#   vd_keys WIN KEY..  activates WIN (focuses it, without a window manager)
#                      and types the keys
#   vd_shot FILE       saves a PNG of the screen once two captures in a row
#                      are the same (the windows have finished painting)
#   vd_alive PID       true while process PID runs (a zombie has ended);
#   vd_ended PID       the opposite

vd_xvfb_pid= vd_wm_pid= vd_work= vd_deadline=

vd_until() {
  until "$@"; do
    ((SECONDS < vd_deadline)) || return 1
    sleep 0.1
  done
}

vd_alive() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [[ ${stat%% *} != Z ]]
}

vd_ended() { ! vd_alive "$1"; }

vd_start() {
  vd_work=$1
  vd_deadline=$((SECONDS + ${VANTREL_DISPLAY_WAIT:-600}))
  mkdir -p "$vd_work"
  local fdfile=$vd_work/.display
  rm -f "$fdfile"
  # -r: no key repeat, so that a key held down while the machine is busy
  # (press and release far apart) is typed once.
  Xvfb -displayfd 3 -r -screen 0 1024x768x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
  vd_xvfb_pid=$!
  vd_until test -s "$fdfile" || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=:$(head -n1 "$fdfile")
  rm -f "$fdfile"
  vd_start_wm
}

# A window manager, where installed, gives the dialogs their title bars as a
# person would see them: its own default configuration and theme, from the
# machine's folders (the demo's world has none).
vd_start_wm() {
  command -v openbox >/dev/null || return 0
  XDG_CONFIG_DIRS=/etc/xdg XDG_DATA_DIRS=/usr/local/share:/usr/share openbox --sm-disable >/dev/null 2>&1 &
  vd_wm_pid=$!
  # Ready once it announces window activation, which vd_keys relies on
  # (xdotool refuses to activate a window before then).
  vd_until vd_wm_ready || { echo "the window manager did not start" >&2; return 1; }
}

vd_wm_ready() {
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' &&
    xprop -root _NET_SUPPORTED 2>/dev/null | grep -q '_NET_ACTIVE_WINDOW'
}

vd_stop() {
  local pid
  for pid in "$vd_wm_pid" "$vd_xvfb_pid"; do
    [[ -n $pid ]] || continue
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  vd_wm_pid= vd_xvfb_pid=
}

# A search can fail when a window goes away while it is looked at; it is
# simply tried again.
vd_window() {
  local title=$1 pid=${2:-} id
  while :; do
    id=$(xdotool search --onlyvisible --name "^($title)\$" 2>/dev/null | tail -n1) || true
    if [[ -n $id ]]; then
      echo "$id"
      return 0
    fi
    if [[ -n $pid ]] && ! vd_alive "$pid"; then
      echo "the program ended while a window '$title' was awaited" >&2
      return 1
    fi
    ((SECONDS < vd_deadline)) || { echo "no window '$title' appeared" >&2; return 1; }
    sleep 0.1
  done
}

vd_keys() {
  local win=$1
  shift
  if [[ -n $vd_wm_pid ]]; then
    xdotool windowactivate --sync "$win"
  else
    xdotool windowfocus --sync "$win"
  fi
  xdotool key --delay 120 "$@"
}

vd_shot() {
  local file=$1 previous=$vd_work/.shot-previous.xwd current=$vd_work/.shot-current.xwd tries
  import -silent -window root "$previous"
  for tries in $(seq 1 30); do
    sleep 0.1
    import -silent -window root "$current"
    cmp -s "$previous" "$current" && break
    mv "$current" "$previous"
  done
  [[ -e $current ]] || current=$previous
  convert "$current" "$file"
  rm -f "$previous" "$current"
}
