#!/usr/bin/env bash
# Builds the agent and runs it (folder: $TOLVA_AJAN_KLASOR, else ./tolva-ajan).
set -euo pipefail
kok=$(cd "$(dirname "$0")/.." && pwd)
bash "$kok/scripts/kur.sh" calistir
derleme=${TOLVA_DERLEME:-$kok/build}
cmake -S "$kok" -B "$derleme" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVA_TESTLER=OFF -DTOLVA_BENCH=OFF >/dev/null
cmake --build "$derleme" -j"$(nproc)" --target tolva-agent
exec "$derleme/apps/agent/tolva-agent"
