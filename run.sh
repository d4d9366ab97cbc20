#!/usr/bin/env bash
# Installs what is missing, builds the program (with the data, pictures and
# fonts it needs beside it, not the tests, benchmarks or tools: ./test.sh
# builds those), and starts it from build/bin/ on the current X display.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel --target vyx-dps-dizer
# The hotkeys and the game window lookup speak X11 (XWayland on a Wayland
# desktop), so the windows go there too.
if [ -z "${DISPLAY:-}" ]; then
  echo "vyx-dps-dizer: no X display (DISPLAY is not set); start it from a desktop session." >&2
  exit 1
fi
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-xcb}"
if [ "$(id -u)" -ne 0 ]; then
  echo "vyx-dps-dizer: live capture needs root or the capture capabilities:" >&2
  echo "  sudo setcap cap_net_raw,cap_net_admin+eip build/bin/vyx-dps-dizer" >&2
fi
exec build/bin/vyx-dps-dizer "$@"
