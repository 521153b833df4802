// Page-side sender of bridge messages. Rendered once per process: the invocation key lives in this
// function scope only, never in the sender's own source text. The names between at signs are the
// bridge's own, put in when the program is built (page_names_gen).
;(function () {
  const serialize = __BRISQUEL_SERIALIZE_FN__;
  const osName = __BRISQUEL_OS_NAME__;
  const channelFetchCommand = __BRISQUEL_CHANNEL_FETCH_CMD__;
  const invokeKey = __BRISQUEL_INVOKE_KEY__;

  // Set for the rest of this document once a custom-scheme call could not be delivered.
  let customProtocolBlocked = false;

  function useCustomProtocol(cmd) {
    return !customProtocolBlocked && (osName !== 'android' || cmd === channelFetchCommand);
  }

  function readAnswer(response) {
    const kind = (response.headers.get('Content-Type') || '').split(',')[0];
    if (kind === 'application/json') {
      return response.json();
    }
    if (kind === 'text/plain') {
      return response.text();
    }
    return response.arrayBuffer();
  }

  function sendByMessageHandler(message) {
    const { data } = serialize({
      cmd: message.cmd,
      callback: message.callback,
      error: message.error,
      options: { ...message.options, customProtocolIpcBlocked: customProtocolBlocked },
      payload: message.payload,
      '@INVOKE_KEY_FIELD@': invokeKey,
    });
    window.ipc.postMessage(data);
  }

  function sendByCustomProtocol(message) {
    const { cmd, callback, error, payload, options } = message;
    const { contentType, data } = serialize(payload);
    const headers = new Headers((options && options.headers) || {});
    headers.set('Content-Type', contentType);
    headers.set('@CALLBACK_HEADER@', String(callback));
    headers.set('@ERROR_HEADER@', String(error));
    headers.set('@INVOKE_KEY_HEADER@', invokeKey);
    fetch(window.__brisquel.ipcUrl(cmd), { method: 'POST', body: data, headers })
      .then((response) => {
        const id = response.headers.get('@RESULT_HEADER@') === 'ok' ? callback : error;
        return readAnswer(response).then((body) => [id, body]);
      })
      .then(
        ([id, body]) => {
          // Outside the fallback's reach: a failing callback must not resend the call.
          try {
            window.__brisquel.runCallback(id, body);
          } catch (failure) {
            console.error(failure);
          }
        },
        (failure) => {
          console.warn('[brisquel] custom-scheme IPC failed, falling back to the message handler:', failure);
          customProtocolBlocked = true;
          postMessage(message);
        },
      );
  }

  function postMessage(message) {
    if (useCustomProtocol(message.cmd)) {
      sendByCustomProtocol(message);
    } else {
      sendByMessageHandler(message);
    }
  }

  // Value only: not writable, not enumerable, not configurable.
  Object.defineProperty(window.__brisquel, 'postMessage', { value: postMessage });
})();
