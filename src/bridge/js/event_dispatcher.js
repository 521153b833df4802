// Page-side table of event listeners: the shell's event component delivers each event to the
// handler callbacks registered for it.
(function () {
  const internals = window.__brisquel;
  // Event name -> Map(listener id -> handler callback id).
  const listeners = new Map();

  internals.event = {
    registerListener(event, eventId, handlerId) {
      if (!listeners.has(event)) {
        listeners.set(event, new Map());
      }
      listeners.get(event).set(eventId, handlerId);
    },
    listenersOf(event) {
      return Array.from((listeners.get(event) || new Map()).keys());
    },
    dispatch(event, payload) {
      const handlers = listeners.get(event);
      if (!handlers) {
        return;
      }
      for (const [eventId, handlerId] of handlers) {
        internals.runCallback(handlerId, { event, id: eventId, payload });
      }
    },
    // Forgets one listener and gives back its handler callback id (undefined when unknown).
    removeListener(event, eventId) {
      const handlers = listeners.get(event);
      if (!handlers || !handlers.has(eventId)) {
        return undefined;
      }
      const handlerId = handlers.get(eventId);
      handlers.delete(eventId);
      if (handlers.size === 0) {
        listeners.delete(event);
      }
      return handlerId;
    },
  };
})();
