// The lasting copy of the game's progress: IndexedDB, each write committed with strict
// durability and counted as kept only once its transaction completes. localStorage stays
// the fast copy the runtime writes at once (web/host/local_preferences.*). The runtime reads
// both at start, the committed copy first: a browser killed before it writes localStorage to
// disk, or one whose localStorage refuses writes, still has the committed copy here.
const PREFIX = 'hospital.pref.';
const DB = 'hospital';
const ITEMS = 'prefs';

function request(r) {
  return new Promise((ok, fail) => {
    r.onsuccess = () => ok(r.result);
    r.onerror = () => fail(r.error);
  });
}

function done(tx) {
  return new Promise((ok, fail) => {
    tx.oncomplete = () => ok();
    tx.onerror = () => fail(tx.error);
    tx.onabort = () => fail(tx.error ?? new Error('the write was abandoned'));
  });
}

export class LastingStore {
  constructor(db, committed) {
    this.db = db;
    this.committed = committed; // full key -> value, as committed; kept up to date by attach()
  }

  // Opens the store and makes the fast copy agree with it before the runtime reads: the
  // committed values win; an item only the fast copy holds was never committed (the
  // browser died first), so it is written again. Resolves with null when this browser
  // keeps no IndexedDB (the runtime then says progress may not be kept).
  static async open() {
    let db;
    try {
      const opening = indexedDB.open(DB, 1);
      opening.onupgradeneeded = () => opening.result.createObjectStore(ITEMS);
      db = await request(opening);
    } catch (e) {
      console.warn(`progress is kept only in localStorage: IndexedDB cannot be opened (${e?.message ?? e})`);
      return null;
    }
    const tx = db.transaction(ITEMS, 'readonly');
    const [keys, values] = await Promise.all([
      request(tx.objectStore(ITEMS).getAllKeys()),
      request(tx.objectStore(ITEMS).getAll()),
    ]);
    const committed = new Map(keys.map((k, i) => [k, values[i]]));
    const store = new LastingStore(db, committed);
    const uncommitted = [];
    try {
      for (const [key, value] of committed) {
        if (typeof key === 'string' && key.startsWith(PREFIX) && localStorage.getItem(key) !== value) localStorage.setItem(key, value);
      }
      for (let i = 0; i < localStorage.length; i++) {
        const key = localStorage.key(i);
        if (key !== null && key.startsWith(PREFIX) && !committed.has(key)) uncommitted.push([key, localStorage.getItem(key)]);
      }
    } catch (e) {
      console.warn(`the fast copy of the progress cannot be brought up to date: ${e?.message ?? e}`);
    }
    if (uncommitted.length) {
      await store.write(uncommitted);
      for (const [key, value] of uncommitted) committed.set(key, value);
    }
    return store;
  }

  // Resolves once every item is committed to disk; rejects when the browser refused them.
  write(items) {
    const tx = this.db.transaction(ITEMS, 'readwrite', { durability: 'strict' });
    const objects = tx.objectStore(ITEMS);
    for (const [key, value] of items) objects.put(value, key);
    return done(tx);
  }

  // The runtime's writes: each answered to it by ticket once committed (or refused).
  attach(M) {
    M.hospitalLasting = this.committed;
    M.hospitalDurable = (key, value, ticket) => {
      const answer = (ok) => {
        if (ok) this.committed.set(key, value);
        M._hospital_store_committed(ticket, ok ? 1 : 0);
      };
      let writing;
      try {
        writing = this.write([[key, value]]);
      } catch (e) {
        writing = Promise.reject(e);
      }
      writing.then(() => answer(true), (e) => {
        console.warn(`${key} could not be kept: ${e?.message ?? e}`);
        answer(false);
      });
    };
  }
}

// A browser without IndexedDB still hears of every write, and answers it refused at once
// (after the runtime's call returns), so the player is told progress may not be kept.
export function attachNoLastingStore(M) {
  M.hospitalDurable = (key, value, ticket) => queueMicrotask(() => M._hospital_store_committed(ticket, 0));
}
