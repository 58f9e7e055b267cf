#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every speed target of vpack in one run: each measure, its ratio against its
# peer, the target, met or missed, with the load average at start and end.
# Optionally a second (old) vpack is measured in the same run, its commands
# interleaved with the new one's, so old and new sit side by side.
# Measured the way bench/lib.sh measures: whole processes, interleaved rounds,
# a new output each run, every output checked to restore its input, medians
# of wall times. The inputs: the first 32 MiB of a tar of /usr/include in
# sorted path order; a folder of its first 400 header files; the demo product
# (scripts/demo-product.sh, with the Vantrel.exe of the build that holds
# VPACK; without it that row is left out), packed in Good mode by each vpack
# and as a tar.gz for tar.
#
# usage: bench/speed-table.sh [VPACK] [RUNS] [OLD_VPACK]   (defaults: build/tools/vpack, 7)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
declare -A vp
vp[new]=$(bench_vpack "${1:-build/tools/vpack}")
runs=${2:-7}
sides=(new)
if [[ -n ${3:-} ]]; then vp[old]=$(bench_vpack "$3") && sides+=(old); fi
bench_need lz4 lzop gzip tar
build=$(dirname "$(dirname "${vp[new]}")")
bench_init
load_start=$(bench_load)

in=$work/corpus.tar
bench_corpus "$in"
bench_headers "$work/headers" "${VANTREL_BENCH_HEADERS:-400}"
tar -czf "$work/headers.tgz" -C "$work/headers" .
medium=no
if [[ -x $build/product/Vantrel.exe ]]; then
  scripts/demo-product.sh "$build" "$work/product" "${VANTREL_BENCH_MODULES:-26}" >/dev/null
  tar -czf "$work/product.tgz" -C "$work/product" .
  medium=yes
fi
lz4 -1 -c "$in" >"$work/c.lz4"
gzip -9 -c "$in" >"$work/c.gz"

# Standard streams: compress from a pipe and from a regular file on standard
# input, decompress from a pipe; all write to standard output.
pipe_c() { cat "$in" | "$1" compress -q --mode fast - -c >"$2"; }
stdin_c() { "$1" compress -q --mode fast - -c <"$in" >"$2"; }
pipe_d() { cat "$2" | "$1" decompress -q - -c >"$3"; }

# The commands of one round; each side's inputs are made by that side's vpack.
for s in "${sides[@]}"; do
  v=${vp[$s]}
  "$v" compress -q --mode fast "$in" "$work/$s.wrzl"
  "$v" compress -q --mode good "$in" "$work/$s.hzl"
  "$v" create -q --mode good "$work/$s.headers.pck" "$work/headers" </dev/null
  [[ $medium == yes ]] && "$v" create -q --mode good "$work/$s.product.pck" "$work/product" </dev/null
  bench_add "$s.fc" file bench_vc bench_vc_ok "$v" fast 0
  bench_add "$s.fc1" file bench_vc bench_vc_ok "$v" fast 1
  bench_add "$s.fd" file bench_vd bench_restores "$v" 0 "$work/$s.wrzl"
  bench_add "$s.fd1" file bench_vd bench_restores "$v" 1 "$work/$s.wrzl"
  bench_add "$s.gc" file bench_vc bench_vc_ok "$v" good 0
  bench_add "$s.gc1" file bench_vc bench_vc_ok "$v" good 1
  bench_add "$s.gd" file bench_vd bench_restores "$v" 0 "$work/$s.hzl"
  bench_add "$s.gd1" file bench_vd bench_restores "$v" 1 "$work/$s.hzl"
  bench_add "$s.hx" dir bench_vx bench_tree_ok "$work/headers" "$v" 0 "$work/$s.headers.pck"
  bench_add "$s.hx1" dir bench_vx bench_tree_ok "$work/headers" "$v" 1 "$work/$s.headers.pck"
  if [[ $medium == yes ]]; then
    bench_add "$s.px" dir bench_vx bench_tree_ok "$work/product" "$v" 0 "$work/$s.product.pck"
    bench_add "$s.px1" dir bench_vx bench_tree_ok "$work/product" "$v" 1 "$work/$s.product.pck"
  fi
  bench_add "$s.fcpipe" file pipe_c bench_vc_ok "$v"
  bench_add "$s.fcstdin" file stdin_c bench_vc_ok "$v"
  bench_add "$s.fdpipe" file pipe_d bench_restores "$v" "$work/$s.wrzl"
done
bench_add lzop file bench_pc bench_pc_ok lzop -1
bench_add lz4d file bench_pd bench_restores lz4 "$work/c.lz4"
bench_add gzip9 file bench_pc bench_pc_ok gzip -9
bench_add gzipd file bench_pd bench_restores gzip "$work/c.gz"
bench_add tarh dir bench_tx bench_tree_ok "$work/headers" "$work/headers.tgz"
[[ $medium == yes ]] && bench_add tarp dir bench_tx bench_tree_ok "$work/product" "$work/product.tgz"
bench_rounds "$runs"

# row MEASURE A B OP TARGET: the ratio of the median wall times A / B against
# TARGET, for each side; "@" in A or B stands for the side.
row() {
  local measure=$1 a=$2 b=$3 op=$4 target=$5 s an bn
  printf '%-58s %8s' "$measure" "$op ${target}x"
  for s in "${sides[@]}"; do
    an=${a//@/$s} bn=${b//@/$s}
    if [[ -z ${bench_walls[$an]:-} || -z ${bench_walls[$bn]:-} ]]; then
      printf ' %8s %-7s' - 'not run'
      continue
    fi
    printf ' %8s %-7s' "$(bench_ratio "$(bench_median "$an")" "$(bench_median "$bn")")" \
      "$(bench_verdict "$(bench_median "$an")" "$(bench_median "$bn")" "$op" "$target")"
  done
  printf '\n'
}

printf 'vpack (new): %s\n' "${vp[new]}"
[[ -n ${vp[old]:-} ]] && printf 'vpack (old): %s\n' "${vp[old]}"
printf 'corpus %d bytes; %d headers, %d bytes; demo product: %s\n' "$(stat -c %s "$in")" \
  "$(find "$work/headers" -type f | wc -l)" "$(du -sb "$work/headers" | cut -f1)" \
  "$([[ $medium == yes ]] && echo "$(du -sb "$work/product" | cut -f1) bytes" || echo "not made (no $build/product/Vantrel.exe)")"
printf '%d CPUs; %d interleaved rounds, medians of wall time, whole processes, a new output each run, every output checked\n' \
  "$(nproc)" "$runs"
printf 'load average at start: %s\n\n' "$load_start"
printf '%-58s %8s' 'measure (throughput ratio: peer time / vpack time)' target
for s in "${sides[@]}"; do printf ' %8s %-7s' "$s" ''; done
printf '\n'
row 'Fast compress, default threads, vs lzop -1' lzop @.fc '>=' 1.5
row 'Fast compress, -T 1, vs lzop -1' lzop @.fc1 '>=' 1.0
row 'Fast decompress, default threads, vs lz4 -d' lz4d @.fd '>=' 1.5
row 'Good compress, default threads, vs gzip -9' gzip9 @.gc '>=' 1.2
row 'Good compress, -T 1, vs gzip -9' gzip9 @.gc1 '>=' 0.75
row 'Good decompress, default threads, vs gzip -d' gzipd @.gd '>=' 1.0
printf '%-58s\n' 'measure (time ratio: vpack time / reference time)'
row 'Fast decompress, default threads, vs -T 1' @.fd @.fd1 '<=' 1.0
row "Good extract of $(find "$work/headers" -type f | wc -l) headers vs tar -xzf" @.hx tarh '<=' 0.7
row 'Good extract of the demo product vs tar -xzf' @.px tarp '<=' 1.0
row 'compress --mode fast - -c, standard input a file, vs named' @.fcstdin @.fc '<=' 1.1
row 'compress --mode fast - -c from a pipe, vs named files' @.fcpipe @.fc '<=' 1.3
row 'decompress - -c from a pipe, vs named files' @.fdpipe @.fd '<=' 1.1

printf '\nmedians in seconds, wall (cpu):\n'
for name in "${bench_names[@]}"; do
  printf '  %-14s %8s (%s)\n' "$name" "$(bench_median "$name")" "$(bench_median "$name" cpu)"
done
printf 'load average at end: %s\n' "$(bench_load)"
