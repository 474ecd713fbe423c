// Build settings in one module, so tests and the page read them the same way.
export const APP_VERSION = __FERROLINK_VERSION__;
export const DEFAULT_STATION_URL = __DEFAULT_STATION_URL__;
export const EXAMPLE_URL = __EXAMPLE_URL__;
