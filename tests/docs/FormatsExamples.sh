#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The example files of docs/FORMATS.md, taken from the document's own text:
# each block headed `hex NAME` becomes the file NAME. vpack must read every one
# as the document says (the contents, names, times and checksums expected here
# are written out independently of the examples' bytes) and must write the
# same bytes from the same input, so the document cannot drift from the
# program. A pack's stamp (the time it was written) is the one field left out
# of that comparison.
# Usage: FormatsExamples.sh FORMATS_MD VPACK
set -euo pipefail
doc=$1
vpack=$(realpath "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/vantrel-formats.XXXXXX")
trap 'rm -rf "$work"' EXIT
export TZ=UTC0  # entry times are local times; the examples are read in UTC
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# One line "NAME HEX" per example block. A line's data is an optional offset
# ("2E:", which must equal the bytes so far), then bytes in hex and "quoted"
# ASCII text up to the first other word. A wrong offset is reported as
# "NAME ERROR ...".
extract_examples() {
  awk '
    BEGIN { for (i = 32; i < 127; i++) code[sprintf("%c", i)] = sprintf("%02X", i) }
    /^```hex / { name = $2; hex = ""; count = 0; inside = 1; next }
    inside && /^```/ { print name, hex; inside = 0; next }
    !inside { next }
    {
      first = 1
      if ($1 ~ /^[0-9A-F]+:$/) {
        offset = 0
        for (j = 1; j < length($1); j++) offset = offset * 16 + index("0123456789ABCDEF", substr($1, j, 1)) - 1
        if (offset != count) print name, "ERROR offset " $1 " where " sprintf("%X", count) " bytes came before"
        first = 2
      }
      for (i = first; i <= NF; i++) {
        if ($i ~ /^[0-9A-F][0-9A-F]$/) { hex = hex $i; count++ }
        else if ($i ~ /^".*"$/) {
          text = substr($i, 2, length($i) - 2)
          for (j = 1; j <= length(text); j++) { hex = hex code[substr(text, j, 1)]; count++ }
        } else break
      }
    }
  ' "$doc"
}

# Writes the bytes of HEX into FILE.
write_hex() {
  local hex=$1 file=$2 escaped=""
  local i
  for ((i = 0; i < ${#hex}; i += 2)); do escaped+="\\x${hex:i:2}"; done
  printf '%b' "$escaped" >"$file"
}

declare -A examples=()
while read -r name hex; do
  [[ $hex == ERROR* ]] && { fail "$name: $hex"; continue; }
  [[ -n ${examples[$name]:-} ]] && fail "$name: two examples of that name"
  examples[$name]=$hex
  mkdir -p "$(dirname "$work/$name")"
  write_hex "$hex" "$work/$name"
done < <(extract_examples)

# Compressed files: the name, the mode that writes it, and its contents.
printf 'abcabcabcabc' >"$work/abcabcabcabc.txt"
printf 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa' >"$work/a40.txt"
printf 'xyz' >"$work/xyz.txt"
printf 'a' >"$work/a.txt"
printf 'abc' >"$work/abc.txt"
printf 'aaaa' >"$work/aaaa.txt"
files=(
  "abcabcabcabc.wrz fast" "a40.wrz fast" "xyz.wrz fast"
  "a.hzl good" "abc.hzl good" "abcabcabcabc.hzl good" "aaaa.hzl good"
)
for row in "${files[@]}"; do
  read -r name mode <<<"$row"
  plain=$work/${name%.*}.txt
  [[ -n ${examples[$name]:-} ]] || { fail "$name: no example of that name in the document"; continue; }
  if "$vpack" decompress -q "$work/$name" "$work/$name.out" </dev/null; then
    cmp -s "$plain" "$work/$name.out" || fail "$name: decompresses to '$(cat "$work/$name.out")'"
  else
    fail "$name: vpack cannot decompress it"
  fi
  "$vpack" compress -q --mode "$mode" "$plain" "$work/$name.again" </dev/null || fail "$name: vpack compress failed"
  cmp -s "$work/$name" "$work/$name.again" ||
    fail "$name: vpack compress --mode $mode writes $(od -An -tx1 "$work/$name.again" | tr -s ' \n' ' ')"
  unset "examples[$name]"
done

# Packs: a.txt and sub/b.txt, dated 2024-03-05 14:30:12, permissions 0644.
tree=$work/tree
mkdir -p "$tree/sub"
printf 'hello\n' >"$tree/a.txt"
cp "$work/abcabcabcabc.txt" "$tree/sub/b.txt"
chmod 0644 "$tree/a.txt" "$tree/sub/b.txt"
touch -d '2024-03-05 14:30:12' "$tree/a.txt" "$tree/sub/b.txt"
when=$(date -d '2024-03-05 14:30:12' +%s)
crc_of() { printf '%s' "$1" | gzip -c | tail -c 8 | head -c 4 | od -An -tx4 | tr -d ' '; }

# Everything but the stamp (bytes 8 to 15) of two volumes is the same.
same_but_stamp() {
  cmp -s <(head -c 8 "$1"; tail -c +17 "$1") <(head -c 8 "$2"; tail -c +17 "$2")
}

# check_pack PACK METHOD CRCS VOLUMES CREATE_OPTION...: the example PACK (or,
# with VOLUMES > 0, the examples 1/PACK to VOLUMES/PACK, one folder per disk)
# lists, tests and extracts as the two files it holds, with the CRC-32s when
# CRCS is 1, and `vpack create CREATE_OPTION...` writes it again.
check_pack() {
  local name=$1 method=$2 crcs=$3 volumes=$4; shift 4
  local files=("$name") read=("$work/$name") again=("$work/again/$name") v
  if ((volumes)); then
    files=() read=() again=()
    for ((v = 1; v <= volumes; v++)); do
      files+=("$v/$name")
      read+=(--volume "$work/$v")
      again+=(--volume "$work/again/$v")
      mkdir -p "$work/again/$v"
    done
    read+=("$name") again+=("$name")
  fi
  for file in "${files[@]}"; do
    [[ -n ${examples[$file]:-} ]] || { fail "$file: no example of that name in the document"; return; }
    unset "examples[$file]"
  done
  local listed expected got
  listed=$("$vpack" list "${read[@]}" </dev/null) || fail "$name: vpack list failed"
  local crc_a=- crc_b=-
  if ((crcs)); then
    crc_a=$(crc_of $'hello\n')
    crc_b=$(crc_of abcabcabcabc)
  fi
  expected=$(printf '%s\n' \
    "6 $method $crc_a ---A 2024-03-05 14:30:12 a.txt" \
    "12 $method $crc_b ---A 2024-03-05 14:30:12 sub/b.txt")
  # Original size, method, CRC-32, attributes, date, time, name (stored size left out).
  got=$(awk 'NF == 8 { print $1, $3, $4, $5, $6, $7, $8 }' <<<"$listed")
  [[ $got == "$expected" ]] || fail "$name: vpack list gives"$'\n'"$listed"
  "$vpack" test -q "${read[@]}" </dev/null || fail "$name: vpack test failed"
  local out=$work/out/$name
  mkdir -p "$out"
  "$vpack" extract -q -C "$out" "${read[@]}" </dev/null || fail "$name: vpack extract failed"
  for file in a.txt sub/b.txt; do
    cmp -s "$tree/$file" "$out/$file" || fail "$name: $file extracted with other bytes"
    [[ -f $out/$file && $(stat -c %Y "$out/$file") == "$when" ]] || fail "$name: $file extracted with another time"
  done
  mkdir -p "$work/again"
  (cd "$tree" && "$vpack" create -q "$@" "${again[@]}" . </dev/null) || fail "$name: vpack create failed"
  for file in "${files[@]}"; do
    same_but_stamp "$work/$file" "$work/again/$file" ||
      fail "$file: vpack create $* writes"$'\n'"$(od -Ax -tx1 "$work/again/$file")"
  done
}
check_pack plain.pck stored 0 0 --mode store --no-checksums
check_pack compressed.pck lzh 1 0
[[ $(stat -c %a "$work/out/compressed.pck/a.txt") == 644 ]] || fail "compressed.pck: a.txt lost its recorded permissions"
check_pack span.pck stored 0 3 --mode store --no-checksums --volume-size 50

for name in "${!examples[@]}"; do
  fail "$name: an example that this test does not check"
done

((failures == 0)) || { echo "$failures failure(s)" >&2; exit 1; }
echo "formats examples: all checks passed"
