// Runs before the main script and before anything is painted: the stored theme
// and the font lists for this system go onto the root element first, so a dark
// page never shows a light first frame. (A classic script file, because the
// page's Content-Security-Policy allows no inline script. Deferred, so that
// reading the document does not wait for it: deferred scripts run in document
// order once it is read, and the page has nothing to paint before its main
// script has run.)
// The main script applies the same stored theme again and owns it from then on.
try {
  if (localStorage.getItem('kx.theme') === 'dark') document.documentElement.setAttribute('data-theme', 'dark');
  // The language too: it picks the faces the first frame is set in.
  if (localStorage.getItem('kx.lang') === 'en') document.documentElement.setAttribute('lang', 'en');
} catch (e) {
  // No storage: the light theme and Chinese, as the main script will decide too.
}

// Font lists for the system the page runs on (see tokens.css).
if (/Linux/.test(navigator.userAgent) && !/Android/.test(navigator.userAgent))
  document.documentElement.setAttribute('data-fonts', 'linux');
