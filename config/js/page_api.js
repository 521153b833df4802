// The shell's global page API (window.brisquel); written with the page bridge.
