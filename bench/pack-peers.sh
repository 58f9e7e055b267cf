#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times `vpack create` and `vpack extract` in each mode, with the default
# threads and with --threads 1 side by side (tar runs on one thread), against
# `tar -czf` and `tar -xzf` as whole processes on a product-like folder: 250
# headers from /usr/include, 40 programs from /usr/bin (each cut to 1 MB) and
# 10 empty files, in sorted path order. Measured the way bench/lib.sh
# measures: interleaved rounds, a new output each run, every pack and tar.gz
# extracted (untimed) and every extracted folder compared with the product,
# medians. Prints sizes, times and vpack's ratio to tar (above 1: vpack is
# slower).
#
# usage: bench/pack-peers.sh [VPACK] [RUNS]   (defaults: build/tools/vpack, 5)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
vpack=$(bench_vpack "${1:-build/tools/vpack}")
runs=${2:-5}
bench_need tar gzip
bench_init
src=$work/product
bench_headers "$work/headers" 250
mkdir -p "$src/include" "$src/bin"
mv "$work/headers/include"/* "$src/include/"
while IFS= read -r f; do head -c 1048576 "/usr/bin/$f" >"$src/bin/$f"; done \
  < <(cd /usr/bin && find . -maxdepth 1 -type f -printf '%P\n' | LC_ALL=C sort | awk 'NR <= 40')
for e in $(seq 0 9); do : >"$src/empty$e"; done

# tar's create: OUT is the new tar.gz; the check extracts it.
tar_create() { tar -czf "$1" -C "$src" .; }
tar_create_ok() { mkdir "$1.back" && tar -xzf "$1" -C "$1.back" && bench_same_tree "$src" "$1.back"; }

modes=(fast good auto store)
tar -czf "$work/p.tgz" -C "$src" .
bench_add tar-czf file tar_create tar_create_ok
bench_add tar-xzf dir bench_tx bench_tree_ok "$src" "$work/p.tgz"
for mode in "${modes[@]}"; do
  "$vpack" create -q --mode "$mode" "$work/$mode.pck" "$src" </dev/null
  bench_add "create-$mode" file bench_vcr bench_vcr_ok "$src" "$vpack" "$mode" 0
  bench_add "create-$mode-1" file bench_vcr bench_vcr_ok "$src" "$vpack" "$mode" 1
  bench_add "extract-$mode" dir bench_vx bench_tree_ok "$src" "$vpack" 0 "$work/$mode.pck"
  bench_add "extract-$mode-1" dir bench_vx bench_tree_ok "$src" "$vpack" 1 "$work/$mode.pck"
done
printf 'product: %d files, %d bytes; %d interleaved rounds, medians; %d CPUs, load at start %s\n\n' \
  "$(find "$src" -type f | wc -l)" "$(du -sb "$src" | cut -f1)" "$runs" "$(nproc)" "$(bench_load)"
bench_rounds "$runs"

# line LABEL SIZE NAME [NAME_1]: wall and cpu of NAME (and of NAME_1, the
# one-thread run), with their ratios to REF, tar's time.
line() {
  local label=$1 size=$2 ref=$3 name
  shift 3
  printf '%-20s %10s' "$label" "$size"
  for name in "$@"; do
    printf ' %7.3f %7.3f %6s' "$(bench_median "$name")" "$(bench_median "$name" cpu)" \
      "$(bench_ratio "$(bench_median "$name")" "$(bench_median "$ref")")"
  done
  printf '\n'
}
printf '%-20s %10s %-22s %-22s\n' '' '' ' default threads' ' --threads 1'
printf '%-20s %10s %7s %7s %6s %7s %7s %6s\n' command size wall_s cpu_s 'x tar' wall_s cpu_s 'x tar'
line 'tar -czf' "${bench_size[tar-czf]}" tar-czf tar-czf
line 'tar -xzf' - tar-xzf tar-xzf
for mode in "${modes[@]}"; do
  line "vpack create $mode" "${bench_size[create-$mode]}" tar-czf "create-$mode" "create-$mode-1"
  line "vpack extract $mode" - tar-xzf "extract-$mode" "extract-$mode-1"
done
printf 'load at end %s\n' "$(bench_load)"
