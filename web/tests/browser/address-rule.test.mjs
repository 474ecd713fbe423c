// The address rule's table (tests/address-rule) typed into the station dialog of the built page
// in Chromium, whose URL parser accepts some hosts the URL Standard refuses.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { test } from 'node:test';
import { useBrowser } from './harness.mjs';

const { open } = useBrowser();
const TABLE = new URL('../address-rule/', import.meta.url);
const STATION = '表';

test('the station dialog answers every address as the table says', async () => {
  const { cases } = JSON.parse(await readFile(new URL('cases.json', TABLE), 'utf8'));
  const driver = await readFile(new URL('driver.js', TABLE), 'utf8');
  const session = await open({
    storage: {
      'ferrolink.stations.v1': JSON.stringify({
        version: 1,
        selected: 'ferrolink',
        custom: [{ id: 'custom-table', name: STATION, baseUrl: 'https://table.example' }],
      }),
    },
  });
  // Evaluated as an expression through the debugging protocol, which the page's policy does not govern.
  const run = `new Promise((done) => (function () {\n${driver}\n}).call(null, ${JSON.stringify(STATION)}, ${JSON.stringify(cases)}, done))`;
  const { passed, failed } = await session.page.evaluate(run);
  console.log(`address rule in Chromium: ${passed} passed, ${failed.length} failed`);
  assert.deepEqual(failed, []);
  assert.equal(passed, cases.length);
  await session.close();
});
