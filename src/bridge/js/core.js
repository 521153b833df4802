// Callback registry, the promise-returning invoke and the conversion of paths into custom-scheme
// addresses.
(function () {
  const internals = window.__brisquel;
  const callbacks = new Map();

  // One buffer for every draw: handing the engine a fresh typed array on each call costs more
  // than the draw itself.
  const randomWord = new Uint32Array(1);

  function randomId() {
    window.crypto.getRandomValues(randomWord);
    return randomWord[0];
  }

  function transformCallback(callback, once = false) {
    let id = randomId();
    while (callbacks.has(id)) {
      id = randomId();
    }
    callbacks.set(id, (data) => {
      if (once) {
        callbacks.delete(id);
      }
      return callback && callback(data);
    });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function runCallback(id, data) {
    const callback = callbacks.get(id);
    if (callback) {
      callback(data);
    } else {
      console.warn(`[brisquel] no callback is registered under id ${id}; the page may have been reloaded.`);
    }
  }

  // Calls made before the sender exists wait here and are sent in order once it appears.
  const queued = [];
  let queueTimer = null;

  function senderReady() {
    return typeof internals.postMessage === 'function';
  }

  function sendQueued() {
    if (!senderReady()) {
      return;
    }
    clearInterval(queueTimer);
    queueTimer = null;
    for (const message of queued.splice(0)) {
      internals.ipc(message);
    }
  }

  function invoke(cmd, payload = {}, options) {
    return new Promise((resolve, reject) => {
      const callback = transformCallback((result) => {
        resolve(result);
        callbacks.delete(error);
      }, true);
      const error = transformCallback((failure) => {
        reject(failure);
        callbacks.delete(callback);
      }, true);
      const message = { cmd, callback, error, payload, options };
      if (senderReady() && queued.length === 0) {
        internals.ipc(message);
        return;
      }
      queued.push(message);
      if (queueTimer === null) {
        queueTimer = setInterval(sendQueued, 50);
      }
    });
  }

  function convertFileSrc(path, protocol = 'brisquel') {
    return `${protocol}://localhost/${encodeURIComponent(path)}`;
  }

  function ipcUrl(cmd) {
    return convertFileSrc(cmd, 'ipc');
  }

  Object.assign(internals, {
    transformCallback,
    unregisterCallback,
    runCallback,
    callbacks,
    invoke,
    convertFileSrc,
    ipcUrl,
  });
})();
