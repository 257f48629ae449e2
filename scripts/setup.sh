#!/usr/bin/env bash
# Installs the Debian packages Tessaline needs (only those missing), then
# configures and builds. Works as root on a fresh Debian 12 machine, or as a
# user with sudo.
#   scripts/setup.sh                 release build in build/release
#   scripts/setup.sh --sanitize      AddressSanitizer + UBSan build in build/asan (-Werror)
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
    build-essential cmake ninja-build pkg-config
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    qt6-base-dev qt6-charts-dev libqt6opengl6-dev  # Qt Charts' CMake package needs the OpenGL one
    qt6-multimedia-dev  # the audio/text view plays prompt wave files
    libpugixml-dev zlib1g-dev libssl-dev gettext
    libdeflate-dev  # restores received link payloads; zlib stays for compressing
    libgcrypt20-dev  # Blowfish for the link's payloads
    libre2-dev  # find, filter and highlight patterns: matching linear in the text
    clang libclang-rt-14-dev valgrind
    libxml2-utils  # xmllint: the XML tests check that saved files are well-formed
    libsdbus-c++-dev dbus-daemon  # the server's components on D-Bus; tests start a private daemon
    locales
    libsqlite3-dev libpq-dev  # the call history's engines
    postgresql  # the history tests start a private PostgreSQL server
    xvfb xauth  # the end-to-end test runs the application under a real X server (xvfb-run)
    desktop-file-utils  # checks the menu entry the package installs
    libtomlplusplus-dev  # the collector's configuration file
    libmicrohttpd-dev  # the collector's /metrics endpoint
    libsystemd-dev  # the collector tells systemd it is ready (sd_notify)
    prometheus  # promtool: checks the collector's metrics and alert rules in the tests
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A locale with a decimal comma, so the tests can show that the files the
# program writes do not depend on the user's locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

mode="release"
[ "${1:-}" = "--sanitize" ] && mode="asan"
if [ "$mode" = "asan" ]; then
    cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DTESSALINE_SANITIZE=ON -DTESSALINE_WERROR=ON -DTESSALINE_BENCH=OFF
else
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "build/$mode" -j "$(nproc)"
