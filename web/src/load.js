// Fetching the game's files at the first visit: all at once (index.html already asked the
// browser for them), each counted into the loading bar as its bytes arrive, each with a
// deadline, so that a stalled network ends in a message naming the file instead of a
// page that waits for ever.

// A file that stops arriving for this long fails the load (?deadline=SECONDS to try it).
export const DEADLINE_SECONDS = 20;

export class LoadError extends Error {}

// Sums the bytes of every file against their sizes known from the build, and shows it.
export class Progress {
  constructor(bar, total) {
    this.bar = bar;
    this.total = Math.max(1, total);
    this.done = 0;
  }

  add(bytes) {
    this.done = Math.min(this.total, this.done + bytes);
    const fraction = this.done / this.total;
    this.bar.style.setProperty('--done', fraction.toFixed(3));
    this.bar.setAttribute('aria-valuenow', String(Math.round(fraction * 100)));
  }
}

const kib = (n) => `${(n / 1024).toFixed(0)} KiB`;

// A file's response, as the browser gave it (so that it may keep the wasm it compiles from
// it), and `arrived`, which resolves once its body is all there. The body is counted from a
// copy as it streams; the deadline runs anew with every chunk, so a slow network that still
// delivers is waited for. Whatever reads the response should, when that fails, wait for
// `arrived`: it fails with the message naming the file.
export async function fetchCounted(url, name, size, progress, seconds) {
  const abort = new AbortController();
  let got = 0;
  let timer = 0;
  const arm = () => {
    clearTimeout(timer);
    timer = setTimeout(() => abort.abort(new LoadError(got === 0
      ? `${name} did not arrive in ${seconds} s`
      : `${name} stopped arriving: nothing more came in ${seconds} s after ${kib(got)} of ${kib(size)}`)), seconds * 1000);
  };
  const reason = (e) => (abort.signal.aborted ? abort.signal.reason : new LoadError(`${name} could not be fetched: ${e?.message ?? e}`));
  arm();
  let response;
  try {
    response = await fetch(url, { signal: abort.signal });
  } catch (e) {
    clearTimeout(timer);
    throw reason(e);
  }
  if (!response.ok) {
    clearTimeout(timer);
    abort.abort();
    throw new LoadError(`${name}: the server answered ${response.status} ${response.statusText}`);
  }
  const reader = response.clone().body.getReader();
  const arrived = (async () => {
    try {
      for (;;) {
        const chunk = await reader.read();
        if (chunk.done) return;
        arm();
        got += chunk.value.byteLength;
        progress.add(chunk.value.byteLength);
      }
    } catch (e) {
      throw reason(e);
    } finally {
      clearTimeout(timer);
    }
  })();
  arrived.catch(() => {});
  return { response, arrived };
}

// Reads a counted file with `read`; a failure is told by the file's own message if the
// file did not arrive, or else as `otherwise` says.
export async function readCounted(counted, read, otherwise) {
  try {
    return await read(counted.response);
  } catch (e) {
    await counted.arrived;
    throw e instanceof LoadError ? e : new LoadError(otherwise(e));
  }
}

// A promise that fails with a message naming the file if it has not settled in time.
export function withDeadline(promise, name, seconds) {
  let timer = 0;
  const late = new Promise((_, fail) => {
    timer = setTimeout(() => fail(new LoadError(`${name} did not arrive in ${seconds} s`)), seconds * 1000);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}
