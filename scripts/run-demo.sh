#!/usr/bin/env bash
# The main job: installs what is missing, builds in Release, and runs
#  1. the station flow: Corbelle drives Sleetwick's console mode, which flashes the
#     bundled sample image, a MAC address and a key into the simulated chip;
#  2. Ambrel on a generated 8-channel recording.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
# Transcript, flash dump, logs and recordings of the run stay here.
out=$top/build/demo-run
mkdir -p "$out"
rm -f "$out"/*

echo "== Installing missing packages (quiet when all are present)"
scripts/install-deps.sh
echo "== Building in Release (full log in build/demo-run/build.log)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DWB_TESTS=OFF >"$out/build.log"
# One progress line per tenth of the build.
if ! cmake --build build -j"$(nproc)" 2>&1 | tee -a "$out/build.log" | awk '
    /^\[ *[0-9]+%\]/ { p = substr($0, 2, index($0, "%") - 2) + 0
                       if (p >= step) { printf "  build %3d%%\n", p; fflush(); step = p - p % 10 + 10 } }'; then
  tail -n 30 "$out/build.log"
  exit 1
fi
echo "built: build/flashtool/Sleetwick build/stationscript/Corbelle build/demo/Ambrel build/tools/chipsim/chipsim"

work=$(mktemp -d)
sim_pid=""
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

# The segments of an Intel HEX file in order, one line each: its bytes as lower-case pairs.
# A segment ends at an extended-address record or where the addresses stop following on.
hex_segments() {
  awk '
    function num(s,   i, v) { v = 0; s = toupper(s)
                              for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789ABCDEF", substr(s, i, 1)) - 1
                              return v }
    /^:/ { n = num(substr($0, 2, 2)); type = substr($0, 8, 2)
           if (type == "04") { if (seg != "") print seg; seg = ""; base = num(substr($0, 10, 4)) * 65536; next }
           if (type != "00") next
           at = base + num(substr($0, 4, 4))
           if (seg != "" && at != following) { print seg; seg = "" }
           seg = seg tolower(substr($0, 10, 2 * n)); following = at + n }
    END { if (seg != "") print seg }' "$1"
}

# The bytes the chip stored for each segment header of the transcript ("cpbin INDEX FLASH SIZE RUN").
flash_segments() {
  sed -n 's/.* < "\(cp\|ap\)\{0,1\}bin [0-9a-fA-F]* \([0-9a-fA-F]*\) \([0-9a-fA-F]*\) .*/\2 \3/p' "$1" |
    while read -r flash size; do
      od -An -v -tx1 -j $((16#$flash)) -N $((16#$size)) "$2" | tr -d ' \n'
      echo
    done
}

echo
echo "== Station flow: Corbelle -> Sleetwick (console mode) -> chipsim"
link=$work/ttySIM0
build/tools/chipsim/chipsim --link "$link" --dump "$out/flash.bin" --dump-format raw \
  --transcript "$out/transcript.txt" &
sim_pid=$!
for _ in $(seq 100); do [ -e "$link" ] && break; sleep 0.05; done
cp flashtool/samples/sample.hex "$out/"
mac=a1b2c3d4e5f6
key=00112233445566778899aabbccddeeff
cd "$out"
export SLEETWICK="$top/build/flashtool/Sleetwick" SLEETWICK_EXTRA_PORTS="$link" QT_QPA_PLATFORM=offscreen
echo "\$ Corbelle --taskid 1 --timeout 30000 isp $link '' $mac $key sample.hex"
"$top/build/stationscript/Corbelle" --taskid 1 --timeout 30000 isp "$link" "" "$mac" "$key" sample.hex
echo "\$ Corbelle --taskid 1 --timeout 30000 readmac $link"
"$top/build/stationscript/Corbelle" --taskid 1 --timeout 30000 readmac "$link"
echo "\$ Corbelle --taskid 1 --timeout 30000 isleave $link"
"$top/build/stationscript/Corbelle" --taskid 1 --timeout 30000 isleave "$link"
echo "station log: $(wc -l < record_1.log) entries in record_1.log; Sleetwick's log: $(wc -l < zUpgrade.log) lines in zUpgrade.log"
kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; sim_pid=""
expected=$(hex_segments sample.hex)
stored=$(flash_segments transcript.txt flash.bin)
if [ -n "$expected" ] && [ "$expected" = "$stored" ]; then
  echo "flash matches the image: $(echo "$expected" | wc -l) segment(s) of sample.hex, byte for byte"
else
  echo "flash does not match the image (segments of sample.hex vs. the chip's flash at the downloaded addresses)"
  exit 1
fi
cd "$top"

echo
echo "== Ambrel: 5 s of 7 microphones and 1 reference through demo/examples/passthrough.conf"
sox -q -n -r 16000 -b 16 -c 8 "$out/in.wav" synth 5 pinknoise vol 0.3
echo "\$ Ambrel demo/examples/passthrough.conf in.wav out.wav -t"
build/demo/Ambrel demo/examples/passthrough.conf "$out/in.wav" "$out/out.wav" -t > "$out/timing.txt"
echo "$(grep -c '^RTF:' "$out/timing.txt") per-block \"RTF:\" lines, then:"
grep -v '^RTF:' "$out/timing.txt"
echo "output: $(soxi -c "$out/out.wav") channel(s), $(soxi -r "$out/out.wav") Hz, $(soxi -D "$out/out.wav") s"
echo
# Named from the folder itself, so the list cannot miss a file.
echo "kept in build/demo-run: $(ls "$out" | paste -sd ' ' -)"
