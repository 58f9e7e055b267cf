#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Unattended installations end to end, with no display: the real setup
# program installs a real pack with a private session bus and the real
# Program Manager service, into private folders, once as the superuser
# (settings and menu entries for every user) and once as an ordinary user
# (settings and menu entries of that user). Checked each time: the exit
# status, the files, the stored language, the menu entries and the log; then
# the uninstall removes all of them except a file changed since, which is
# kept and named. Also: a second installation over the first, an uninstall
# with nothing installed, a missing pack, usage errors, and SIGTERM during the
# unpack (a cancel: status 3, no temporary file left, no file half written).
# Usage: Unattended.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1
build=$2
source "$src/tests/installer/UnattendedSupport.sh"
unattended_begin "$src" "$build" unattended

# check_installed LANG STORE_DIR MENU_DATA MENU_CONFIG: the product's files,
# the value in STORE_DIR's settings file, the record beside it and the menu
# files below MENU_DATA and MENU_CONFIG.
check_installed() {
  local lang=$1 store=$2 data=$3 config=$4 file
  for file in "$work/product"/*; do
    cmp -s "$file" "$DEMO_TARGET/${file##*/}" || fail "${file##*/} not installed as packed"
  done
  [[ -x $DEMO_TARGET/Vantrel.exe ]] || fail "Vantrel.exe is not executable"
  grep -qx "KELTOR\\\\VANTREL\\\\LANG\\\\LANG=$lang" "$store/$store_name" 2>/dev/null \
    || fail "LANG=$lang not in $store/$store_name"
  [[ -f $store/$record_name ]] || fail "no installation record in $store"
  [[ $(ls "$data"/applications/vantrel-vantrel_201_2E1-*.desktop 2>/dev/null | wc -l) == 2 ]] \
    || fail "the two menu items are not in $data/applications"
  [[ -f $data/desktop-directories/vantrel-vantrel_201_2E1.directory ]] || fail "no menu folder in $data"
  [[ -f $config/menus/applications-merged/vantrel-vantrel_201_2E1.menu ]] || fail "no menu file in $config"
  grep -qF "Exec=\"$DEMO_TARGET/Vantrel.exe\"" "$data"/applications/*.desktop \
    || fail "the program's menu item does not run it"
}

# check_removed STORE_DIR MENU_DATA MENU_CONFIG KEPT...: nothing of the
# installation is left but the files named.
check_removed() {
  local store=$1 data=$2 config=$3
  shift 3
  local left
  left=$(cd "$DEMO_TARGET" && ls | tr '\n' ' ')
  [[ $left == "${*:+$* }" ]] || fail "left in the target folder: '$left', expected '$*'"
  ! grep -qs 'LANG=' "$store/$store_name" || fail "LANG still in $store/$store_name"
  [[ ! -e $store/$record_name ]] || fail "the installation record is still in $store"
  [[ -z $(find "$data" "$config" -name 'vantrel-*') ]] || fail "menu files left: $(find "$data" "$config" -name 'vantrel-*')"
}

echo "== as the superuser"
demo_env "$work/root" "$build"
demo_start_bus "$work/root"
log=$work/root.log
expect 0 "install" env PATH="$DEMO_PATH" "$setup" --unattended --dir "$DEMO_TARGET" --language spanish --log "$log"
check_installed 100 "$XDG_CONFIG_DIRS" "$XDG_DATA_DIRS" "$XDG_CONFIG_DIRS"
[[ ! -e $XDG_CONFIG_HOME/$store_name && -z $(find "$XDG_DATA_HOME" -name 'vantrel-*') ]] \
  || fail "the superuser's installation wrote into the user's own folders"
for line in "wrote $DEMO_TARGET/Vantrel.hlp (" "stored LANG=100 in $XDG_CONFIG_DIRS/$store_name" \
  "sent [CreateGroup(Vantrel 1.1)]: done" "sent [AddItem($DEMO_TARGET/Vantrel.exe,Vantrel 1.1," "outcome: completed"; do
  grep -qF "$line" "$log" || fail "the log has no line with '$line'"
done

expect 0 "second install" env PATH="$DEMO_PATH" "$setup" --unattended --dir "$DEMO_TARGET" --language portuguese
check_installed 200 "$XDG_CONFIG_DIRS" "$XDG_DATA_DIRS" "$XDG_CONFIG_DIRS"

echo "changed by the user" >>"$DEMO_TARGET/README.TXT"
expect 0 "uninstall" env PATH="$DEMO_PATH" "$setup" --uninstall --unattended --log "$log"
grep -qF "$DEMO_TARGET/README.TXT" "$work/err" || fail "the kept file is not named: $(cat "$work/err")"
check_removed "$XDG_CONFIG_DIRS" "$XDG_DATA_DIRS" "$XDG_CONFIG_DIRS" README.TXT
grep -qF "sent [DeleteGroup(Vantrel 1.1)]: done" "$log" || fail "the log has no DeleteGroup answer"
expect 1 "uninstall with nothing installed" env PATH="$DEMO_PATH" "$setup" --uninstall --unattended

mkdir "$work/no-pack"
cp "$setup" "$work/no-pack/setup"
expect 1 "missing pack" env PATH="$DEMO_PATH" "$work/no-pack/setup" --unattended --dir "$DEMO_TARGET"
grep -qF "Package file \"$work/no-pack/Vantrel.pck not found!" "$work/err" || fail "missing pack not reported"

for args in "--unattended --dir $work" "--unattended --language klingon" "--bogus" "--dir $DEMO_TARGET" \
  "--uninstall --unattended --dir $DEMO_TARGET" "--unattended --log"; do
  # shellcheck disable=SC2086
  expect 2 "usage error '$args'" env PATH="$DEMO_PATH" "$setup" $args
done
expect 0 "--help" "$setup" --help
grep -q -- '--unattended' "$work/out" || fail "--help does not describe --unattended"
expect 0 "--version" "$setup" --version

[[ $(ls "$DEMO_TARGET") == README.TXT ]] || fail "a refused run installed files"

# SIGTERM once the unpack has begun (a product large enough to take a while).
"$src/scripts/demo-product.sh" "$build" "$work/big-product" 8
"$src/scripts/demo-medium.sh" "$build" "$work/big-product" "$work/big-medium"
rm -f "$DEMO_TARGET"/*
env PATH="$DEMO_PATH" "$work/big-medium/setup" --unattended --dir "$DEMO_TARGET" 2>"$work/err" &
pid=$!
until [[ -n $(ls "$DEMO_TARGET") ]] || ! kill -0 "$pid" 2>/dev/null; do sleep 0.02; done
kill -TERM "$pid" 2>/dev/null || true
got=0
wait "$pid" || got=$?
[[ $got == 3 ]] || fail "SIGTERM during the unpack: exit status $got, expected 3: $(cat "$work/err")"
[[ -z $(find "$TMPDIR" "$DEMO_TARGET" -name 'PCK*' -o -name '.*' -type f) ]] || fail "temporary files left after SIGTERM"
for file in "$DEMO_TARGET"/*; do
  cmp -s "$file" "$work/big-product/${file##*/}" || fail "${file##*/} half written after SIGTERM"
done
rm -f "$DEMO_TARGET"/*
demo_stop_bus

echo "== as an ordinary user"
demo_env "$work/user" "$build"
chown -R "$user:$user" "$work/user"
# The machine-wide folders stay the superuser's.
chown -R 0:0 "$work/user/etc" "$work/user/usr"
start_user_bus "$work/user"
log=$work/user/setup.log
expect 0 "install as a user" as_user env PATH="$DEMO_PATH" "$setup" --unattended --dir "$DEMO_TARGET" --log "$log"
check_installed 0 "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
[[ ! -e $XDG_CONFIG_DIRS/$store_name && -z $(find "$XDG_DATA_DIRS" -name 'vantrel-*') ]] \
  || fail "the user's installation wrote into the machine's folders"
expect 0 "uninstall as a user" as_user env PATH="$DEMO_PATH" "$setup" --uninstall --unattended --log "$log"
check_removed "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"

unattended_end "unattended installations"
