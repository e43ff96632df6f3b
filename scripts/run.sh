#!/usr/bin/env bash
# Installs what is missing, builds, makes sure the default SQLite database exists and starts kaoqin.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
build/bin/kaoqin-admin init
exec build/bin/kaoqin
