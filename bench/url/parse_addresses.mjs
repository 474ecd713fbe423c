// Parses every line of the given file with Node's built-in URL class and prints
// one JSON line: the best of ten rounds, in addresses per second of processor
// time and of wall time, and the total length of the hrefs.
import { readFileSync } from 'node:fs';

const addresses = readFileSync(process.argv[2], 'utf8').split('\n').filter((line) => line !== '');

function parseAll() {
  let hrefBytes = 0;
  for (const address of addresses) hrefBytes += Buffer.byteLength(new URL(address).href);
  return hrefBytes;
}

let bestCpu = Infinity;
let bestWall = Infinity;
let hrefBytes = 0;
for (let round = 0; round < 10; round += 1) {
  const cpuStart = process.cpuUsage();
  const wallStart = process.hrtime.bigint();
  hrefBytes = parseAll();
  const cpu = process.cpuUsage(cpuStart);
  bestWall = Math.min(bestWall, Number(process.hrtime.bigint() - wallStart) / 1e9);
  bestCpu = Math.min(bestCpu, (cpu.user + cpu.system) / 1e6);
}
console.log(JSON.stringify({
  count: addresses.length,
  cpuRate: addresses.length / bestCpu,
  wallRate: addresses.length / bestWall,
  hrefBytes,
}));
