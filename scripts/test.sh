#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh -DKAOQIN_WERROR=ON
ctest --test-dir build --output-on-failure --timeout 600 -j2
