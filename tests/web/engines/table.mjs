// Prints the figures that the engines' tests wrote (one JSON file per engine in DIR) as one
// table: node table.mjs DIR.
import { readFile, readdir } from 'node:fs/promises';
import { join } from 'node:path';

const dir = process.argv[2];
const engines = [];
for (const name of (await readdir(dir)).filter(file => file.endsWith('.json')).sort())
  engines.push(JSON.parse(await readFile(join(dir, name), 'utf8')));

const rect = r => (r ? `${r.width.toFixed(1)}x${r.height.toFixed(1)} at ${r.left.toFixed(1)},${r.top.toFixed(1)}` : '-');
const store = s => (s ? `${s.width}x${s.height}` : '-');
const stroke = s => (s ? `(${s.from}) -> (${s.to}) reached the game as (${s.game[0]}) -> (${s.game[1]})` : '-');
const rows = [
  ['engine', e => `${e.engine} ${e.version ?? ''}`],
  ['desktop 1280x720: playfield', e => rect(e.desktop?.field)],
  ["desktop: texts' store / field seen", e => `${store(e.desktop?.store)} / ${e.desktop?.shot ? `${e.desktop.shot.across}x${e.desktop.shot.down}` : '-'}`],
  ['460x330: playfield', e => rect(e.small?.field)],
  ["460x330: texts' store / field seen", e => `${store(e.small?.store)} / ${e.small?.shot ? `${e.small.shot.across}x${e.small.shot.down}` : '-'}`],
  ['460x330: a stroke', e => stroke(e.small?.stroke)],
  ['phone-sized: window', e => e.phone?.size ?? '-'],
  ['phone-sized: playfield', e => rect(e.phone?.field)],
  ["phone-sized: texts' store / field seen", e => `${store(e.phone?.store)} / ${e.phone?.shot ? `${e.phone.shot.across}x${e.phone.shot.down}` : '-'}`],
  ['phone-sized: a stroke', e => stroke(e.phone?.stroke)],
  ['phone-sized: the result box', e => rect(e.result)],
  ["at a ratio of 2 or 3: texts' store / field seen", e => {
    const dense = e['ratio 2'] ?? e['ratio 3'];
    return dense ? `${store(dense.store)} / ${dense.shot.across}x${dense.shot.down} (${e['ratio 2'] ? 2 : 3})` : '-';
  }],
  ['game frames a second', e => (e.fps ? e.fps.toFixed(1) : '-')],
  ['the error box without the core', e => e.error ?? '-'],
];
for (const [what, cell] of rows)
  console.log(`${what.padEnd(48)} | ${engines.map(cell).join(' | ')}`);
