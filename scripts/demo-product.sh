#!/usr/bin/env bash
# Writes the demo product into the folder given: "Vantrel.exe", "Vantrel.hlp"
# and a few companion files, about 5 MB, the same bytes, dates and read-only
# bits on every run (so packs and installed copies can be compared).
# Usage: scripts/demo-product.sh FOLDER
set -euo pipefail
out=${1:?usage: demo-product.sh FOLDER}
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

# COUNT bytes that compress only a little (six random bits each, from a fixed
# xorshift generator) and are the same every time.
binary_bytes() {
  perl -e 'my ($n, $x) = ($ARGV[0], 2463534242); my $out = "";
    for (1 .. $n) { $x ^= ($x << 13) & 0xFFFFFFFF; $x ^= $x >> 17; $x ^= ($x << 5) & 0xFFFFFFFF;
      $out .= chr(0x30 + ($x & 0x3F)); if (length($out) >= 65536) { print $out; $out = ""; } }
    print $out;' "$1"
}

{
  printf 'MZ\x90\x00\x03\x00\x00\x00Vantrel 1.1 program image\r\n'
  binary_bytes 1200000
  help_text 4000
  binary_bytes 300000
} > "$out/Vantrel.exe"
help_text 9000 > "$out/Vantrel.hlp"
binary_bytes 600000 > "$out/VANTREL.DAT"
for lang in ENGLISH SPANISH PORTUGUE; do
  help_text 300 | sed "s/Using Vantrel/$lang/" > "$out/$lang.LNG"
done
printf 'Vantrel 1.1\r\n\r\nRun Vantrel.exe from the folder you chose during installation.\r\n' > "$out/README.TXT"
printf 'Vantrel 1.1 licence\r\n\r\nCopyright KELTOR Software. All rights reserved.\r\n' > "$out/LICENSE.TXT"
: > "$out/EMPTY.LOG"

# Fixed dates (even seconds, as the archive's time form holds them) and one
# read-only file.
touch -d '1996-05-14 10:20:30' "$out"/*
touch -d '1996-05-20 08:00:00' "$out/Vantrel.exe" "$out/Vantrel.hlp"
chmod 0644 "$out"/*
chmod 0444 "$out/LICENSE.TXT"
