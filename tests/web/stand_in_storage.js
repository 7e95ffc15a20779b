// A stand-in for the browser's localStorage under node: items in a Map; with `refuse`
// every write throws, as a full store or one in private mode does.
globalThis.standInStorage = { items: new Map(), refuse: false };
globalThis.localStorage = {
  get length() {
    return standInStorage.items.size;
  },
  key(i) {
    return [...standInStorage.items.keys()][i] ?? null;
  },
  getItem(k) {
    return standInStorage.items.has(k) ? standInStorage.items.get(k) : null;
  },
  setItem(k, v) {
    if (standInStorage.refuse) throw new Error('QuotaExceededError: the store takes no more');
    standInStorage.items.set(String(k), String(v));
  },
  removeItem(k) {
    standInStorage.items.delete(k);
  },
};
