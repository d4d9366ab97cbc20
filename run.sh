#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program from build/bin/.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel
if [ ! -x build/bin/vyx-dps-dizer ]; then
  echo "vyx-dps-dizer: the program entry is not built yet."
  exit 0
fi
exec build/bin/vyx-dps-dizer "$@"
