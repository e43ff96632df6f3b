#!/usr/bin/env bash
# Builds the Debian package build/kaoqin_<version>_<arch>.deb (as root on Debian 12) and
# checks it: desktop-file-validate, appstreamcli validate and lintian with no errors.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh -DCMAKE_INSTALL_PREFIX=/usr
rm -f build/kaoqin_*.deb
(cd build && cpack -G DEB >/dev/null)
deb=$(ls build/kaoqin_*.deb)

desktop-file-validate build/dist/kaoqin.desktop build/dist/kaoqin-report.desktop
appstreamcli validate --no-net --explain build/dist/org.kaoqin.kaoqin.metainfo.xml build/dist/org.kaoqin.report.metainfo.xml
# Errors fail the package; warnings and notes are shown.
lintian --fail-on error "$deb"
echo "$deb"
