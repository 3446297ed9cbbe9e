#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the simulator need.
# Runs apt only when something is missing; uses sudo when not root.
set -euo pipefail

PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-serialport-dev libgl-dev
    qt6-charts-dev libqt6opengl6-dev qt6-translations-l10n
    qt6-tools-dev qt6-l10n-tools
    socat xvfb xauth x11-apps x11-utils imagemagick xdotool
    libmodbus-dev mbpoll python3-pymodbus
    fonts-wqy-microhei fonts-arphic-uming
    clang libfuzzer-14-dev libclang-rt-14-dev
    clang-format desktop-file-utils dpkg-dev file lintian appstream man-db
    libbenchmark-dev procps
    libmosquitto-dev libssl-dev openssl mosquitto mosquitto-clients
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then
    SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
