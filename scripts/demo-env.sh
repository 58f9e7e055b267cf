# SPDX-License-Identifier: MIT
# Sourced by ./run, scripts/walkthrough.sh and the end-to-end test: the demo's
# own world inside one work folder, so that a demonstration changes nothing
# outside it. demo_env WORK BUILD_DIR sets DEMO_PATH, the PATH that the setup
# program is started with (the demo's folders only: the target folder offered
# for the product, a second folder, and the Program Manager service), and
# exports:
#   XDG_CONFIG_DIRS  machine-wide settings store (registry/HKEY_LOCAL_MACHINE.ini)
#                    and the superuser's menus
#   XDG_DATA_DIRS    the superuser's menu entries
#   XDG_DATA_HOME, XDG_CONFIG_HOME   an ordinary user's menu entries and settings
#   XDG_CACHE_HOME, XDG_RUNTIME_DIR, HOME   caches and run-time files
#   TMPDIR           temporary files of the unpack
# It also sets DEMO_TARGET, the folder the walkthrough installs into.

demo_env() {
  local work=$1 build=$2
  mkdir -p "$work"/{vantrel,system/bin,services,etc/xdg,usr/share,home/.local/share,home/.config,home/.cache,run,tmp}
  chmod 0700 "$work/run"
  ln -sf "$(cd "$build" && pwd)/progman/progman" "$work/services/progman"
  export DEMO_TARGET=$work/vantrel
  export DEMO_PATH="$work/services:$work/system/bin:$DEMO_TARGET"
  export XDG_CONFIG_DIRS=$work/etc/xdg
  export XDG_DATA_DIRS=$work/usr/share
  export XDG_DATA_HOME=$work/home/.local/share
  export XDG_CONFIG_HOME=$work/home/.config
  export XDG_CACHE_HOME=$work/home/.cache
  export XDG_RUNTIME_DIR=$work/run
  export HOME=$work/home
  export TMPDIR=$work/tmp
}

# The place of DEMO_TARGET in the options dialog's sorted list of the
# folders of DEMO_PATH, counted from 1.
demo_target_row() {
  local IFS=:
  printf '%s\n' $DEMO_PATH | LC_ALL=C sort | grep -nxF "$DEMO_TARGET" | cut -d: -f1 | head -n1
}

# Starts a private session bus; sets DEMO_BUS_PID and exports its address.
demo_start_bus() {
  local work=$1
  rm -f "$work/bus.address"
  dbus-daemon --session --address="unix:path=$work/run/bus" --nofork --nopidfile --print-address=3 3>"$work/bus.address" >/dev/null 2>&1 &
  DEMO_BUS_PID=$!
  # Generous: a loaded machine may take long to start it.
  local deadline=$((SECONDS + 120))
  until [[ -s $work/bus.address ]] || ((SECONDS >= deadline)); do sleep 0.05; done
  if [[ ! -s $work/bus.address ]]; then
    echo "demo: the private session bus did not start" >&2
    return 1
  fi
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus.address")
  export DBUS_SESSION_BUS_ADDRESS
}

demo_stop_bus() {
  if [[ -n ${DEMO_BUS_PID:-} ]]; then
    kill "$DEMO_BUS_PID" 2>/dev/null || true
    wait "$DEMO_BUS_PID" 2>/dev/null || true
    DEMO_BUS_PID=
  fi
}

# The value the product reads: the user's settings file first, then the
# machine's, as the settings store reads them.
demo_lang_value() {
  local store
  for store in "$XDG_CONFIG_HOME" "$XDG_CONFIG_DIRS"; do
    store=$store/registry/HKEY_LOCAL_MACHINE.ini
    [[ -f $store ]] || continue
    grep -q '^KELTOR\\VANTREL\\LANG\\LANG=' "$store" || continue
    sed -n 's/^KELTOR\\VANTREL\\LANG\\LANG=//p' "$store"
    return 0
  done
}

# Where the Program Manager makes the menu entries (and the menu folders) for
# the user running this: every user's folders for the superuser, the user's
# own otherwise.
demo_menu_data() { if (($(id -u) == 0)); then echo "$XDG_DATA_DIRS"; else echo "$XDG_DATA_HOME"; fi; }
demo_menu_config() { if (($(id -u) == 0)); then echo "$XDG_CONFIG_DIRS"; else echo "$XDG_CONFIG_HOME"; fi; }

# Waits up to two minutes for the menu entries of the group (the Program
# Manager carries its commands out after the setup program has sent them;
# generous, as a loaded machine may take long).
demo_wait_menu() {
  local deadline=$((SECONDS + 120))
  until [[ $(grep -l '^Name=Vantrel' "$(demo_menu_data)"/applications/*.desktop 2>/dev/null | wc -l) -ge 2 ]]; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}
