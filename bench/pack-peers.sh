#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times `vpack create` and `vpack extract` against `tar -czf` and `tar -xzf` as
# whole processes on a product-like folder: 250 headers from /usr/include, 40
# programs from /usr/bin (each cut to 1 MB) and 10 empty files, in sorted path
# order. Each run is repeated; the best wall time and the best CPU time (user +
# system) count. Prints sizes, times and vpack's ratio to tar (above 1: vpack
# is slower).
#
# usage: bench/pack-peers.sh [VPACK] [RUNS]   (defaults: build/tools/vpack, 5)
set -euo pipefail
cd "$(dirname "$0")/.."
vpack=$(realpath "${1:-build/tools/vpack}")
runs=${2:-5}
[[ -f $vpack && -x $vpack ]] || { echo "no vpack at $vpack (build first)" >&2; exit 2; }

work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
src=$work/product
mkdir -p "$src/include" "$src/bin"
i=0
while IFS= read -r f; do cp "/usr/include/$f" "$src/include/h$i.h"; i=$((i + 1)); done \
  < <(cd /usr/include && find . -type f -name '*.h' | LC_ALL=C sort | head -n 250)
while IFS= read -r f; do head -c 1048576 "/usr/bin/$f" >"$src/bin/$f"; done \
  < <(cd /usr/bin && find . -maxdepth 1 -type f -printf '%P\n' | LC_ALL=C sort | head -n 40)
for e in $(seq 0 9); do : >"$src/empty$e"; done
bytes=$(du -sb "$src" | cut -f1)

# measure CMD...: runs CMD $runs times; prints "best-wall best-cpu" in seconds.
measure() {
  local TIMEFORMAT='%R %U %S'
  for ((r = 0; r < runs; r++)); do
    rm -rf "$work/out" && mkdir -p "$work/out/include" "$work/out/bin"
    { time "$@" >/dev/null 2>&1; } 2>&1
  done | awk 'NR == 1 || $1 < w { w = $1 } NR == 1 || $2 + $3 < c { c = $2 + $3 } END { print w, c }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

printf 'product: %d files, %d bytes\n' "$(find "$src" -type f | wc -l)" "$bytes"
read -r tcw tcc < <(measure tar -czf "$work/p.tgz" -C "$work" product)
read -r txw txc < <(measure tar -xzf "$work/p.tgz" -C "$work/out")
printf '%-22s %10s %9s %9s\n' tool size wall_s cpu_s
printf '%-22s %10d %9.3f %9.3f\n' "tar -czf" "$(stat -c %s "$work/p.tgz")" "$tcw" "$tcc"
printf '%-22s %10s %9.3f %9.3f\n' "tar -xzf" - "$txw" "$txc"
for mode in fast good auto store; do
  if ! "$vpack" create --mode "$mode" "$work/p.pck" "$src" >/dev/null 2>&1; then
    printf '%-22s %s\n' "vpack create $mode" "not available"
    continue
  fi
  read -r cw cc < <(measure "$vpack" create --mode "$mode" "$work/p.pck" "$src")
  plain=()
  [[ $mode == store ]] && plain=(--plain)
  read -r xw xc < <(measure "$vpack" extract "${plain[@]}" -C "$work/out" "$work/p.pck")
  printf '%-22s %10d %9.3f %9.3f   ratio to tar: wall %s cpu %s\n' "vpack create $mode" \
    "$(stat -c %s "$work/p.pck")" "$cw" "$cc" "$(ratio "$cw" "$tcw")" "$(ratio "$cc" "$tcc")"
  printf '%-22s %10s %9.3f %9.3f   ratio to tar: wall %s cpu %s\n' "vpack extract $mode" - \
    "$xw" "$xc" "$(ratio "$xw" "$txw")" "$(ratio "$xc" "$txc")"
done
