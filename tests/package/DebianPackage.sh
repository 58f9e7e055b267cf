#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `cpack -G DEB` makes three packages from the one build: vpack (the tool,
# linked dynamically, with zlib as a shared library), libvantrel-dev (headers,
# static libraries, CMake package; depends on zlib1g-dev) and, with the setup
# program, vantrel-setup (the only one that depends on Qt). Each holds its
# files under /usr, a copyright file, a compressed changelog and compressed
# manual pages, and lintian reports no error or warning on any of them beyond
# those its overrides explain. Unpacked into a scratch folder (never onto this
# machine), the packaged vpack runs and tells the version.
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

packages=(vpack libvantrel-dev)
((gui)) && packages+=(vantrel-setup)
declare -A expected=(
  [vpack]="./usr/bin/vpack ./usr/share/man/man1/vpack.1.gz ./usr/share/doc/vpack/README.md
           ./usr/share/doc/vpack/FORMATS.md"
  [libvantrel-dev]="./usr/lib/libvantrel_platform.a ./usr/lib/libvantrel_compression.a
           ./usr/lib/libvantrel_pack.a ./usr/include/vantrel/compression/LZRW1.h
           ./usr/include/vantrel/pack/cPack.h ./usr/lib/cmake/Vantrel/VantrelConfig.cmake
           ./usr/lib/cmake/Vantrel/VantrelTargets.cmake"
  [vantrel-setup]="./usr/bin/progman ./usr/libexec/vantrel/setup ./usr/share/man/man1/progman.1.gz"
)
# What each package's Depends must name, and must not.
declare -A wanted=([vpack]="libc6 libstdc++6 zlib1g libsodium23" [libvantrel-dev]="zlib1g-dev"
                   [vantrel-setup]="libc6 libstdc++6 libqt6core6 libqt6widgets6 libqt6dbus6 zlib1g")
declare -A unwanted=([vpack]="qt" [libvantrel-dev]="qt" [vantrel-setup]="")

debs=()
for package in "${packages[@]}"; do
  found=("$work"/out/"${package}"_*.deb)
  [[ ${#found[@]} -eq 1 && -f ${found[0]} ]] || { fail "no single ${package}_*.deb in $work/out"; continue; }
  deb=${found[0]}
  debs+=("$deb")
  [[ $(dpkg-deb -f "$deb" Package) == "$package" ]] || fail "$deb: package name"
  [[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "$package: version"

  files=$(dpkg-deb -c "$deb" | awk '{print $6}')
  for path in ${expected[$package]} ./usr/share/doc/$package/copyright ./usr/share/doc/$package/changelog.gz; do
    grep -qxF "$path" <<<"$files" || fail "$package: $path missing"
  done
  grep -v '^\./usr/' <<<"$files" | grep -v '^\./$' | sed "s|^|FAIL: $package: outside /usr: |" >&2 && failures=$((failures + 1))
  grep -E '/man/.*\.[0-9]$' <<<"$files" | sed "s|^|FAIL: $package: manual page not compressed: |" >&2 && failures=$((failures + 1))

  depends=$(dpkg-deb -f "$deb" Depends)
  names=$(tr ',' '\n' <<<"$depends" | awk '{print $1}')
  for lib in ${wanted[$package]}; do
    grep -qxF "$lib" <<<"$names" || fail "$package: Depends lacks $lib: $depends"
  done
  for lib in ${unwanted[$package]}; do
    [[ $depends != *"$lib"* ]] || fail "$package: Depends names $lib: $depends"
  done
done
((failures == 0)) || { echo "$failures failure(s)" >&2; exit 1; }

# Each copyright file names the holder and carries the license of LICENSE.
root=$work/root
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$root"; done
for package in "${packages[@]}"; do
  copyright=$root/usr/share/doc/$package/copyright
  grep -qx 'Copyright: 2026 The Vantrel authors' "$copyright" || fail "$package: copyright holder"
  grep -qx ' Permission is hereby granted, free of charge, to any person obtaining a copy' "$copyright" ||
    fail "$package: copyright lacks the license text"
done

# The packaged vpack links zlib as a shared library, and runs.
readelf -d "$root/usr/bin/vpack" | grep -q 'NEEDED.*libz\.so' || fail "the packaged vpack does not link libz.so"
out=$("$root/usr/bin/vpack" --version) || fail "vpack --version failed"
[[ $out == *"$version"* ]] || fail "vpack --version printed '$out'"

# Lintian: every error and warning fails, unless an override in the package
# explains it (those are shown as "N:" notes with --show-overrides, not here).
report=$(lintian --fail-on none --tag-display-limit 0 "${debs[@]}" 2>&1) || fail "lintian did not run: $report"
grep -E '^[EW]: ' <<<"$report" | sed 's/^/FAIL: lintian: /' >&2 && failures=$((failures + 1))

((failures == 0)) || { echo "$failures failure(s)" >&2; exit 1; }
echo "Debian packages: all checks passed"
