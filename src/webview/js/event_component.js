// Removal of a page event listener: drops it from the dispatcher's table and releases its handler
// callback, so a late event finds nothing to call.
const events = window.__brisquel.event;
events.unregisterListener = function unregisterListener(event, eventId) {
  const handlerId = events.removeListener(event, eventId);
  if (handlerId !== undefined) {
    window.__brisquel.unregisterCallback(handlerId);
  }
};
