#!/usr/bin/env bash
# Builds everything and runs every test (unit, HTTP, browser, fuzz smoke).
set -euo pipefail
kok=$(cd "$(dirname "$0")/.." && pwd)
bash "$kok/scripts/kur.sh" test
derleme=${TOLVA_DERLEME:-$kok/build}
# Release: with debug info the test build grows to about 9 GB.
cmake -S "$kok" -B "$derleme" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$derleme" -j"$(nproc)"
cd "$derleme"
ctest --output-on-failure -j"$(nproc)" --timeout 600
