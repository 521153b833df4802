// The window-state additions to window.brisquel: brisquel.windowState saves and restores window
// geometry through the "window-state" component's commands.
(function () {
  const brisquel = window.brisquel;
  if (brisquel === undefined || brisquel === null || brisquel.windowState !== undefined) {
    return;
  }

  // Which aspects of a window's geometry are saved and restored.
  const GeometryFlags = Object.freeze({
    SIZE: 1,
    POSITION: 2,
    MAXIMIZED: 4,
    VISIBLE: 8,
    DECORATIONS: 16,
    FULLSCREEN: 32,
    ALL: 63,
  });

  function invoke(command, payload = {}) {
    return window.__brisquel.invoke(`plugin:window-state|${command}`, payload);
  }

  // Flags left out travel as null, which the component reads as its configured flags.
  function flagsOrNull(flags) {
    return flags === undefined ? null : flags;
  }

  function currentLabel() {
    return brisquel.window.getCurrentWindow().label;
  }

  const windowState = {
    GeometryFlags,
    filename() {
      return invoke('filename');
    },
    restoreState(label, flags) {
      return invoke('restore_state', { label, flags: flagsOrNull(flags) });
    },
    restoreStateCurrent(flags) {
      return windowState.restoreState(currentLabel(), flags);
    },
    saveWindowState(flags) {
      return invoke('save_window_state', { flags: flagsOrNull(flags) });
    },
  };

  Object.defineProperty(brisquel, 'windowState', { value: Object.freeze(windowState), enumerable: true });
})();
