// Drag regions: a single primary-button press on an element marked with
// data-brisquel-drag-region (or on anything inside one) moves the window; a double click asks to
// toggle maximisation.
const dragRegionSelector = '[data-brisquel-drag-region]';

function inDragRegion(target) {
  return target !== null && typeof target.closest === 'function' && target.closest(dragRegionSelector) !== null;
}

document.addEventListener('mousedown', (event) => {
  if (event.button !== 0 || !inDragRegion(event.target)) {
    return;
  }
  if (event.detail === 1) {
    // Keeps the press from selecting text under the pointer while the window moves.
    event.preventDefault();
    window.__brisquel.invoke('plugin:window|start_dragging').catch(() => {});
  } else if (event.detail === 2) {
    window.__brisquel.invoke('plugin:window|internal_toggle_maximize').catch(() => {});
  }
});
