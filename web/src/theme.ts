export type Theme = 'light' | 'dark';

const THEME_KEY = 'ferrolink.theme';

export function loadTheme(): Theme {
  try {
    return localStorage.getItem(THEME_KEY) === 'dark' ? 'dark' : 'light';
  } catch {
    return 'light';
  }
}

/** Shows the theme on the root element and remembers it; a storage that refuses is ignored. */
export function applyTheme(theme: Theme): void {
  document.documentElement.dataset.theme = theme;
  try {
    localStorage.setItem(THEME_KEY, theme);
  } catch {
    // The theme still holds until the page closes.
  }
}
