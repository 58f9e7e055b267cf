#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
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

"$build/tools/vpack" create --mode good "$medium/Vantrel.pck" "$product"/* </dev/null
