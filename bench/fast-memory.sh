#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Peak memory (maximum resident set size) of `vpack compress --mode fast` and
# `vpack decompress` on inputs of 10 MB and 1 GB, with the default threads and
# with --threads 1: it should stay flat in the input's size. The inputs are
# made in a scratch folder on disk (text from /usr/include repeated, so the
# data compresses like the peers corpus) and removed afterwards; 1 GB input
# needs about 2.5 GB free in the folder.
#
# usage: bench/fast-memory.sh [VPACK] [FOLDER]   (defaults: build/tools/vpack, $TMPDIR or /tmp)
set -euo pipefail
cd "$(dirname "$0")/.."
vpack=$(realpath "${1:-build/tools/vpack}")
[[ -f $vpack && -x $vpack ]] || { echo "no vpack at $vpack (build first)" >&2; exit 2; }
[[ -x /usr/bin/time ]] || { echo "missing /usr/bin/time (Debian package time)" >&2; exit 2; }
work=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/vantrel-memory-XXXXXX")
trap 'rm -rf "$work"' EXIT

(cd /usr && find include -type f -print | LC_ALL=C sort >"$work/list")
tar -cf - -C /usr -T "$work/list" 2>/dev/null | head -c $((32 << 20)) >"$work/text" || true
# generate NAME BYTES: the text repeated up to BYTES (cat stops once head has enough).
generate() { while cat "$work/text"; do :; done 2>/dev/null | head -c "$2" >"$work/$1" || true; }

# rss CMD...: the command's maximum resident set size in KiB.
rss() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -1; }

printf '%-8s %-10s %16s %16s\n' input threads 'compress KiB' 'decompress KiB'
for spec in 10M:10000000 1G:1000000000; do
  name=${spec%%:*}
  generate "$name" "${spec#*:}"
  for threads in 0 1; do
    c=$(rss "$vpack" compress --mode fast --threads "$threads" "$work/$name" "$work/$name.wrzl")
    d=$(rss "$vpack" decompress --threads "$threads" "$work/$name.wrzl" "$work/$name.out")
    cmp -s "$work/$name" "$work/$name.out" || { echo "the $name input did not come back" >&2; exit 1; }
    rm -f "$work/$name.wrzl" "$work/$name.out"
    printf '%-8s %-10s %16s %16s\n' "$name" "$([[ $threads == 0 ]] && echo "default" || echo 1)" "$c" "$d"
  done
  rm -f "$work/$name"
done
