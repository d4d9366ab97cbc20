#!/usr/bin/env bash
# The one list of Debian packages the build, the program and the tests need.
# Checks with dpkg; installs what is missing (apt-get update once) when root,
# otherwise prints the exact command and fails.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  libopencc-dev libopencc-data
  qt6-base-dev qt6-translations-l10n libx11-dev libxtst-dev xvfb xauth
  libpcap-dev iproute2
  libcurl4-openssl-dev ca-certificates openssl
  fonts-jetbrains-mono fonts-noto-cjk
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "[deps] installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
else
  echo "[deps] missing packages; run as root:"
  echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
  exit 1
fi
