#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The cost of the checksum manifest: `vpack create` of the demo product with
# and without --no-checksums, and `vpack extract` of the two packs, as whole
# processes, with and without side by side. Measured the way bench/lib.sh
# measures: interleaved rounds (with, without, with, without, ...), a new
# output each run, every pack extracted (untimed) and every extracted folder
# compared with the product, medians. Prints the median wall and CPU (user +
# system) times of each and the ratio with/without (above 1: the checksums
# cost that much).
#
# usage: bench/pack-checksums.sh [VPACK] [RUNS] [MODE]   (defaults: build/tools/vpack, 5, good)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
vpack=$(bench_vpack "${1:-build/tools/vpack}")
runs=${2:-5}
mode=${3:-good}
bench_init
product=$work/product
scripts/demo-product.sh "$(dirname "$(dirname "$vpack")")" "$product" "${VANTREL_BENCH_MODULES:-26}" >/dev/null
printf 'demo product: %d files, %d bytes; mode %s; %d interleaved rounds, medians; load at start %s\n' \
  "$(find "$product" -type f | wc -l)" "$(du -sb "$product" | cut -f1)" "$mode" "$runs" "$(bench_load)"

# create_nc TREE VPACK MODE OUT: the pack of TREE without the manifest.
create_nc() { "$2" create -q --mode "$3" --no-checksums "$4" "$1" </dev/null; }
"$vpack" create -q --mode "$mode" "$work/with.pck" "$product" </dev/null
"$vpack" create -q --mode "$mode" --no-checksums "$work/without.pck" "$product" </dev/null
bench_add create-with file bench_vcr bench_vcr_ok "$product" "$vpack" "$mode" 0
bench_add create-without file create_nc bench_vcr_ok "$product" "$vpack" "$mode"
bench_add extract-with dir bench_vx bench_tree_ok "$product" "$vpack" 0 "$work/with.pck"
bench_add extract-without dir bench_vx bench_tree_ok "$product" "$vpack" 0 "$work/without.pck"
bench_rounds "$runs"

report() {
  awk -v n="$3" -v w1="$(bench_median "$1")" -v w2="$(bench_median "$2")" \
    -v c1="$(bench_median "$1" cpu)" -v c2="$(bench_median "$2" cpu)" 'BEGIN {
    printf "%-8s with %.3fs wall %.3fs cpu, without %.3fs wall %.3fs cpu: ratio wall %.3f cpu %.3f\n",
      n, w1, c1, w2, c2, w1 / w2, c1 / c2 }'
}
report create-with create-without create
report extract-with extract-without extract
printf 'load at end %s\n' "$(bench_load)"
