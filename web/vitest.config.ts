import { defineConfig } from 'vitest/config';
import { settings } from './vite.config.ts';

export default defineConfig({
  define: settings.define,
  test: { include: ['tests/unit/**/*.test.ts'], environment: 'node' },
});
