#!/bin/sh
# Installs every Debian package the project needs. Safe to run again:
# apt-get is only called when something is missing.
set -e
PKGS="build-essential cmake ninja-build pkg-config git
qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webengine-dev-tools
libqt6webenginecore6-bin libqt6svg6 qt6-qpa-plugins libqt6sql6-sqlite libsqlite3-dev libgl-dev libxkbcommon-dev
libgtest-dev libgmock-dev libbenchmark-dev
libcpp-httplib-dev
clang libclang-rt-14-dev
xvfb xauth imagemagick poppler-utils fonts-dejavu-core fonts-liberation curl
mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 wine
dpkg-dev file binutils man-db desktop-file-utils appstream"
missing=""
for p in $PKGS; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
if [ -n "$missing" ]; then
    echo "setup: installing$missing"
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO=sudo
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update
    $SUDO apt-get install -y --no-install-recommends $missing
fi
