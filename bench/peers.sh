#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times `vpack compress --mode fast` and `vpack decompress` as whole processes
# against lzop -1, lz4 -1 and gzip -1 (and their -d), then Good mode against
# gzip -9, bzip2 -9 and xz -1, on one text corpus: the first 32 MiB of a tar of
# /usr/include in sorted path order. vpack runs with its default threads (one
# per CPU) and with --threads 1, side by side, as the peers run on one thread.
# Measured the way bench/lib.sh measures: interleaved rounds, a new output each
# run, every output checked to restore the corpus, medians. Prints throughput
# in MB/s, compressed sizes and vpack's ratios to the peers;
# bench/speed-table.sh prints the targets, all in one run.
#
# usage: bench/peers.sh [VPACK] [RUNS] [fast]   (defaults: build/tools/vpack, 7;
#        "fast" stops after the Fast-mode comparison)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
vpack=$(bench_vpack "${1:-build/tools/vpack}")
runs=${2:-7}
bench_need lz4 lzop gzip
[[ ${3:-} == fast ]] || bench_need bzip2 xz
bench_init
in=$work/corpus.tar
bench_corpus "$in"
size=$(stat -c %s "$in")

# table MODE TOOL:LEVEL...: for vpack in MODE and each peer, a row of size,
# compress and decompress throughput (wall, cpu), vpack's default and
# one-thread columns side by side; then vpack's ratios to each peer.
mb() { bench_mbps "$size" "$(bench_median "$1" "${2:-wall}")"; }
table() {
  local mode=$1 tool level
  shift
  printf '\n%s mode (%s interleaved rounds, medians; load at end %s)\n' "$mode" "$runs" "$(bench_load)"
  printf '%-16s %10s %6s   %-25s %-25s\n' '' '' '' 'compress MB/s wall (cpu)' 'decompress MB/s wall (cpu)'
  printf '%-16s %10s %6s   %12s %12s %12s %12s\n' tool size 'size%' default '-T 1' default '-T 1'
  printf '%-16s %10s %5s%%   %12s %12s %12s %12s\n' "vpack $mode" "${bench_size[v${mode}c]}" \
    "$(awk -v a="${bench_size[v${mode}c]}" -v b="$size" 'BEGIN { printf "%.1f", 100 * a / b }')" \
    "$(mb "v${mode}c") ($(mb "v${mode}c" cpu))" "$(mb "v${mode}c1") ($(mb "v${mode}c1" cpu))" \
    "$(mb "v${mode}d") ($(mb "v${mode}d" cpu))" "$(mb "v${mode}d1") ($(mb "v${mode}d1" cpu))"
  for tool in "${@%%:*}"; do
    level=$(printf '%s\n' "$@" | sed -n "s/^$tool://p")
    printf '%-16s %10s %5s%%   %12s %12s %12s %12s\n' "$tool $level" "${bench_size[${tool}c]}" \
      "$(awk -v a="${bench_size[${tool}c]}" -v b="$size" 'BEGIN { printf "%.1f", 100 * a / b }')" \
      "$(mb "${tool}c") ($(mb "${tool}c" cpu))" '' "$(mb "${tool}d") ($(mb "${tool}d" cpu))" ''
  done
  printf '\nvpack %s relative to each peer (throughput, wall: >1 is faster; size: >1 is larger)\n' "$mode"
  printf '%-6s %12s %12s %12s %12s %8s\n' peer comp 'comp -T 1' decomp 'decomp -T 1' size
  for tool in "${@%%:*}"; do
    printf '%-6s %12s %12s %12s %12s %8s\n' "$tool" \
      "$(ratio "${tool}c" "v${mode}c")" "$(ratio "${tool}c" "v${mode}c1")" \
      "$(ratio "${tool}d" "v${mode}d")" "$(ratio "${tool}d" "v${mode}d1")" \
      "$(bench_ratio "${bench_size[v${mode}c]}" "${bench_size[${tool}c]}")"
  done
}
ratio() { bench_ratio "$(bench_median "$1")" "$(bench_median "$2")"; }

# measure MODE TOOL:LEVEL...: vpack in MODE and the peers, every command once
# per round; the decompressions read inputs made beforehand.
measure() {
  local mode=$1 spec tool level
  shift
  bench_reset
  "$vpack" compress -q --mode "$mode" "$in" "$work/c.v$mode"
  bench_add "v${mode}c" file bench_vc bench_vc_ok "$vpack" "$mode" 0
  bench_add "v${mode}c1" file bench_vc bench_vc_ok "$vpack" "$mode" 1
  for spec in "$@"; do bench_add "${spec%%:*}c" file bench_pc bench_pc_ok "${spec%%:*}" "${spec#*:}"; done
  bench_add "v${mode}d" file bench_vd bench_restores "$vpack" 0 "$work/c.v$mode"
  bench_add "v${mode}d1" file bench_vd bench_restores "$vpack" 1 "$work/c.v$mode"
  for spec in "$@"; do
    tool=${spec%%:*} level=${spec#*:}
    "$tool" "$level" -c "$in" >"$work/c.$tool"
    bench_add "${tool}d" file bench_pd bench_restores "$tool" "$work/c.$tool"
  done
  bench_rounds "$runs"
}

printf 'corpus: %s bytes (a tar of /usr/include), %s CPUs, load at start %s\n' "$size" "$(nproc)" "$(bench_load)"
measure fast lzop:-1 lz4:-1 gzip:-1
table fast lzop:-1 lz4:-1 gzip:-1
[[ ${3:-} == fast ]] && exit 0

measure good gzip:-9 bzip2:-9 xz:-1
table good gzip:-9 bzip2:-9 xz:-1
