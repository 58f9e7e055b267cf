#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# End to end: the real setup program on a virtual X display, driven with the
# keyboard, with a private session bus and the real Program Manager service,
# installs a real pack into a temporary folder. Afterwards the files equal the
# demo product with their dates and read-only bits, "LANG" holds the chosen
# code, the group and its two items exist as menu files, no "PCK" temporary
# file is left, the setup program has ended with status 0, and the product
# has started from its menu entry.
# Usage: EndToEnd.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1
build=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-e2e.XXXXXX")
cleanup() {
  demo_stop_bus
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The product without its program modules (about 5 MB): every kind of file
# the full demo has, packed and unpacked quickly also in sanitizer builds.
"$src/scripts/demo-product.sh" "$build" "$work/product" 0
"$src/scripts/demo-medium.sh" "$build" "$work/product" "$work/medium"
source "$src/scripts/demo-env.sh"
demo_env "$work/world" "$build"
demo_start_bus "$work/world"
trap cleanup EXIT

status=0
"$src/scripts/walkthrough.sh" "$work/medium" "$work/shots" || status=$?
[[ $status -eq 0 ]] || fail "setup program exit status $status"

for file in "$work/product"/*; do
  name=${file##*/}
  copy=$DEMO_TARGET/$name
  if [[ ! -f $copy ]]; then fail "$name not installed"; continue; fi
  cmp -s "$file" "$copy" || fail "$name differs from the product"
  [[ $(stat -c %Y "$file") == $(stat -c %Y "$copy") ]] || fail "$name has another date"
  want_ro=$([[ $(stat -c %A "$file") == *w* ]] && echo no || echo yes)
  got_ro=$([[ $(stat -c %A "$copy") == *w* ]] && echo no || echo yes)
  [[ $want_ro == "$got_ro" ]] || fail "$name read-only is $got_ro, expected $want_ro"
  [[ $(stat -c %a "$file") == $(stat -c %a "$copy") ]] || fail "$name has permissions $(stat -c %a "$copy")"
done
[[ $(ls "$DEMO_TARGET" | wc -l) -eq $(ls "$work/product" | wc -l) ]] || fail "extra files installed"

lang=$(demo_lang_value)
[[ $lang == 100 ]] || fail "LANG is '$lang', expected 100 (Spanish)"

if demo_wait_menu; then
  data=$(demo_menu_data)
  grep -qx 'Name=Vantrel 1.1' "$data"/applications/*.desktop || fail "no menu item 'Vantrel 1.1'"
  grep -qx 'Name=Vantrel Help' "$data"/applications/*.desktop || fail "no menu item 'Vantrel Help'"
  for file in Vantrel.exe Vantrel.hlp; do
    grep -qF "$DEMO_TARGET/$file" "$data"/applications/*.desktop || fail "no menu item runs $file"
  done
  grep -q 'Vantrel 1.1' "$(demo_menu_config)"/menus/applications-merged/*.menu 2>/dev/null \
    || grep -rq 'Vantrel 1.1' "$data"/desktop-directories 2>/dev/null || fail "no menu group 'Vantrel 1.1'"
else
  fail "the group's two menu items did not appear"
fi

leftovers=$(find "$TMPDIR" -maxdepth 1 -name 'PCK*' | wc -l)
[[ $leftovers -eq 0 ]] || fail "$leftovers PCK temporary file(s) left in $TMPDIR"

if ((failures)); then
  echo "screenshots kept in $work/shots; bus $DBUS_SESSION_BUS_ADDRESS" >&2
  trap - EXIT
  demo_stop_bus
  exit 1
fi
echo "end-to-end installation checked"
