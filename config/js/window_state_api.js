// The window-state additions to window.brisquel; written with the page bridge.
