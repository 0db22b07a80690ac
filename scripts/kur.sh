#!/usr/bin/env bash
# Installs the Debian packages the agent needs, by mode:
#   calistir  building and running the agent: compiler, libraries, tesseract;
#   test      all of that, and what the tests need: GoogleTest, benchmarks, the fuzz compiler,
#             the PDF tools, chromium, nodejs and the browser tests' packages.
# As root it runs apt-get; otherwise it prints the command and stops.
set -euo pipefail

kip=${1:-}
if [[ $kip != calistir && $kip != test ]]; then
  echo "kullanım: bash scripts/kur.sh calistir|test" >&2
  exit 2
fi

paketler=(
  build-essential g++ cmake ninja-build pkg-config
  libboost1.74-dev libsqlite3-dev nlohmann-json3-dev libssl-dev libicu-dev zlib1g-dev
  libcurl4-openssl-dev ca-certificates libfmt-dev libspdlog-dev libleptonica-dev freetds-dev
  tesseract-ocr tesseract-ocr-tur tesseract-ocr-eng
)
if [[ $kip == test ]]; then
  paketler+=(
    git python3 libfreetype-dev fonts-dejavu-core fonts-urw-base35
    libgtest-dev libgmock-dev googletest libbenchmark-dev libpugixml-dev
    clang libclang-rt-14-dev
    qpdf ghostscript poppler-utils
    chromium
  )
fi

eksik=()
for p in "${paketler[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || eksik+=("$p")
done

if ((${#eksik[@]})); then
  if [[ $(id -u) -eq 0 ]]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${eksik[@]}"
  else
    echo "eksik paketler var; şu komutu root olarak çalıştırın:"
    echo "  apt-get install -y ${eksik[*]}"
    exit 1
  fi
fi

[[ $kip == test ]] || exit 0

if ! command -v npm >/dev/null 2>&1; then
  if [[ $(id -u) -eq 0 ]]; then apt-get install -y -qq --no-install-recommends nodejs npm; else echo "npm yok: apt-get install -y nodejs npm"; exit 1; fi
fi

# Browser tests drive Debian's chromium through playwright-core (no browser download).
kok=$(cd "$(dirname "$0")/.." && pwd)
if [[ -f "$kok/tests/tarayici/package.json" && ! -d "$kok/tests/tarayici/node_modules/playwright-core" ]]; then
  (cd "$kok/tests/tarayici" && npm install --no-audit --no-fund --silent)
fi
