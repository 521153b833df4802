// The in-shell flag and the bridge runtime's internals object that the later scripts fill in.
(function () {
  Object.defineProperty(window, '__BRISQUEL_SHELL__', { value: true, enumerable: true });
  if (!Object.prototype.hasOwnProperty.call(window, '__brisquel')) {
    Object.defineProperty(window, '__brisquel', { value: { components: {} }, enumerable: true });
  }
})();
