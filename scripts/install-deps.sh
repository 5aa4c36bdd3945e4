#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; quiet when all are present.
set -euo pipefail
pkgs=(qtbase5-dev libqt5serialport5-dev libkissfft-dev libwebrtc-audio-processing-dev
      cmake g++ make pkg-config libgtest-dev xvfb xauth socat sox)
# The filter-design script only.
if [ "${WITH_DESIGN:-0}" = 1 ]; then
  pkgs+=(python3 python3-numpy python3-scipy)
fi
# The fuzz targets (scripts/fuzz.sh): clang with its libFuzzer runtime.
if [ "${WITH_FUZZ:-0}" = 1 ]; then
  pkgs+=(clang-14 libclang-rt-14-dev)
fi
# The speech-fixture script only.
if [ "${WITH_FIXTURES:-0}" = 1 ]; then
  pkgs+=(espeak-ng)
fi
# Benchmark-only dependencies.
if [ "${WITH_BENCH:-0}" = 1 ]; then
  pkgs+=(libeigen3-dev libfftw3-dev)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
