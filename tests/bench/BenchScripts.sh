#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks the benchmark scripts without timing anything: every script in bench/
# parses; bench/speed-table.sh, on tiny inputs and one round, prints every row
# with a ratio and a verdict for the new and the old vpack; and a vpack whose
# decompress adds a byte to its output makes it stop with an error naming the
# command, not print figures.
# usage: BenchScripts.sh SOURCE_DIR VPACK
set -euo pipefail
src=${1:?usage: BenchScripts.sh SOURCE_DIR VPACK}
vpack=${2:?usage: BenchScripts.sh SOURCE_DIR VPACK}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-bench-test-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch VANTREL_BENCH_BYTES=200000 VANTREL_BENCH_MODULES=0 VANTREL_BENCH_HEADERS=40
fail() { echo "FAIL: $*" >&2; exit 1; }

for script in "$src"/bench/*.sh; do bash -n "$script" || fail "$script does not parse"; done

# A copy of vpack as the old one, so both columns are filled.
cp "$vpack" "$scratch/old-vpack"
bash "$src/bench/speed-table.sh" "$vpack" 1 "$scratch/old-vpack" >"$scratch/table" 2>"$scratch/err" ||
  { cat "$scratch/err" >&2; fail "speed-table.sh failed"; }
rows=(
  'Fast compress, default threads, vs lzop -1'
  'Fast compress, -T 1, vs lzop -1'
  'Fast decompress, default threads, vs lz4 -d'
  'Good compress, default threads, vs gzip -9'
  'Good compress, -T 1, vs gzip -9'
  'Good decompress, default threads, vs gzip -d'
  'Fast decompress, default threads, vs -T 1'
  'Good extract of 40 headers vs tar -xzf'
  'compress --mode fast - -c, standard input a file, vs named'
  'compress --mode fast - -c from a pipe, vs named files'
  'decompress - -c from a pipe, vs named files'
)
verdict='[0-9]+\.[0-9]{2}x (met|missed) +'
for row in "${rows[@]}"; do
  grep -F -- "$row" "$scratch/table" | grep -Eq -- "[<>]= [0-9.]+x +$verdict$verdict$" ||
    { cat "$scratch/table" >&2; fail "no new and old ratio in the row: $row"; }
done
grep -q '^load average at start: [0-9]' "$scratch/table" && grep -q '^load average at end: [0-9]' "$scratch/table" ||
  fail "no load average at start and end"

# A vpack that adds a byte to what it decompresses into a named file.
cat >"$scratch/bad-vpack" <<BAD
#!/usr/bin/env bash
"$vpack" "\$@" || exit
if [[ \$1 == decompress && -f \${@: -1} ]]; then printf x >>"\${@: -1}"; fi
BAD
chmod +x "$scratch/bad-vpack"
if bash "$src/bench/speed-table.sh" "$scratch/bad-vpack" 1 >"$scratch/table" 2>"$scratch/err"; then
  fail "speed-table.sh reported figures for a vpack that does not restore its input"
fi
grep -q 'did not restore its input' "$scratch/err" || { cat "$scratch/err" >&2; fail "no message naming the fault"; }
grep -q 'met\|missed' "$scratch/table" && fail "figures printed although a check failed"
echo "bench scripts: ok"
