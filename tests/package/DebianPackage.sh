#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `cpack -G DEB` makes the package vantrel: its file list holds the programs,
# libraries, headers, manual page and CMake package under /usr; its Depends
# name the C++ runtime and, with the setup program, the Qt libraries (whose
# own dependencies bring D-Bus). Unpacked into a scratch folder (never onto
# this machine), its vpack runs and tells the version.
# Usage: DebianPackage.sh BUILD_DIR GUI(0|1) VERSION
set -euo pipefail
build=$1
gui=$2
version=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

(cd "$build" && cpack -G DEB -B "$work/out" >/dev/null)
debs=("$work"/out/vantrel_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "FAIL: no single .deb in $work/out" >&2; exit 1; }
deb=${debs[0]}

files=$(dpkg-deb -c "$deb" | awk '{print $6}')
expected=(
  ./usr/bin/vpack
  ./usr/lib/libvantrel_platform.a ./usr/lib/libvantrel_compression.a ./usr/lib/libvantrel_pack.a
  ./usr/include/vantrel/compression/LZRW1.h ./usr/include/vantrel/pack/cPack.h
  ./usr/lib/cmake/Vantrel/VantrelConfig.cmake ./usr/lib/cmake/Vantrel/VantrelTargets.cmake
  ./usr/share/man/man1/vpack.1 ./usr/share/doc/vantrel/FORMATS.md
)
((gui)) && expected+=(./usr/bin/progman ./usr/libexec/vantrel/setup)
for path in "${expected[@]}"; do
  grep -qxF "$path" <<<"$files" || fail "$path missing from the package"
done
grep -v '^\./usr/' <<<"$files" | grep -v '^\./$' | sed 's/^/FAIL: outside \/usr: /' >&2 && failures=$((failures + 1))

[[ $(dpkg-deb -f "$deb" Package) == vantrel ]] || fail "package name"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "package version"
depends=$(dpkg-deb -f "$deb" Depends)
wanted=(libc6 libstdc++6)
((gui)) && wanted+=(libqt6core6 libqt6widgets6 libqt6dbus6)
for lib in "${wanted[@]}"; do
  [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done

dpkg-deb -x "$deb" "$work/root"
out=$("$work/root/usr/bin/vpack" --version) || fail "vpack --version failed"
[[ $out == *"$version"* ]] || fail "vpack --version printed '$out'"

((failures == 0)) || { echo "$failures failure(s)" >&2; exit 1; }
echo "Debian package: all checks passed"
