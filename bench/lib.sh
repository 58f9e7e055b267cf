# SPDX-License-Identifier: MIT
# Shared by the peer benchmarks in bench/ (sourced, not run): the inputs they
# measure on, and the one way they measure. Every command runs as a whole
# process; the commands run interleaved (each round runs every command once,
# in the order they were added, so the machine's load falls on all alike);
# every run writes a new output (a new file, or a new empty folder) that is
# checked afterwards, untimed, to hold what the command must restore, and then
# removed; the median of the rounds counts, wall time and CPU time (user +
# system) apart.
#
# Smaller inputs for a quick check that a script runs and reports (not for
# figures): VANTREL_BENCH_BYTES (corpus size, default 32 MiB) and
# VANTREL_BENCH_MODULES (modules of the demo product, default 26), and for
# bench/speed-table.sh VANTREL_BENCH_HEADERS (header files, default 400).

# bench_init: makes the scratch folder $work (under $TMPDIR), removed on exit.
bench_init() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-bench-XXXXXX")
  trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
  mkdir "$work/out"
  bench_reset
}

# bench_reset: forgets every command added and its results.
bench_reset() {
  declare -gA bench_kind=() bench_fn=() bench_check=() bench_args=() bench_walls=() bench_cpus=() bench_size=()
  bench_names=()
}

# bench_vpack PATH: prints PATH made absolute, or stops if it is no program.
bench_vpack() {
  local path
  path=$(realpath "$1" 2>/dev/null) && [[ -f $path && -x $path ]] ||
    { echo "no vpack at $1 (build first)" >&2; exit 2; }
  printf '%s\n' "$path"
}

# bench_need TOOL...: stops unless every TOOL is on PATH.
bench_need() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null ||
      { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 2; }
  done
}

# bench_load: the load average over 1, 5 and 15 minutes.
bench_load() { cut -d' ' -f1-3 /proc/loadavg; }

# bench_corpus FILE: the first 32 MiB (or VANTREL_BENCH_BYTES) of a tar of
# /usr/include, files in sorted path order.
bench_corpus() {
  (cd /usr && find include -type f -print | LC_ALL=C sort) >"$work/corpus.list"
  tar -cf - -C /usr -T "$work/corpus.list" 2>/dev/null |
    head -c "${VANTREL_BENCH_BYTES:-$((32 << 20))}" >"$1" || true
  rm -f "$work/corpus.list"
}

# bench_headers FOLDER N: the first N header files of /usr/include in sorted
# path order, copied into FOLDER with their paths (include/...).
bench_headers() {
  mkdir -p "$1"
  (cd /usr && find include -type f -name '*.h' -print | LC_ALL=C sort | awk -v n="$2" 'NR <= n') >"$work/headers.list"
  tar -cf - -C /usr -T "$work/headers.list" | tar -xf - -C "$1"
  rm -f "$work/headers.list"
}

# bench_add NAME KIND FN CHECK [ARG...]: adds a measured command. Each run
# calls `FN ARG... OUT`, timed, where OUT is a new file (KIND file) or a new
# empty folder (KIND dir) that FN writes; then `CHECK ARG... OUT`, untimed,
# which must succeed (the output holds what it must restore).
bench_add() {
  local name=$1
  [[ $2 == file || $2 == dir ]] || { echo "bench_add: KIND must be file or dir" >&2; exit 2; }
  bench_kind[$name]=$2 bench_fn[$name]=$3 bench_check[$name]=$4
  shift 4
  bench_args[$name]=
  (($# == 0)) || bench_args[$name]=$(printf '%q ' "$@")
  bench_names+=("$name")
}

# bench_once NAME ROUND: one timed run of NAME and its check; appends the
# times to the lists of NAME. Stops the script if either fails.
bench_once() {
  local name=$1 out=$work/out/$1.$2 times w u s TIMEFORMAT='%R %U %S'
  local -a args
  eval "args=(${bench_args[$name]})"
  [[ ${bench_kind[$name]} == dir ]] && mkdir "$out"
  if ! times=$({ time "${bench_fn[$name]}" "${args[@]}" "$out" >/dev/null 2>"$work/err"; } 2>&1); then
    echo "$name failed in round $2:" >&2
    cat "$work/err" >&2
    exit 1
  fi
  if ! "${bench_check[$name]}" "${args[@]}" "$out" >/dev/null 2>"$work/err"; then
    echo "$name did not restore its input in round $2" >&2
    cat "$work/err" >&2
    exit 1
  fi
  bench_size[$name]=$(du -sb "$out" | cut -f1)
  chmod -R u+w "$out" 2>/dev/null || true
  rm -rf "$out" "$out".*
  read -r w u s <<<"$times"
  bench_walls[$name]+="$w "
  bench_cpus[$name]+="$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }') "
}

# bench_rounds RUNS: runs RUNS interleaved rounds of every command added.
bench_rounds() {
  local r name
  for ((r = 0; r < $1; r++)); do
    for name in "${bench_names[@]}"; do bench_once "$name" "$r"; done
  done
}

# bench_median NAME [wall|cpu]: the median in seconds of NAME's runs
# (the mean of the middle two for an even count).
bench_median() {
  local list=${bench_walls[$1]}
  [[ ${2:-wall} == cpu ]] && list=${bench_cpus[$1]}
  tr ' ' '\n' <<<"$list" | grep . | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

# bench_mbps BYTES SECONDS: throughput in MB/s.
bench_mbps() { awk -v b="$1" -v s="$2" 'BEGIN { printf "%.0f", (s > 0 ? b / s / 1e6 : 0) }'; }

# bench_ratio A B: A / B, as "1.23x".
bench_ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", (b > 0 ? a / b : 0) }'; }

# bench_verdict A B OP TARGET: "met" when A / B OP TARGET holds (OP is >= or <=).
bench_verdict() {
  awk -v a="$1" -v b="$2" -v op="$3" -v t="$4" 'BEGIN {
    r = (b > 0 ? a / b : 0)
    print ((op == ">=" ? r >= t : r <= t) ? "met" : "missed") }'
}

# bench_same_file EXPECTED OUT and bench_same_tree EXPECTED_FOLDER OUT: the
# same bytes (a tree: the same names, kinds and file contents).
bench_same_file() { cmp -s "$1" "$2"; }
bench_same_tree() { diff -r --no-dereference "$1" "$2"; }

# The commands on the corpus (the script sets $in), for bench_add; the
# compressed inputs of the decompressions are made beforehand, untimed.
# bench_vc VPACK MODE THREADS OUT: vpack compresses $in into OUT; checked by
# bench_vc_ok VPACK ... OUT, which decompresses OUT with the same vpack.
bench_vc() { "$1" compress -q --mode "$2" --threads "$3" "$in" "$4"; }
bench_vc_ok() { "$1" decompress -q "${@: -1}" "${@: -1}.back" && bench_same_file "$in" "${@: -1}.back"; }
# bench_vd VPACK THREADS INPUT OUT: vpack decompresses INPUT into OUT.
bench_vd() { "$1" decompress -q --threads "$2" "$3" "$4"; }
# bench_pc TOOL LEVEL OUT: a peer compresses $in into OUT; checked by
# bench_pc_ok, which decompresses OUT with the same peer.
bench_pc() { "$1" "$2" -c "$in" >"$3"; }
bench_pc_ok() { "$1" -d -c "$3" | cmp -s - "$in"; }
# bench_pd TOOL INPUT OUT: a peer decompresses INPUT into OUT.
bench_pd() { "$1" -d -c "$2" >"$3"; }
# bench_restores ... OUT: OUT holds the corpus.
bench_restores() { bench_same_file "$in" "${@: -1}"; }

# The commands on folders, for bench_add. TREE is the folder the pack or
# tar.gz was made from: the commands pass it by, and bench_tree_ok checks
# that OUT holds it.
# bench_vx TREE VPACK THREADS PACK OUT: vpack extracts PACK into OUT.
bench_vx() { "$2" extract -q --threads "$3" -C "$5" "$4"; }
# bench_tx TREE TGZ OUT: tar extracts TGZ into OUT.
bench_tx() { tar -xzf "$2" -C "$3"; }
bench_tree_ok() { bench_same_tree "$1" "${@: -1}"; }
# bench_vcr TREE VPACK MODE THREADS OUT: vpack packs the contents of TREE into
# OUT; checked by bench_vcr_ok TREE VPACK ... OUT, which extracts OUT with the
# same vpack.
bench_vcr() { "$2" create -q --mode "$3" --threads "$4" "$5" "$1" </dev/null; }
bench_vcr_ok() {
  mkdir "${@: -1}.back" && "$2" extract -q -C "${@: -1}.back" "${@: -1}" && bench_same_tree "$1" "${@: -1}.back"
}
