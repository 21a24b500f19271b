#!/usr/bin/env bash
# Installs what is missing, builds Velloran and starts it.
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)" --target velloran
exec build/src/app/velloran "$@"
