#!/usr/bin/env bash
# Installs what is missing, builds, and plays the bundled example program:
# its records are listed and its layers written as Targa files to out/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
program="${1:-examples/showcase.bin}"
build/qgen dump "$program"
build/qgen render "$program" -o out
