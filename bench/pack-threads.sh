#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times `vpack create --mode good` and `vpack extract` with the default threads
# (one per CPU) and with --threads 1, and `tar -xzf` of the same files, as
# whole processes on 400 headers from /usr/include in sorted path order.
# Measured the way bench/lib.sh measures: interleaved rounds, a new output each
# run, every pack extracted (untimed) and every extracted folder compared with
# the headers, medians. Also checks that the packs written with the default
# threads and with --threads 1 hold the same bytes apart from the volume stamp.
#
# usage: bench/pack-threads.sh [VPACK] [RUNS]   (defaults: build/tools/vpack, 7)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
vpack=$(bench_vpack "${1:-build/tools/vpack}")
runs=${2:-7}
bench_need tar gzip
bench_init
src=$work/src
bench_headers "$src" 400
tar -czf "$work/src.tgz" -C "$src" .
bench_vcr "$src" "$vpack" good 0 "$work/default.pck"
bench_vcr "$src" "$vpack" good 1 "$work/one.pck"
printf 'folder: %d files, %d bytes; %d interleaved rounds, medians; %d CPUs, load at start %s\n' \
  "$(find "$src" -type f | wc -l)" "$(du -sb "$src" | cut -f1)" "$runs" "$(nproc)" "$(bench_load)"

bench_add create-default file bench_vcr bench_vcr_ok "$src" "$vpack" good 0
bench_add create-one file bench_vcr bench_vcr_ok "$src" "$vpack" good 1
bench_add extract-default dir bench_vx bench_tree_ok "$src" "$vpack" 0 "$work/default.pck"
bench_add extract-one dir bench_vx bench_tree_ok "$src" "$vpack" 1 "$work/default.pck"
bench_add tar-xzf dir bench_tx bench_tree_ok "$src" "$work/src.tgz"
bench_rounds "$runs"

# The stamp is 8 bytes at offset 8 of the volume header; everything else must match.
same=$({ cmp -l "$work/default.pck" "$work/one.pck" || true; } | awk '$1 < 9 || $1 > 16' | wc -l)
ms() { awk -v s="$(bench_median "$1" "${2:-wall}")" 'BEGIN { printf "%.0f", s * 1000 }'; }
printf '%-28s %8s %8s\n' command 'wall ms' 'cpu ms'
for name in create-default create-one extract-default extract-one tar-xzf; do
  printf '%-28s %8s %8s\n' "$name" "$(ms "$name")" "$(ms "$name" cpu)"
done
awk -v cd="$(bench_median create-default)" -v c1="$(bench_median create-one)" \
  -v xd="$(bench_median extract-default)" -v x1="$(bench_median extract-one)" -v xt="$(bench_median tar-xzf)" 'BEGIN {
  printf "create: default threads %.2fx faster than --threads 1 (target >= 1.6x)\n", c1 / cd
  printf "extract: default threads %.2fx faster than --threads 1\n", x1 / xd
  printf "extract, default threads: %.2fx the time of tar -xzf; --threads 1: %.2fx\n", xd / xt, x1 / xt }'
printf 'load at end %s\n' "$(bench_load)"
if ((same == 0)); then echo "packs: the same bytes apart from the stamp"; else echo "packs: DIFFER in $same bytes" >&2; exit 1; fi
