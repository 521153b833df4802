// Zoom by keyboard: Ctrl and "+" or "=" zooms in, Ctrl and "-" out, Ctrl and "0" back to 100 %.
(function () {
  const step = 0.2;
  const smallest = 0.2;
  const largest = 10;
  let zoom = 1;

  function setZoom(value) {
    zoom = Math.min(largest, Math.max(smallest, Math.round(value * 100) / 100));
    const label = window.__brisquel.metadata.currentWebview.label;
    window.__brisquel.invoke('plugin:webview|set_webview_zoom', { label, value: zoom }).catch(() => {});
  }

  window.addEventListener('keydown', (event) => {
    if (!(event.ctrlKey || event.metaKey) || event.altKey) {
      return;
    }
    if (event.key === '=' || event.key === '+') {
      setZoom(zoom + step);
    } else if (event.key === '-') {
      setZoom(zoom - step);
    } else if (event.key === '0') {
      setZoom(1);
    } else {
      return;
    }
    event.preventDefault();
  });
})();
