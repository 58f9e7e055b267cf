#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What signing costs: times `vpack create` of the demo product (as
# scripts/demo-medium.sh packs it: Good mode, default threads) with and
# without --sign, and `vpack extract` of the pack with and without --verify,
# as whole processes. Measured the way bench/lib.sh measures: interleaved
# rounds, a new output each run, every pack extracted (untimed) and every
# extracted folder compared with the product, medians; the extra time of
# the signed runs in percent (the target: at most 5 %).
#
# usage: bench/pack-sign.sh [BUILD_DIR] [RUNS]   (defaults: build, 7)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
build=$(realpath "${1:-build}")
runs=${2:-7}
vpack=$(bench_vpack "$build/tools/vpack")
[[ -x $build/product/Vantrel.exe ]] || { echo "no product/Vantrel.exe in $build (build first)" >&2; exit 2; }
bench_init
product=$work/product
scripts/demo-product.sh "$build" "$product" "${VANTREL_BENCH_MODULES:-26}" >/dev/null
"$vpack" keygen "$work/key" "$work/key.pub" >/dev/null
"$vpack" create -q "$work/plain.pck" "$product" </dev/null
"$vpack" create -q --sign "$work/key" "$work/signed.pck" "$product" </dev/null
printf 'product: %d files, %d bytes; %d interleaved rounds, medians; %d CPUs, load at start %s\n' \
  "$(find "$product" -type f | wc -l)" "$(du -sb "$product" | cut -f1)" "$runs" "$(nproc)" "$(bench_load)"

# create_with TREE VPACK [OPTION...] OUT: packs TREE's contents into OUT.
create_with() { local tree=$1 v=$2 out=${*: -1}; "$v" create -q "${@:3:$#-3}" "$out" "$tree" </dev/null; }
# extract_with TREE VPACK PACK [OPTION...] OUT: extracts PACK into OUT.
extract_with() { local v=$2 pack=$3 out=${*: -1}; "$v" extract -q "${@:4:$#-4}" -C "$out" "$pack"; }
packed_ok() { bench_vcr_ok "$1" "$2" "${@: -1}"; }

bench_add create file create_with packed_ok "$product" "$vpack"
bench_add create-sign file create_with packed_ok "$product" "$vpack" --sign "$work/key"
bench_add extract dir extract_with bench_tree_ok "$product" "$vpack" "$work/plain.pck"
bench_add extract-verify dir extract_with bench_tree_ok "$product" "$vpack" "$work/signed.pck" --verify "$work/key.pub"
bench_rounds "$runs"

ms() { awk -v s="$(bench_median "$1" "${2:-wall}")" 'BEGIN { printf "%.0f", s * 1000 }'; }
printf '%-16s %8s %8s\n' command 'wall ms' 'cpu ms'
for name in create create-sign extract extract-verify; do
  printf '%-16s %8s %8s\n' "$name" "$(ms "$name")" "$(ms "$name" cpu)"
done
awk -v c="$(bench_median create)" -v cs="$(bench_median create-sign)" \
  -v x="$(bench_median extract)" -v xv="$(bench_median extract-verify)" 'BEGIN {
  printf "create --sign: %+.1f %% of create (target <= 5 %%)\n", (cs / c - 1) * 100
  printf "extract --verify: %+.1f %% of extract (target <= 5 %%)\n", (xv / x - 1) * 100 }'
printf 'load at end %s\n' "$(bench_load)"
