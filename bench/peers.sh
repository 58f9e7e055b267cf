#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times `vpack compress --mode fast` and `vpack decompress` as whole processes
# against lzop -1, lz4 -1 and gzip -1 (and their -d), then Good mode against
# gzip -9, bzip2 -9 and xz -1, on one text corpus: the first 32 MiB of a tar of
# /usr/include in sorted path order. Every tool reads and writes files in one
# temporary folder, writing a new output file on every run. The Fast commands
# run interleaved (each round runs every command once, so the machine's load
# falls on all alike) and the median of the rounds counts, wall time and CPU
# time (user + system) apart. vpack runs with its default threads (one per
# CPU) and with --threads 1. Prints throughput in MB/s, compressed sizes,
# vpack's ratios to the peers and the Fast targets.
#
# usage: bench/peers.sh [VPACK] [RUNS] [fast]   (defaults: build/tools/vpack, 7;
#        "fast" stops after the Fast-mode comparison)
set -euo pipefail
cd "$(dirname "$0")/.."
vpack=$(realpath "${1:-build/tools/vpack}")
runs=${2:-7}
[[ -f $vpack && -x $vpack ]] || { echo "no vpack at $vpack (build first)" >&2; exit 2; }
for tool in lz4 lzop gzip; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The corpus: the first 32 MiB of a tar of /usr/include, files in sorted path order.
(cd /usr && find include -type f -print | LC_ALL=C sort >"$work/list")
tar -cf - -C /usr -T "$work/list" 2>/dev/null | head -c $((32 << 20)) >"$work/corpus.tar" || true
in=$work/corpus.tar
size=$(stat -c %s "$in")

# One command line per name; "OUT" stands for a new output file of each run,
# and commands without it write their standard output there.
declare -A cmd
cmd[vc]="$vpack compress --mode fast $in OUT"
cmd[vc1]="$vpack compress --mode fast --threads 1 $in OUT"
cmd[vd]="$vpack decompress $work/c.vpack OUT"
cmd[vd1]="$vpack decompress --threads 1 $work/c.vpack OUT"
for tool in lz4 lzop gzip; do
  cmd[${tool}c]="$tool -1 -c $in"
  cmd[${tool}d]="$tool -d -c $work/c.$tool"
done

# The compressed inputs of the decompressions, each checked to restore the corpus.
$vpack compress --mode fast "$in" "$work/c.vpack"
for tool in lz4 lzop gzip; do "$tool" -1 -c "$in" >"$work/c.$tool"; done
for tool in vpack lz4 lzop gzip; do
  if [[ $tool == vpack ]]; then $vpack decompress "$work/c.vpack" "$work/check"; else "$tool" -d -c "$work/c.$tool" >"$work/check"; fi
  cmp -s "$in" "$work/check" || { echo "$tool did not restore the corpus" >&2; exit 1; }
done
rm -f "$work/check"

# run NAME ROUND: runs the command once; prints "wall cpu" in seconds.
run() {
  local out=$work/out.$1.$2 line=${cmd[$1]}
  local TIMEFORMAT='%R %U %S'
  if [[ $line == *OUT ]]; then
    { time ${line% OUT} "$out" >/dev/null; } 2>&1
  else
    { time $line >"$out"; } 2>&1
  fi | awk '{ print $1, $2 + $3 }'
  rm -f "$out"
}

names=(vc vc1 lzopc lz4c gzipc vd vd1 lz4d lzopd gzipd)
declare -A walls cpus
for ((r = 0; r < runs; r++)); do
  for name in "${names[@]}"; do
    read -r w c <<<"$(run "$name" "$r")"
    walls[$name]+="$w "
    cpus[$name]+="$c "
  done
done
median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
declare -A wall cpu
for name in "${names[@]}"; do
  wall[$name]=$(median "${walls[$name]}")
  cpu[$name]=$(median "${cpus[$name]}")
done

mbps() { awk -v b="$size" -v s="$1" 'BEGIN { printf "%.0f", (s > 0 ? b / s / 1e6 : 0) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", (b > 0 ? a / b : 0) }'; }
verdict() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { print (b > 0 && a / b >= t) ? "met" : "missed" }'; }
csize() { stat -c %s "$work/c.$1"; }

printf 'corpus: %s bytes (first 32 MiB of a tar of /usr/include), %s interleaved rounds, medians; %s CPUs, load %s\n\n' \
  "$size" "$runs" "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-20s %10s %6s   %-21s %-21s\n' '' '' '' 'compress MB/s' 'decompress MB/s'
printf '%-20s %10s %6s   %10s %10s %10s %10s\n' tool size 'size%' wall cpu wall cpu
row() {  # label size compress-name decompress-name
  printf '%-20s %10s %5s%%   %10s %10s %10s %10s\n' "$1" "$2" \
    "$(awk -v a="$2" -v b="$size" 'BEGIN { printf "%.1f", 100 * a / b }')" \
    "$(mbps "${wall[$3]}")" "$(mbps "${cpu[$3]}")" "$(mbps "${wall[$4]}")" "$(mbps "${cpu[$4]}")"
}
row "vpack fast" "$(csize vpack)" vc vd
row "vpack fast -T 1" "$(csize vpack)" vc1 vd1
for tool in lzop lz4 gzip; do row "$tool -1" "$(csize $tool)" "${tool}c" "${tool}d"; done

printf '\nvpack relative to each peer (throughput, wall: >1 is faster; size: >1 is larger)\n'
printf '%-6s %12s %12s %12s %12s %8s\n' peer 'comp' 'comp -T 1' 'decomp' 'decomp -T 1' size
for tool in lzop lz4 gzip; do
  printf '%-6s %12s %12s %12s %12s %8s\n' "$tool" \
    "$(ratio "${wall[${tool}c]}" "${wall[vc]}")" "$(ratio "${wall[${tool}c]}" "${wall[vc1]}")" \
    "$(ratio "${wall[${tool}d]}" "${wall[vd]}")" "$(ratio "${wall[${tool}d]}" "${wall[vd1]}")" \
    "$(ratio "$(csize vpack)" "$(csize $tool)")"
done
printf '\ntargets (wall, medians):\n'
printf '  compress,   default threads >= 1.1x lzop -1: %s (%s)\n' "$(verdict "${wall[lzopc]}" "${wall[vc]}" 1.1)" "$(ratio "${wall[lzopc]}" "${wall[vc]}")"
printf '  compress,   --threads 1     >= 0.8x lzop -1: %s (%s)\n' "$(verdict "${wall[lzopc]}" "${wall[vc1]}" 0.8)" "$(ratio "${wall[lzopc]}" "${wall[vc1]}")"
printf '  decompress, default threads >= 1.3x lz4 -d:  %s (%s)\n' "$(verdict "${wall[lz4d]}" "${wall[vd]}" 1.3)" "$(ratio "${wall[lz4d]}" "${wall[vd]}")"
printf '  decompress, --threads 1     >= 1.0x lz4 -d:  %s (%s)\n' "$(verdict "${wall[lz4d]}" "${wall[vd1]}" 1.0)" "$(ratio "${wall[lz4d]}" "${wall[vd1]}")"

[[ ${3:-} == fast ]] && exit 0

# The Good-mode comparison below measures each command on its own (best of
# $runs): measure OUT CMD... runs CMD with its standard output going to the
# file OUT; prints "best-wall best-cpu" in seconds.
measure() {
  local out=$1
  shift
  local TIMEFORMAT='%R %U %S'
  for ((i = 0; i < runs; i++)); do
    { time "$@" >"$out"; } 2>&1
  done | awk 'NR == 1 || $1 < w { w = $1 } NR == 1 || $2 + $3 < c { c = $2 + $3 } END { print w, c }'
}

# Good mode (LZH) against the strong peers gzip -9, bzip2 -9 and xz -1, on the
# same corpus and with the same measuring.
for tool in bzip2 xz; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 2; }
done
declare -A gcw gcc gdw gdc gsize
read -r 'gcw[vpack]' 'gcc[vpack]' <<<"$(measure /dev/null "$vpack" compress --mode good "$in" "$work/c.hzl")"
gsize[vpack]=$(stat -c %s "$work/c.hzl")
read -r 'gdw[vpack]' 'gdc[vpack]' <<<"$(measure /dev/null "$vpack" decompress "$work/c.hzl" "$work/d.hzl")"
cmp -s "$in" "$work/d.hzl" || { echo "vpack did not restore the corpus from Good mode" >&2; exit 1; }
strong=("gzip -9" "bzip2 -9" "xz -1")
for peer in "${strong[@]}"; do
  read -r tool level <<<"$peer"
  read -r "gcw[$tool]" "gcc[$tool]" <<<"$(measure "$work/g.$tool" "$tool" "$level" -c "$in")"
  gsize[$tool]=$(stat -c %s "$work/g.$tool")
  read -r "gdw[$tool]" "gdc[$tool]" <<<"$(measure "$work/gd.$tool" "$tool" -d -c "$work/g.$tool")"
  cmp -s "$in" "$work/gd.$tool" || { echo "$tool did not restore the corpus" >&2; exit 1; }
done
printf '\n%-11s %10s %6s   %10s %10s %10s %10s\n' tool size 'size%' 'comp wall' 'comp cpu' 'dec wall' 'dec cpu'
for t in vpack gzip bzip2 xz; do
  label=$t
  [[ $t == vpack ]] && label="vpack good"
  [[ $t != vpack ]] && label=$(printf '%s\n' "${strong[@]}" | grep "^$t ")
  printf '%-11s %10s %5s%%   %10s %10s %10s %10s\n' "$label" "${gsize[$t]}" \
    "$(awk -v a="${gsize[$t]}" -v b="$size" 'BEGIN { printf "%.1f", 100 * a / b }')" \
    "$(mbps "${gcw[$t]}")" "$(mbps "${gcc[$t]}")" "$(mbps "${gdw[$t]}")" "$(mbps "${gdc[$t]}")"
done
printf '\nvpack good relative to each peer (throughput: >1 is faster; size: >1 is larger)\n'
printf '%-6s %12s %12s %12s %12s %8s\n' peer 'comp wall' 'comp cpu' 'decomp wall' 'decomp cpu' size
for t in gzip bzip2 xz; do
  printf '%-6s %12s %12s %12s %12s %8s\n' "$t" \
    "$(ratio "${gcw[$t]}" "${gcw[vpack]}")" "$(ratio "${gcc[$t]}" "${gcc[vpack]}")" \
    "$(ratio "${gdw[$t]}" "${gdw[vpack]}")" "$(ratio "${gdc[$t]}" "${gdc[vpack]}")" \
    "$(ratio "${gsize[vpack]}" "${gsize[$t]}")"
done

# The Good targets against gzip, interleaved like the Fast ones: vpack with
# its default threads and with --threads 1, medians of the rounds.
cmd[vgc]="$vpack compress --mode good $in OUT"
cmd[vgc1]="$vpack compress --mode good --threads 1 $in OUT"
cmd[vgd]="$vpack decompress $work/c.hzl OUT"
cmd[gzip9c]="gzip -9 -c $in"
cmd[gzip9d]="gzip -d -c $work/g.gzip"
good=(vgc vgc1 gzip9c vgd gzip9d)
for ((r = 0; r < runs; r++)); do
  for name in "${good[@]}"; do
    read -r w c <<<"$(run "$name" "$r")"
    walls[$name]+="$w "
  done
done
for name in "${good[@]}"; do wall[$name]=$(median "${walls[$name]}"); done
printf '\nGood targets (wall, %s interleaved rounds, medians; load %s):\n' "$runs" "$(cut -d' ' -f1 /proc/loadavg)"
printf '  compress,   default threads >= 1.0x gzip -9: %s (%s)\n' "$(verdict "${wall[gzip9c]}" "${wall[vgc]}" 1.0)" "$(ratio "${wall[gzip9c]}" "${wall[vgc]}")"
printf '  compress,   --threads 1     >= 0.6x gzip -9: %s (%s)\n' "$(verdict "${wall[gzip9c]}" "${wall[vgc1]}" 0.6)" "$(ratio "${wall[gzip9c]}" "${wall[vgc1]}")"
printf '  decompress                  >= 0.8x gzip -d: %s (%s)\n' "$(verdict "${wall[gzip9d]}" "${wall[vgd]}" 0.8)" "$(ratio "${wall[gzip9d]}" "${wall[vgd]}")"
