#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Writes the demo product into the folder given: "Vantrel.exe" (the program
# built in BUILD_DIR/product, a window that says which language the settings
# store holds), "Vantrel.hlp", companion files and MODULES program modules
# ("VTMOD01.DLL" and on, 1.5 MB each), the same bytes, dates and read-only
# bits on every run of one build (so packs and installed copies can be
# compared). The default of 26 modules makes about 42 MB, enough for the setup
# program's progress bar to move for a few seconds; with 0 modules the product
# is about 3 MB (the end-to-end tests use that).
# Usage: scripts/demo-product.sh BUILD_DIR FOLDER [MODULES]
set -euo pipefail
build=${1:?usage: demo-product.sh BUILD_DIR FOLDER [MODULES]}
out=${2:?usage: demo-product.sh BUILD_DIR FOLDER [MODULES]}
modules=${3:-26}
[[ $modules =~ ^[0-9]+$ ]] || { echo "demo-product.sh: MODULES must be a number" >&2; exit 2; }
mkdir -p "$out"
chmod -R u+w "$out"
rm -f "$out"/*

# Text that reads like a help file: numbered topics with fixed sentences.
help_text() {
  local topic
  for topic in $(seq 1 "$1"); do
    printf 'Topic %d: Using Vantrel\r\n' "$topic"
    printf 'Vantrel keeps your documents in order. Choose File, then Open, to pick one of them (%d).\r\n' "$topic"
    printf 'The language of menus and messages follows the setting chosen at installation.\r\n\r\n'
  done
}

# COUNT bytes that compress only a little (seven random bits each) and are the
# same every time: SHA-512 digests of "NAME:counter", each byte mapped onto
# 128 characters. About 50 MB/s, where a per-byte loop makes 2 MB/s.
binary_bytes() {
  perl -MDigest::SHA=sha512 -e 'my ($n, $name) = @ARGV; my $i = 0;
    while ($n > 0) {
      my $block = join "", map { sha512($name . ":" . $i++) } 1 .. 1024;
      $block =~ tr/\x00-\xff/\x20-\x9f\x20-\x9f/;
      print substr($block, 0, $n); $n -= length $block;
    }' "$1" "$2"
}

cp "$build/product/Vantrel.exe" "$out/Vantrel.exe"
help_text 9000 > "$out/Vantrel.hlp"
binary_bytes 600000 data > "$out/VANTREL.DAT"
for ((module = 1; module <= modules; module++)); do
  name=$(printf 'VTMOD%02d.DLL' "$module")
  binary_bytes 1500000 "$name" > "$out/$name"
done
for lang in ENGLISH SPANISH PORTUGUE; do
  help_text 300 | sed "s/Using Vantrel/$lang/" > "$out/$lang.LNG"
done
printf 'Vantrel 1.1\r\n\r\nRun Vantrel.exe from the folder you chose during installation.\r\n' > "$out/README.TXT"
printf 'Vantrel 1.1 licence\r\n\r\nCopyright KELTOR Software. All rights reserved.\r\n' > "$out/LICENSE.TXT"
: > "$out/EMPTY.LOG"

# Fixed dates (even seconds, as the archive's time form holds them), one
# read-only file and the executable program.
touch -d '1996-05-14 10:20:30' "$out"/*
touch -d '1996-05-20 08:00:00' "$out/Vantrel.exe" "$out/Vantrel.hlp"
chmod 0644 "$out"/*
chmod 0755 "$out/Vantrel.exe"
chmod 0444 "$out/LICENSE.TXT"
chmod 0755 "$out/Vantrel.exe"
