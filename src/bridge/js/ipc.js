// The ipc function: under the "brownfield" pattern every message goes to the bootstrap sender.
(function () {
  const pattern = window.__brisquel.pattern;
  Object.defineProperty(window.__brisquel, 'ipc', {
    value: Object.freeze(function ipc(message) {
      if (pattern === 'brownfield') {
        window.__brisquel.postMessage(message);
      }
    }),
    enumerable: true,
  });
})();
