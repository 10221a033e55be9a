#!/bin/sh
# Live list parsing benchmark: bench/live/run.sh [BUILD_DIR]
# Needs the bench_live target built (ninja -C BUILD_DIR bench_live) and node with npm for the
# comparison parser, which is installed once into BUILD_DIR/bench-node.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
bin=$build/bench/live/bench_live
list=$build/bench/live/channels-50000.m3u
node_dir=$build/bench-node

[ -x "$bin" ] || { echo "build bench_live first: ninja -C $build bench_live" >&2; exit 1; }
[ -f "$list" ] || "$bin" generate "$list" 50000 >/dev/null
if [ ! -d "$node_dir/node_modules/iptv-playlist-parser" ]; then
    mkdir -p "$node_dir"
    (cd "$node_dir" && npm install --no-audit --no-fund iptv-playlist-parser >/dev/null)
fi

timing=$("$bin" time "$list" 9)
memory=$("$bin" mem "$list")
node_timing=$(node "$here/iptv_parser_bench.js" "$node_dir" "$list" 5)
echo "$timing"; echo "$memory"; echo "$node_timing"

value() { printf '%s\n' "$1" | awk -v k="$2" '$1 == k { print $2 }'; }
bytes=$(value "$timing" bytes)
read_ms=$(value "$timing" read_ms)
parse_ms=$(value "$timing" parse_ms)
node_ms=$(value "$node_timing" node_parse_ms)
extra_kb=$(value "$memory" extra_peak_kb)
awk -v b="$bytes" -v r="$read_ms" -v p="$parse_ms" -v n="$node_ms" -v m="$extra_kb" 'BEGIN {
    printf "parse / read            %.2fx\n", p / r
    printf "parse / iptv-playlist-parser %.3fx (goal <= 0.1x)\n", p / n
    printf "extra peak / file size  %.2fx (goal <= 3x)\n", m * 1024 / b
}'
