#!/usr/bin/env bash
# Makes the demo installation medium: the setup program and "Vantrel.pck",
# packed in Good mode from the demo product.
# Usage: scripts/demo-medium.sh BUILD_DIR PRODUCT_DIR MEDIUM_DIR
set -euo pipefail
build=${1:?usage: demo-medium.sh BUILD_DIR PRODUCT_DIR MEDIUM_DIR}
product=${2:?}
medium=${3:?}
mkdir -p "$medium"
rm -f "$medium/Vantrel.pck" "$medium/setup"
cp "$build/installer/setup" "$medium/setup"

files=("$product"/*)
if "$build/tools/vpack" create --help >/dev/null 2>&1; then
  "$build/tools/vpack" create --mode good "$medium/Vantrel.pck" "${files[@]}" >/dev/null
else
  # The command-line tool cannot write packs in this build: the tests' writer
  # makes the same single-volume pack.
  "$build/tests/installer/test_pack_writer" --mode good "$medium/Vantrel.pck" "${files[@]}"
fi
