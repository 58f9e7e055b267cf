#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installer's workload: times `vpack extract` of the demo medium's pack
# (scripts/demo-product.sh and demo-medium.sh: about 44 MB, Good mode) with
# the default threads and with --threads 1, against `tar -xzf` of a tar.gz of
# the same product, and against a Fast pack of it. To tell the decoder's part
# from the pack's, it also times restoring the same compressed entries one by
# one with `vpack decompress` (taken out of the pack with --plain), one process
# per entry, all in one folder. Whole processes, interleaved rounds (each
# round runs every command once, into a new folder), medians of the rounds.
#
# usage: bench/pack-medium.sh [BUILD_DIR] [RUNS]   (defaults: build, 5)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
runs=${2:-5}
vpack=$build/tools/vpack
[[ -x $vpack && -x $build/installer/setup ]] || { echo "no vpack or setup in $build (build first)" >&2; exit 2; }

work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
scripts/demo-product.sh "$build" "$work/product" >/dev/null
scripts/demo-medium.sh "$build" "$work/product" "$work/medium" >/dev/null
"$vpack" create -q --mode fast "$work/fast.pck" "$work/product"/* </dev/null
tar -czf "$work/product.tgz" -C "$work/product" .
# The same compressed entries as files: a pack without a manifest gives its
# stored bytes out as they are.
mkdir "$work/stored"
"$vpack" create -q --mode good --no-checksums "$work/bare.pck" "$work/product"/* </dev/null
"$vpack" extract -q --plain -C "$work/stored" "$work/bare.pck"

# Restores every compressed entry of $work/stored into $1, one process each.
decompress_all() {
  local f
  for f in "$work/stored"/*; do "$vpack" decompress -q "$f" "$1/${f##*/}" || return 1; done
}

# run NAME CMD...: appends the wall time in ms of one run of CMD (with OUT set
# to a new empty folder) to $work/NAME.times.
run() {
  local name=$1 start end
  shift
  chmod -R u+w "$work/out" 2>/dev/null || true
  rm -rf "$work/out" && mkdir "$work/out"
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || { echo "$name failed" >&2; exit 1; }
  end=$(date +%s%N)
  echo $(((end - start) / 1000000)) >>"$work/$name.times"
}
median() { sort -n "$work/$1.times" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf 'product: %d files, %d bytes; Good pack %d bytes, Fast pack %d bytes, tar.gz %d bytes\n' \
  "$(find "$work/product" -type f | wc -l)" "$(du -sb "$work/product" | cut -f1)" \
  "$(stat -c %s "$work/medium/Vantrel.pck")" "$(stat -c %s "$work/fast.pck")" "$(stat -c %s "$work/product.tgz")"
printf '%d interleaved rounds, medians; %d CPUs, load %s\n' "$runs" "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
for ((r = 0; r < runs; r++)); do
  run good "$vpack" extract -q -C "$work/out" "$work/medium/Vantrel.pck"
  run good-1 "$vpack" extract -q --threads 1 -C "$work/out" "$work/medium/Vantrel.pck"
  run decompress bash -c "$(declare -f decompress_all); work='$work' vpack='$vpack' decompress_all '$work/out'"
  run fast "$vpack" extract -q -C "$work/out" "$work/fast.pck"
  run tar tar -xzf "$work/product.tgz" -C "$work/out"
done

g=$(median good) g1=$(median good-1) d=$(median decompress) f=$(median fast) t=$(median tar)
printf '%-40s %8s\n' command ms \
  "extract Good, default threads" "$g" "extract Good, --threads 1" "$g1" \
  "decompress each entry (one process each)" "$d" "extract Fast, default threads" "$f" "tar -xzf" "$t"
awk -v g="$g" -v g1="$g1" -v d="$d" -v f="$f" -v t="$t" 'BEGIN {
  printf "extract Good, default threads: %.2fx the time of tar -xzf (target <= 2x)\n", g / t
  printf "extract Good, --threads 1: %.2fx the time of the entries decompressed one by one\n", g1 / d
  printf "extract Fast: %.2fx the time of tar -xzf\n", f / t }'
