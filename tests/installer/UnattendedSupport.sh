# SPDX-License-Identifier: MIT
# Sourced by the unattended tests of the setup program (Unattended.sh,
# UnattendedFailures.sh). unattended_begin SOURCE_DIR BUILD_DIR NAME makes a
# work folder (kept only when a check failed) holding the demo product
# ($work/product) and an installation medium ($setup is its setup program),
# and sources scripts/demo-env.sh. Then:
#   fail TEXT                  counts and reports a failed check
#   expect STATUS WHAT CMD...  runs CMD (output in $work/out, $work/err) and
#                              checks its exit status
#   as_user CMD...             runs CMD as the ordinary user $user
#   start_user_bus FOLDER      a private session bus of $user, exported
#   mount_tmpfs FOLDER OPTS    a small tmpfs, unmounted at the end
#   unattended_end             reports and sets the exit status
set -euo pipefail

user=65534
store_name=registry/HKEY_LOCAL_MACHINE.ini
record_name=registry/Vantrel-installation.ini
failures=0
user_bus_pid=
mounted=()

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

expect() {
  local want=$1 what=$2 got=0
  shift 2
  "$@" >"$work/out" 2>"$work/err" </dev/null || got=$?
  [[ $got == "$want" ]] || fail "$what: exit status $got, expected $want: $(cat "$work/err")"
}

as_user() { setpriv --reuid="$user" --regid="$user" --clear-groups "$@"; }

unattended_cleanup() {
  demo_stop_bus
  if [[ -n $user_bus_pid ]]; then
    kill "$user_bus_pid" 2>/dev/null || true
    wait "$user_bus_pid" 2>/dev/null || true
  fi
  local folder
  for folder in "${mounted[@]}"; do umount "$folder" 2>/dev/null || true; done
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}

unattended_begin() {
  local src=$1 build=$2 name=$3
  work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-$name.XXXXXX")
  chmod 0755 "$work"  # the ordinary user reads the medium from here
  trap unattended_cleanup EXIT
  source "$src/scripts/demo-env.sh"
  "$src/scripts/demo-product.sh" "$build" "$work/product" 0
  "$src/scripts/demo-medium.sh" "$build" "$work/product" "$work/medium"
  setup=$work/medium/setup
}

start_user_bus() {
  local folder=$1
  rm -f "$folder/bus.address"
  # Started without the as_user function, so that $! is the bus itself
  # (setpriv execs it) and the cleanup's kill ends it.
  setpriv --reuid="$user" --regid="$user" --clear-groups \
    dbus-daemon --session --address="unix:path=$folder/run/bus" --nofork --nopidfile \
    --print-address=3 3>"$folder/bus.address" >/dev/null 2>&1 &
  user_bus_pid=$!
  for _ in $(seq 1 600); do [[ -s $folder/bus.address ]] && break; sleep 0.05; done
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$folder/bus.address")
  export DBUS_SESSION_BUS_ADDRESS
}

mount_tmpfs() {
  local folder=$1 options=$2
  mkdir -p "$folder"
  mount -t tmpfs -o "$options" tmpfs "$folder"
  mounted+=("$folder")
}

unattended_end() {
  local what=$1
  if ((failures)); then
    trap - EXIT
    demo_stop_bus
    [[ -n $user_bus_pid ]] && kill "$user_bus_pid" 2>/dev/null
    local folder
    for folder in "${mounted[@]}"; do umount "$folder" 2>/dev/null || true; done
    echo "work folder kept: $work" >&2
    exit 1
  fi
  echo "$what checked"
}
