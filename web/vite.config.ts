import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';
import preact from '@preact/preset-vite';

// The one place that decides the built-in station and the example address; a distributor
// sets them with FERROLINK_DEFAULT_STATION_URL and FERROLINK_EXAMPLE_URL at build time.
// Without a station of their own the page has no built-in one: the user adds theirs first.
const defaultStationUrl = builtInStationUrl(process.env.FERROLINK_DEFAULT_STATION_URL ?? '');
const exampleUrl = process.env.FERROLINK_EXAMPLE_URL || 'https://relay.example/v1';

/**
 * The built-in station's address, or '' for none. A host under a name reserved never to
 * resolve (.example, .invalid) can never answer, so it counts as none; anything else that is
 * not a plain HTTPS base address stops the build rather than ship a station that cannot work.
 */
export function builtInStationUrl(text: string): string {
  const trimmed = text.trim();
  if (trimmed === '') return '';
  let url: URL;
  try {
    url = new URL(trimmed);
  } catch {
    throw new Error(`FERROLINK_DEFAULT_STATION_URL: not an address: ${trimmed}`);
  }
  if (url.protocol !== 'https:' || url.username || url.password || url.search || url.hash) {
    throw new Error(`FERROLINK_DEFAULT_STATION_URL: not an HTTPS base address: ${trimmed}`);
  }
  if (/\.(?:example|invalid)$/.test(url.hostname)) return '';
  return url.href.replace(/\/+$/, '').replace(/\/v1$/, '');
}

// The application version lives in the CMake project line, nowhere else.
function cmakeProjectVersion(): string {
  const cmake = readFileSync(fileURLToPath(new URL('../CMakeLists.txt', import.meta.url)), 'utf8');
  const match = /project\(\s*ferrolink\s+VERSION\s+(\d+\.\d+\.\d+)/.exec(cmake);
  if (!match) throw new Error('CMakeLists.txt: no "project(ferrolink VERSION x.y.z" line');
  return match[1];
}

export const settings = {
  base: '/',
  plugins: [preact()],
  define: {
    __FERROLINK_VERSION__: JSON.stringify(cmakeProjectVersion()),
    __DEFAULT_STATION_URL__: JSON.stringify(defaultStationUrl),
    __EXAMPLE_URL__: JSON.stringify(exampleUrl),
  },
  server: { host: '127.0.0.1', port: 1420, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
};

export default defineConfig(settings);
