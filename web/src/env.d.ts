/** Build settings, filled in by vite.config.ts. */
declare const __FERROLINK_VERSION__: string;
declare const __DEFAULT_STATION_URL__: string;
declare const __EXAMPLE_URL__: string;
