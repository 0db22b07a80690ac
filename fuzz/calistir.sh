#!/usr/bin/env bash
# Fuzz smoke runs of the document readers.
#   calistir.sh derle             builds the harnesses (clang, ASan+UBSan) in $TOLVA_FUZZ_DERLEME
#   calistir.sh HARNESS N         runs one harness (xml, zip, metin, pdf, mt940, camt053, ofx, tablo)
#                                 for N seconds from its seeds
# New inputs go to the build folder, never into the source tree.
set -euo pipefail
kok=$(cd "$(dirname "$0")/.." && pwd)
derleme=${TOLVA_FUZZ_DERLEME:-$kok/build-fuzz}

if [[ ${1:-} == derle ]]; then
  CXX=${TOLVA_FUZZ_CXX:-clang++} cmake -S "$kok/fuzz" -B "$derleme" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$derleme" -j"$(nproc)"
  exit 0
fi

ad=${1:?harness: xml, zip, metin, pdf, mt940, camt053, ofx or tablo}
sure=${2:-30}
bellek=3072
banka="$kok/libs/banka/tests/veri/banka"
case $ad in
  xml) tohumlar=("$kok/libs/belge/tests/veri/ubl" "$kok/libs/belge/tests/veri/xml") ;;
  zip) tohumlar=("$kok/fuzz/tohum/zip") ;;
  metin) tohumlar=("$kok/libs/belge/tests/veri/metin") ;;
  pdf) tohumlar=("$kok/fuzz/tohum/pdf") ;;
  mt940|camt053|ofx) tohumlar=("$banka") ;;
  # A small ZIP can unpack to a large worksheet: the sheet reader runs under a tighter limit.
  tablo) tohumlar=("$banka" "$kok/fuzz/tohum/zip"); bellek=2048 ;;
  *) echo "bilinmeyen harness: $ad" >&2; exit 2 ;;
esac
calisma="$derleme/calisma/$ad"
mkdir -p "$calisma/derlem" "$calisma/bulgu"
exec "$derleme/${ad}_fuzz" -max_total_time="$sure" -timeout=25 -rss_limit_mb="$bellek" -max_len=262144 \
  -print_final_stats=1 -artifact_prefix="$calisma/bulgu/" "$calisma/derlem" "${tohumlar[@]}"
