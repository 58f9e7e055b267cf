#!/usr/bin/env bash
# Times `vpack compress --mode fast` and `vpack decompress` against lz4 -1,
# lzop -1 and gzip -1 (and their -d) as whole processes on the same text
# corpus: a tar of about 25 MB of headers from /usr/include. Every tool reads
# and writes files in one temporary folder; each run is repeated and the best
# wall time counts. Prints throughput in MB/s, compressed sizes, and vpack's
# ratio to each peer.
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

# best_time OUT CMD...: best wall time in nanoseconds over $runs runs of CMD
# with its standard output going to the file OUT.
best_time() {
  local out=$1 best="" t0 t1 dt
  shift
  for ((i = 0; i < runs; i++)); do
    t0=$(date +%s%N)
    "$@" >"$out"
    t1=$(date +%s%N)
    dt=$((t1 - t0))
    if [[ -z $best || $dt -lt $best ]]; then best=$dt; fi
  done
  echo "$best"
}

mbps() { awk -v b="$size" -v ns="$1" 'BEGIN { printf "%.0f", b / (ns / 1e9) / 1e6 }'; }

declare -A ctime dtime csize
run_peer() {
  local name=$1 ext=$2 level=$3
  ctime[$name]=$(best_time "$work/c.$ext" "$name" "$level" -c "$in")
  csize[$name]=$(stat -c %s "$work/c.$ext")
  dtime[$name]=$(best_time "$work/d.$ext" "$name" -d -c "$work/c.$ext")
  cmp -s "$in" "$work/d.$ext" || { echo "$name did not restore the corpus" >&2; exit 1; }
}

ctime[vpack]=$(best_time /dev/null "$vpack" compress --mode fast "$in" "$work/c.wrzl")
csize[vpack]=$(stat -c %s "$work/c.wrzl")
dtime[vpack]=$(best_time /dev/null "$vpack" decompress "$work/c.wrzl" "$work/d.wrzl")
cmp -s "$in" "$work/d.wrzl" || { echo "vpack did not restore the corpus" >&2; exit 1; }
run_peer lz4 lz4 -1
run_peer lzop lzo -1
run_peer gzip gz -1

printf 'corpus: %s bytes (tar of /usr/include headers), best of %s runs\n\n' "$size" "$runs"
printf '%-14s %12s %7s %12s %12s\n' tool size 'size%' 'comp MB/s' 'decomp MB/s'
for t in vpack lz4 lzop gzip; do
  label=$t
  [[ $t == vpack ]] && label="vpack fast"
  printf '%-14s %12s %6s%% %12s %12s\n' "$label" "${csize[$t]}" \
    "$(awk -v a="${csize[$t]}" -v b="$size" 'BEGIN { printf "%.1f", 100 * a / b }')" \
    "$(mbps "${ctime[$t]}")" "$(mbps "${dtime[$t]}")"
done
printf '\nvpack relative to each peer (throughput: >1 is faster; size: >1 is larger)\n'
printf '%-8s %12s %12s %8s\n' peer compress decompress size
for t in lz4 lzop gzip; do
  printf '%-8s %12s %12s %8s\n' "$t" \
    "$(awk -v a="${ctime[$t]}" -v b="${ctime[vpack]}" 'BEGIN { printf "%.2fx", a / b }')" \
    "$(awk -v a="${dtime[$t]}" -v b="${dtime[vpack]}" 'BEGIN { printf "%.2fx", a / b }')" \
    "$(awk -v a="${csize[vpack]}" -v b="${csize[$t]}" 'BEGIN { printf "%.2fx", a / b }')"
done
printf '\ntargets: compress >= 0.60x lzop -1: %s; decompress >= 1.00x lzop -d: %s\n' \
  "$(awk -v a="${ctime[lzop]}" -v b="${ctime[vpack]}" 'BEGIN { print (a / b >= 0.6) ? "met" : "missed" }')" \
  "$(awk -v a="${dtime[lzop]}" -v b="${dtime[vpack]}" 'BEGIN { print (a / b >= 1.0) ? "met" : "missed" }')"
