// The bridge pattern: "brownfield", messages go straight to the sender (no isolation frame).
Object.defineProperty(window.__brisquel, 'pattern', { value: 'brownfield', enumerable: true });
