#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times `vpack create --mode good` and `vpack extract` with the default threads
# (one per CPU) and with --threads 1, and `tar -xzf` of the same files, as
# whole processes on 400 headers from /usr/include in sorted path order. The
# commands run interleaved (each round runs every command once, so the
# machine's load falls on all alike), every run writes a new output, and the
# median of the rounds counts. Also checks that the two packs hold the same
# bytes apart from the volume stamp.
#
# usage: bench/pack-threads.sh [VPACK] [RUNS]   (defaults: build/tools/vpack, 7)
set -euo pipefail
cd "$(dirname "$0")/.."
vpack=$(realpath "${1:-build/tools/vpack}")
runs=${2:-7}
[[ -f $vpack && -x $vpack ]] || { echo "no vpack at $vpack (build first)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/src"
(cd /usr && find include -type f -name '*.h' -print | LC_ALL=C sort >"$work/all")
sed -n 1,400p "$work/all" >"$work/list"
tar -cf - -C /usr -T "$work/list" | tar -xf - -C "$work/src"
tar -czf "$work/src.tgz" -C "$work/src" .
printf 'folder: %d files, %d bytes; %d interleaved rounds, medians; %d CPUs, load %s\n' \
  "$(find "$work/src" -type f | wc -l)" "$(du -sb "$work/src" | cut -f1)" "$runs" "$(nproc)" \
  "$(cut -d' ' -f1-3 /proc/loadavg)"

# run NAME CMD...: appends the wall time in ms of one run of CMD to $work/NAME.
run() {
  local name=$1 start end
  shift
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(((end - start) / 1000000)) >>"$work/$name.times"
}
median() { sort -n "$work/$1.times" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
fresh() { rm -rf "$work/out" && mkdir "$work/out"; }

for ((r = 0; r < runs; r++)); do
  rm -f "$work/default.pck" "$work/one.pck"
  run create-default "$vpack" create --mode good "$work/default.pck" "$work/src"
  run create-one "$vpack" create --mode good --threads 1 "$work/one.pck" "$work/src"
  fresh; run extract-default "$vpack" extract -C "$work/out" "$work/default.pck"
  fresh; run extract-one "$vpack" extract --threads 1 -C "$work/out" "$work/default.pck"
  fresh; run tar-xzf tar -xzf "$work/src.tgz" -C "$work/out"
done

# The stamp is 8 bytes at offset 8 of the volume header; everything else must match.
same=$({ cmp -l "$work/default.pck" "$work/one.pck" || true; } | awk '$1 < 9 || $1 > 16' | wc -l)
cd_=$(median create-default) c1=$(median create-one)
xd=$(median extract-default) x1=$(median extract-one) xt=$(median tar-xzf)
printf '%-28s %8s\n' command "ms" \
  "create, default threads" "$cd_" "create, --threads 1" "$c1" \
  "extract, default threads" "$xd" "extract, --threads 1" "$x1" "tar -xzf" "$xt"
awk -v cd="$cd_" -v c1="$c1" -v xd="$xd" -v x1="$x1" -v xt="$xt" 'BEGIN {
  printf "create: default threads %.2fx faster than --threads 1 (target >= 1.6x)\n", c1 / cd
  printf "extract: default threads %.2fx faster than --threads 1\n", x1 / xd
  printf "extract, default threads: %.2fx the time of tar -xzf (target <= 1.0x)\n", xd / xt }'
if ((same == 0)); then echo "packs: the same bytes apart from the stamp"; else echo "packs: DIFFER in $same bytes" >&2; exit 1; fi
