// Times the npm package iptv-playlist-parser on the same file: node iptv_parser_bench.js MODULE_DIR FILE RUNS
const fs = require('fs');
const path = require('path');
const [moduleDir, file, runsText] = process.argv.slice(2);
const parser = require(path.join(moduleDir, 'node_modules', 'iptv-playlist-parser'));
const runs = Math.max(1, parseInt(runsText || '5', 10));
const content = fs.readFileSync(file, 'utf8');
const times = [];
let items = 0;
for (let r = 0; r < runs; ++r) {
  const t0 = process.hrtime.bigint();
  const result = parser.parse(content);
  times.push(Number(process.hrtime.bigint() - t0) / 1e6);
  items = result.items.length;
}
times.sort((a, b) => a - b);
console.log(`node_channels ${items}`);
console.log(`node_parse_ms ${times[Math.floor(times.length / 2)].toFixed(3)}`);
