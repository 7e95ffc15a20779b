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

// The response of a file whose body is counted as it streams; the deadline runs anew with
// every chunk, so a slow network that still delivers is waited for.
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
  const reader = response.body.getReader();
  const body = new ReadableStream({
    async pull(out) {
      let chunk;
      try {
        chunk = await reader.read();
      } catch (e) {
        clearTimeout(timer);
        out.error(reason(e));
        return;
      }
      if (chunk.done) {
        clearTimeout(timer);
        out.close();
        return;
      }
      arm();
      got += chunk.value.byteLength;
      progress.add(chunk.value.byteLength);
      out.enqueue(chunk.value);
    },
    cancel() {
      clearTimeout(timer);
      abort.abort();
    },
  });
  return new Response(body, { headers: { 'Content-Type': response.headers.get('Content-Type') ?? '' } });
}

// A promise that fails with a message naming the file if it has not settled in time.
export function withDeadline(promise, name, seconds) {
  let timer = 0;
  const late = new Promise((_, fail) => {
    timer = setTimeout(() => fail(new LoadError(`${name} did not arrive in ${seconds} s`)), seconds * 1000);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}
