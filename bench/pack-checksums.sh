#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The cost of the checksum manifest: `vpack create` of the demo product with
# and without --no-checksums, and `vpack extract` of the two packs, as whole
# processes, interleaved (with, without, with, without, ...), each run writing
# a new output. Prints the median wall and CPU (user + system) times of each
# and the ratio with/without (above 1: the checksums cost that much).
#
# usage: bench/pack-checksums.sh [VPACK] [RUNS] [MODE]   (defaults: build/tools/vpack, 5, good)
set -euo pipefail
cd "$(dirname "$0")/.."
vpack=$(realpath "${1:-build/tools/vpack}")
runs=${2:-5}
mode=${3:-good}
[[ -f $vpack && -x $vpack ]] || { echo "no vpack at $vpack (build first)" >&2; exit 2; }

work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
scripts/demo-product.sh "$(dirname "$(dirname "$vpack")")" "$work/product" >/dev/null
printf 'demo product: %d files, %d bytes; mode %s; %d interleaved runs each\n' \
  "$(find "$work/product" -type f | wc -l)" "$(du -sb "$work/product" | cut -f1)" "$mode" "$runs"

# run NAME CMD...: appends "wall cpu" of one run of CMD to $work/NAME.
run() {
  local name=$1 TIMEFORMAT='%R %U %S'
  shift
  { time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ print $1, $2 + $3 }' >>"$work/$name"
}
median() { sort -n -k"$2" "$work/$1" | awk -v k="$2" '{ v[NR] = $k } END { print v[int((NR + 1) / 2)] }'; }
report() {
  local w1 w2 c1 c2
  w1=$(median "$1" 1) w2=$(median "$2" 1) c1=$(median "$1" 2) c2=$(median "$2" 2)
  awk -v n="$3" -v w1="$w1" -v w2="$w2" -v c1="$c1" -v c2="$c2" 'BEGIN {
    printf "%-8s with %.3fs wall %.3fs cpu, without %.3fs wall %.3fs cpu: ratio wall %.3f cpu %.3f\n",
      n, w1, c1, w2, c2, w1 / w2, c1 / c2 }'
}

for ((r = 0; r < runs; r++)); do
  rm -f "$work/with.pck" "$work/without.pck"
  run create-with "$vpack" create --mode "$mode" "$work/with.pck" "$work/product"
  run create-without "$vpack" create --mode "$mode" --no-checksums "$work/without.pck" "$work/product"
done
for ((r = 0; r < runs; r++)); do
  rm -rf "$work/out-with" "$work/out-without"
  run extract-with "$vpack" extract -C "$work/out-with" "$work/with.pck"
  run extract-without "$vpack" extract -C "$work/out-without" "$work/without.pck"
done
report create-with create-without create
report extract-with extract-without extract
