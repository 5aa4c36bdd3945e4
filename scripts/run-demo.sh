#!/usr/bin/env bash
# The main job: installs what is missing, builds in Release, and runs
#  1. the station flow: Corbelle drives Sleetwick's console mode, which flashes the
#     bundled sample image, a MAC address and a key into the simulated chip;
#  2. Ambrel on a generated 8-channel recording.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DWB_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
echo "built: build/flashtool/Sleetwick build/stationscript/Corbelle build/demo/Ambrel build/tools/chipsim/chipsim"

work=$(mktemp -d)
sim_pid=""
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

echo
echo "== Station flow: Corbelle -> Sleetwick (console mode) -> chipsim"
link=$work/ttySIM0
build/tools/chipsim/chipsim --link "$link" --dump "$work/flash.hex" --transcript "$work/transcript.txt" &
sim_pid=$!
for _ in $(seq 100); do [ -e "$link" ] && break; sleep 0.05; done
cp flashtool/samples/sample.hex "$work/"
mac=a1b2c3d4e5f6
key=00112233445566778899aabbccddeeff
cd "$work"
export SLEETWICK="$top/build/flashtool/Sleetwick" SLEETWICK_EXTRA_PORTS="$link" QT_QPA_PLATFORM=offscreen
echo "\$ Corbelle --taskid 1 --timeout 30000 isp $link '' $mac $key sample.hex"
"$top/build/stationscript/Corbelle" --taskid 1 --timeout 30000 isp "$link" "" "$mac" "$key" sample.hex
echo "\$ Corbelle --taskid 1 --timeout 30000 readmac $link"
"$top/build/stationscript/Corbelle" --taskid 1 --timeout 30000 readmac "$link"
echo "\$ Corbelle --taskid 1 --timeout 30000 isleave $link"
"$top/build/stationscript/Corbelle" --taskid 1 --timeout 30000 isleave "$link"
echo "station log: $(wc -l < record_1.log) entries in record_1.log; Sleetwick's log: $(wc -l < zUpgrade.log) lines in zUpgrade.log"
kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; sim_pid=""
echo "simulated chip's flash after the run: $(grep -c '^:10' flash.hex) data records in its dump"
cd "$top"

echo
echo "== Ambrel: 5 s of 7 microphones and 1 reference through demo/examples/passthrough.conf"
sox -q -n -r 16000 -b 16 -c 8 "$work/in.wav" synth 5 pinknoise vol 0.3
echo "\$ Ambrel demo/examples/passthrough.conf in.wav out.wav -t"
build/demo/Ambrel demo/examples/passthrough.conf "$work/in.wav" "$work/out.wav" -t > "$work/timing.txt"
echo "$(grep -c '^RTF:' "$work/timing.txt") per-block \"RTF:\" lines, then:"
grep -v '^RTF:' "$work/timing.txt"
echo "output: $(soxi -c "$work/out.wav") channel(s), $(soxi -r "$work/out.wav") Hz, $(soxi -D "$work/out.wav") s"
