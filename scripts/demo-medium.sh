#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the demo installation medium: the setup program and "Vantrel.pck",
# packed in Good mode from the demo product, and signed with the secret key
# file SECRET when one is given.
# Usage: scripts/demo-medium.sh BUILD_DIR PRODUCT_DIR MEDIUM_DIR [SECRET]
set -euo pipefail
build=${1:?usage: demo-medium.sh BUILD_DIR PRODUCT_DIR MEDIUM_DIR [SECRET]}
product=${2:?}
medium=${3:?}
sign=()
[[ -n ${4:-} ]] && sign=(--sign "$4")
mkdir -p "$medium"
rm -f "$medium/Vantrel.pck" "$medium/setup"
cp "$build/installer/setup" "$medium/setup"

"$build/tools/vpack" create --mode good "${sign[@]}" "$medium/Vantrel.pck" "$product"/* </dev/null
