#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `cmake --install` into a temporary prefix lays out the programs, libraries,
# headers, manual page and CMake package; each installed header compiles
# alone with include/vantrel, brings no Qt along, and the libraries' internals
# are not installed; examples/ configures against the package with
# find_package(Vantrel), builds and runs: its compressed file is restored by
# the installed vpack, and it lists a pack that vpack wrote.
# Usage: InstalledPackage.sh SOURCE_DIR BUILD_DIR GUI(0|1) CXX [LAUNCHER]
set -euo pipefail
src=$1
build=$2
gui=$3
cxx=$4
launcher=${5:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

expected=(
  bin/vpack
  lib/libvantrel_platform.a lib/libvantrel_compression.a lib/libvantrel_pack.a
  include/vantrel/compression/LZRW1.h include/vantrel/pack/cPackLz.h include/vantrel/platform/File.h
  lib/cmake/Vantrel/VantrelConfig.cmake lib/cmake/Vantrel/VantrelConfigVersion.cmake
  lib/cmake/Vantrel/VantrelTargets.cmake
  share/man/man1/vpack.1.gz share/doc/vpack/copyright share/doc/libvantrel-dev/copyright
)
((gui)) && expected+=(bin/progman libexec/vantrel/setup share/man/man1/progman.1.gz)
for path in "${expected[@]}"; do
  [[ -e $prefix/$path ]] || fail "$path not installed"
done
# The libraries below the setup program never bring Qt or its services along.
if [[ -d $prefix/include/vantrel ]]; then
  grep -rlE '#include *[<"]Q|platform/(dde|registry)/' "$prefix/include/vantrel" | sed 's/^/FAIL: includes Qt or a service: /' >&2 && failures=$((failures + 1))
  while IFS= read -r header; do
    echo "#include <$header>" >"$work/alone.cpp"
    "$cxx" -std=c++20 -fsyntax-only -I "$prefix/include/vantrel" "$work/alone.cpp" \
      || fail "$header does not compile alone with include/vantrel"
  done < <(find "$prefix/include/vantrel" -name '*.h' -printf '%P\n' | sort)
fi
for internal in compression/lzh.h compression/lzhParallel.h compression/lzhTrees.h compression/LZRW1KH.h \
                compression/BlockWorkers.h compression/OverlappedFiles.h pack/cPackWorkers.h \
                pack/cPackLzAhead.h pack/cPackUnpackAhead.h pack/cPackTempNames.h platform/Threads.h platform/Interrupt.h; do
  if [[ -e $prefix/include/vantrel/$internal ]]; then fail "the internal header $internal is installed"; fi
done

# The example, against the installed package only.
cmake -S "$src/examples" -B "$work/example" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_COMPILER="$cxx" ${launcher:+-DCMAKE_CXX_COMPILER_LAUNCHER="$launcher"} >/dev/null
cmake --build "$work/example" >/dev/null
example=$work/example/vantrel_example

head -c 300000 /dev/urandom >"$work/data"
seq 1 50000 >>"$work/data"
"$example" compress "$work/data" "$work/data.wrz" >/dev/null || fail "example compress failed"
[[ $(head -c 4 "$work/data.wrz") == WRZL ]] || fail "example did not write a Fast-mode file"
"$prefix/bin/vpack" decompress "$work/data.wrz" "$work/data.out" </dev/null
cmp -s "$work/data" "$work/data.out" || fail "vpack restored other bytes than the example compressed"

mkdir -p "$work/tree/sub"
echo one >"$work/tree/a.txt"
echo two >"$work/tree/sub/b.txt"
"$prefix/bin/vpack" create "$work/p.pck" "$work/tree" </dev/null >/dev/null
listed=$("$example" list "$work/p.pck" | awk '{print $2}' | sort | tr '\n' ' ')
[[ $listed == "a.txt sub/b.txt " ]] || fail "example listed '$listed'"
"$example" list "$work/data" 2>/dev/null && fail "example listed a file that is no pack"
"$example" unpack "$work/p.pck" "$work/unpacked/here" || fail "example unpack failed"
cmp -s "$work/tree/sub/b.txt" "$work/unpacked/here/sub/b.txt" || fail "example unpacked other bytes"

((failures == 0)) || { echo "$failures failure(s)" >&2; exit 1; }
echo "installed package: all checks passed"
