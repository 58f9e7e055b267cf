#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 60),
# starting from its saved corpus in fuzz/corpus/<target>. New inputs that libFuzzer
# finds go to a scratch folder, so the repository's corpus only grows by hand.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
./scripts/install-deps.sh
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DVANTREL_FUZZ=ON -DVANTREL_GUI=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)"
shopt -s nullglob
targets=(build-fuzz/fuzz/fuzz_*)
if ((${#targets[@]} == 0)); then echo "no fuzz targets"; exit 0; fi
for t in "${targets[@]}"; do
  name=$(basename "$t")
  scratch=$(mktemp -d)
  corpus=()
  [[ -d fuzz/corpus/$name ]] && corpus=(fuzz/corpus/"$name")
  echo "== $name for ${seconds}s"
  "$t" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 "$scratch" "${corpus[@]}" 2>&1 | tail -n 12
  rm -rf "$scratch"
done
