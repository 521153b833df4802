// window.ipc: the page's line to the web engine's script-message handler "ipc".
Object.defineProperty(window, 'ipc', {
  value: Object.freeze({
    postMessage(message) {
      window.webkit.messageHandlers.ipc.postMessage(message);
    },
  }),
  enumerable: true,
});
