function (value) {
  if (value instanceof ArrayBuffer || ArrayBuffer.isView(value) || Array.isArray(value)) {
    return { contentType: 'application/octet-stream', data: value };
  }
  const data = JSON.stringify(value, (_key, item) => {
    if (item instanceof Map) {
      return Object.fromEntries(item.entries());
    }
    if (item instanceof Uint8Array) {
      return Array.from(item);
    }
    if (item instanceof ArrayBuffer) {
      return Array.from(new Uint8Array(item));
    }
    if (item !== null && typeof item === 'object' && typeof item.__brisquelToIpc === 'function') {
      return item.__brisquelToIpc();
    }
    return item;
  });
  return { contentType: 'application/json', data };
}
