// Separator constants of this platform's paths.
Object.defineProperty(window.__brisquel, 'path', {
  value: Object.freeze({ sep: '/', delimiter: ':' }),
  enumerable: true,
});
