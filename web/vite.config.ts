import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';
import preact from '@preact/preset-vite';

// The one place that decides the built-in station and the example address; a distributor
// overrides them with FERROLINK_DEFAULT_STATION_URL and FERROLINK_EXAMPLE_URL at build time.
const defaultStationUrl = process.env.FERROLINK_DEFAULT_STATION_URL || 'https://api.ferrolink.example';
const exampleUrl = process.env.FERROLINK_EXAMPLE_URL || 'https://relay.example/v1';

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
