// Runs in <head>, before anything is painted: the stored theme and the font
// lists for this system go onto the root element at once, so a dark page never
// shows a light first frame while the main script loads. (A classic script
// file, because the page's Content-Security-Policy allows no inline script.)
// The main script applies the same stored theme again and owns it from then on.
try {
  if (localStorage.getItem('kx.theme') === 'dark') document.documentElement.setAttribute('data-theme', 'dark');
} catch (e) {
  // No storage: the light theme, as the main script will decide too.
}

// Font lists for the system the page runs on (see tokens.css).
if (/Linux/.test(navigator.userAgent) && !/Android/.test(navigator.userAgent))
  document.documentElement.setAttribute('data-fonts', 'linux');
