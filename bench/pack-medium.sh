#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installer's workload: times `vpack extract` of the demo medium's pack
# (scripts/demo-product.sh and demo-medium.sh: about 44 MB, Good mode) with
# the default threads and with --threads 1, against `tar -xzf` of a tar.gz of
# the same product, and against a Fast pack of it. To tell the decoder's part
# from the pack's, it also times restoring the same compressed entries one by
# one with `vpack decompress` (taken out of the pack with --plain), one process
# per entry, all in one folder. Measured the way bench/lib.sh measures:
# interleaved rounds, a new folder each run, every extracted folder compared
# with the product, medians.
#
# usage: bench/pack-medium.sh [BUILD_DIR] [RUNS]   (defaults: build, 5)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
build=$(realpath "${1:-build}")
runs=${2:-5}
vpack=$(bench_vpack "$build/tools/vpack")
[[ -x $build/installer/setup && -x $build/product/Vantrel.exe ]] ||
  { echo "no setup or product/Vantrel.exe in $build (build first)" >&2; exit 2; }
bench_need tar gzip
bench_init
product=$work/product
scripts/demo-product.sh "$build" "$product" "${VANTREL_BENCH_MODULES:-26}" >/dev/null
scripts/demo-medium.sh "$build" "$product" "$work/medium" >/dev/null
"$vpack" create -q --mode fast "$work/fast.pck" "$product"/* </dev/null
tar -czf "$work/product.tgz" -C "$product" .
# The same compressed entries as files: a pack without a manifest gives its
# stored bytes out as they are.
mkdir "$work/stored"
"$vpack" create -q --mode good --no-checksums "$work/bare.pck" "$product"/* </dev/null
"$vpack" extract -q --plain -C "$work/stored" "$work/bare.pck"

# decompress_all TREE OUT: restores every compressed entry of $work/stored
# into the folder OUT, one process each.
decompress_all() {
  local f
  for f in "$work/stored"/*; do "$vpack" decompress -q "$f" "$2/${f##*/}" || return 1; done
}

printf 'product: %d files, %d bytes; Good pack %d bytes, Fast pack %d bytes, tar.gz %d bytes\n' \
  "$(find "$product" -type f | wc -l)" "$(du -sb "$product" | cut -f1)" \
  "$(stat -c %s "$work/medium/Vantrel.pck")" "$(stat -c %s "$work/fast.pck")" "$(stat -c %s "$work/product.tgz")"
printf '%d interleaved rounds, medians; %d CPUs, load at start %s\n' "$runs" "$(nproc)" "$(bench_load)"
bench_add good dir bench_vx bench_tree_ok "$product" "$vpack" 0 "$work/medium/Vantrel.pck"
bench_add good-1 dir bench_vx bench_tree_ok "$product" "$vpack" 1 "$work/medium/Vantrel.pck"
bench_add decompress dir decompress_all bench_tree_ok "$product"
bench_add fast dir bench_vx bench_tree_ok "$product" "$vpack" 0 "$work/fast.pck"
bench_add tar dir bench_tx bench_tree_ok "$product" "$work/product.tgz"
bench_rounds "$runs"

ms() { awk -v s="$(bench_median "$1")" 'BEGIN { printf "%.0f", s * 1000 }'; }
g=$(ms good) g1=$(ms good-1) d=$(ms decompress) f=$(ms fast) t=$(ms tar)
printf '%-40s %8s\n' command ms \
  "extract Good, default threads" "$g" "extract Good, --threads 1" "$g1" \
  "decompress each entry (one process each)" "$d" "extract Fast, default threads" "$f" "tar -xzf" "$t"
awk -v g="$g" -v g1="$g1" -v d="$d" -v f="$f" -v t="$t" 'BEGIN {
  printf "extract Good, default threads: %.2fx the time of tar -xzf\n", g / t
  printf "extract Good, --threads 1: %.2fx the time of the entries decompressed one by one\n", g1 / d
  printf "extract Fast: %.2fx the time of tar -xzf\n", f / t }'
printf 'load at end %s\n' "$(bench_load)"
