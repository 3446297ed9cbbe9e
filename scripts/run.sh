#!/usr/bin/env bash
# Builds the tool and starts it. With no argument it first starts the simulated
# module on a virtual serial port; with a device named (scripts/run.sh /dev/ttyUSB0)
# it links that device as a COM number and starts only the tool.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

exec build/app/tqm6c250
