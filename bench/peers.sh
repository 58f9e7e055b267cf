#!/usr/bin/env bash
# Times `vpack compress --mode fast` and `vpack decompress` against lz4 -1,
# lzop -1 and gzip -1 (and their -d) as whole processes on the same text
# corpus: a tar of about 25 MB of headers from /usr/include. Every tool reads
# and writes files in one temporary folder. Each run is repeated; the best
# wall time and the best CPU time (user + system) count, the latter being the
# steadier figure on a busy machine. Prints throughput in MB/s, compressed
# sizes, and vpack's ratio to each peer.
#
# usage: bench/peers.sh [VPACK] [RUNS]   (defaults: build/tools/vpack, 7)
set -euo pipefail
cd "$(dirname "$0")/.."
vpack=$(realpath "${1:-build/tools/vpack}")
runs=${2:-7}
[[ -x $vpack ]] || { echo "no vpack at $vpack (build first)" >&2; exit 2; }
for tool in lz4 lzop gzip; do
  command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The corpus: header files in sorted path order until about 25 MB.
(cd /usr && find include -type f \( -name '*.h' -o -name '*.hpp' \) -printf '%s %p\n') | LC_ALL=C sort -k2 >"$work/sizes"
awk '{ total += $1; if (total > 25 * 1024 * 1024) exit; print $2 }' "$work/sizes" >"$work/list"
tar -cf "$work/corpus.tar" -C /usr -T "$work/list"
in=$work/corpus.tar
size=$(stat -c %s "$in")

# measure OUT CMD...: runs CMD $runs times with its standard output going to
# the file OUT; prints "best-wall best-cpu" in seconds.
measure() {
  local out=$1
  shift
  local TIMEFORMAT='%R %U %S'
  for ((i = 0; i < runs; i++)); do
    { time "$@" >"$out"; } 2>&1
  done | awk 'NR == 1 || $1 < w { w = $1 } NR == 1 || $2 + $3 < c { c = $2 + $3 } END { print w, c }'
}

# Best wall and CPU seconds of compressing (cw, cc) and decompressing (dw, dc),
# and the compressed size, per tool.
declare -A cw cc dw dc csize
read -r 'cw[vpack]' 'cc[vpack]' <<<"$(measure /dev/null "$vpack" compress --mode fast "$in" "$work/c.wrzl")"
csize[vpack]=$(stat -c %s "$work/c.wrzl")
read -r 'dw[vpack]' 'dc[vpack]' <<<"$(measure /dev/null "$vpack" decompress "$work/c.wrzl" "$work/d.wrzl")"
cmp -s "$in" "$work/d.wrzl" || { echo "vpack did not restore the corpus" >&2; exit 1; }
for tool in lz4 lzop gzip; do
  read -r "cw[$tool]" "cc[$tool]" <<<"$(measure "$work/c.$tool" "$tool" -1 -c "$in")"
  csize[$tool]=$(stat -c %s "$work/c.$tool")
  read -r "dw[$tool]" "dc[$tool]" <<<"$(measure "$work/d.$tool" "$tool" -d -c "$work/c.$tool")"
  cmp -s "$in" "$work/d.$tool" || { echo "$tool did not restore the corpus" >&2; exit 1; }
done

mbps() { awk -v b="$size" -v s="$1" 'BEGIN { printf "%.0f", (s > 0 ? b / s / 1e6 : 0) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", (b > 0 ? a / b : 0) }'; }

printf 'corpus: %s bytes (tar of /usr/include headers), best of %s runs\n\n' "$size" "$runs"
printf '%-11s %10s %6s   %-21s %-21s\n' '' '' '' 'compress MB/s' 'decompress MB/s'
printf '%-11s %10s %6s   %10s %10s %10s %10s\n' tool size 'size%' wall cpu wall cpu
for t in vpack lz4 lzop gzip; do
  label=$t
  [[ $t == vpack ]] && label="vpack fast"
  printf '%-11s %10s %5s%%   %10s %10s %10s %10s\n' "$label" "${csize[$t]}" \
    "$(awk -v a="${csize[$t]}" -v b="$size" 'BEGIN { printf "%.1f", 100 * a / b }')" \
    "$(mbps "${cw[$t]}")" "$(mbps "${cc[$t]}")" "$(mbps "${dw[$t]}")" "$(mbps "${dc[$t]}")"
done
printf '\nvpack relative to each peer (throughput: >1 is faster; size: >1 is larger)\n'
printf '%-6s %12s %12s %12s %12s %8s\n' peer 'comp wall' 'comp cpu' 'decomp wall' 'decomp cpu' size
for t in lz4 lzop gzip; do
  printf '%-6s %12s %12s %12s %12s %8s\n' "$t" \
    "$(ratio "${cw[$t]}" "${cw[vpack]}")" "$(ratio "${cc[$t]}" "${cc[vpack]}")" \
    "$(ratio "${dw[$t]}" "${dw[vpack]}")" "$(ratio "${dc[$t]}" "${dc[vpack]}")" \
    "$(ratio "${csize[vpack]}" "${csize[$t]}")"
done
verdict() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { print (b > 0 && a / b >= t) ? "met" : "missed" }'; }
printf '\ntargets (wall): compress >= 0.60x lzop -1: %s; decompress >= 1.00x lzop -d: %s\n' \
  "$(verdict "${cw[lzop]}" "${cw[vpack]}" 0.6)" "$(verdict "${dw[lzop]}" "${dw[vpack]}" 1.0)"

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
printf '\ntargets (wall): good compress >= 0.50x gzip -9: %s; decompress >= 0.50x gzip -d: %s\n' \
  "$(verdict "${gcw[gzip]}" "${gcw[vpack]}" 0.5)" "$(verdict "${gdw[gzip]}" "${gdw[vpack]}" 0.5)"
