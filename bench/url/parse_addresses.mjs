// Node's side of the station address benchmark: reads the list named on the
// command line, then runs one round of parsing it with the built-in URL class
// for every line that arrives on standard input, answering each with one JSON
// line: the processor and wall seconds of the round and the total href length.
import { readFileSync } from 'node:fs';
import { createInterface } from 'node:readline';

const addresses = readFileSync(process.argv[2], 'utf8').split('\n').filter((line) => line !== '');

// An href is always ASCII (hosts in punycode, everything else percent-encoded),
// so its length is its size in bytes.
function parseAll() {
  let hrefBytes = 0;
  for (const address of addresses) hrefBytes += new URL(address).href.length;
  return hrefBytes;
}

for await (const request of createInterface({ input: process.stdin })) {
  if (request !== 'round') break;
  const cpuStart = process.cpuUsage();
  const wallStart = process.hrtime.bigint();
  const hrefBytes = parseAll();
  const cpu = process.cpuUsage(cpuStart);
  const wallSeconds = Number(process.hrtime.bigint() - wallStart) / 1e9;
  console.log(JSON.stringify({ cpuSeconds: (cpu.user + cpu.system) / 1e6, wallSeconds, hrefBytes }));
}
