#!/usr/bin/env bash
# Installs the Debian packages kaoqin needs to build, run and test (as root), and the
# packages named as arguments (scripts/fuzz.sh adds its own).
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev libqt6sql6-sqlite libqt6sql6-psql qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
    libsodium-dev libpq-dev libbenchmark-dev openssl pxlib-dev libxlsxwriter-dev libsqlite3-dev libssl-dev
    fonts-noto-cjk fonts-dejavu-core
    xvfb xauth xdotool xclip imagemagick x11-utils openbox
    dbus-daemon at-spi2-core python3-pyatspi
    postgresql sqlite3 e2fsprogs poppler-utils unzip valgrind
    dpkg-dev file lintian desktop-file-utils appstream debootstrap
    "$@"
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
