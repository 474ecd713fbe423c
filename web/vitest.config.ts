import { defineConfig } from 'vitest/config';
import { settings } from './vite.config.ts';

// The unit tests run the page's rules as a build with a built-in station has them.
export const TEST_STATION_URL = 'https://api.ferrolink.test';

export default defineConfig({
  define: { ...settings.define, __DEFAULT_STATION_URL__: JSON.stringify(TEST_STATION_URL) },
  test: { include: ['tests/unit/**/*.test.ts'], environment: 'node' },
});
