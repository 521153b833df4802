// Prototype freezing: no script of the page can add to or change what every object inherits.
Object.freeze(Object.prototype);
