// Saving the play: the runtime records every input as it reaches the world; this saves that
// recording as a scenario file, and the trace of the play beside it, as two downloads.
// A developer's tool, offered only with ?dev in the address: the button stands in the
// menu's first page and in the pause panel of a level.
import { buttonRow } from './ui.js';

const PLACES = ['MainPage', 'Panel2'];

function stamp() {
  return new Date().toISOString().replace(/[:.]/g, '-').slice(0, 19);
}

function download(name, text, type) {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

export class Saves {
  constructor(runtime) {
    this.runtime = runtime;
  }

  // The runtime gives no recording that the native runner would refuse; the button says why.
  save(button) {
    const recording = this.runtime.recording();
    if (!recording) {
      button.textContent = 'This play cannot be saved';
      button.title = this.runtime.error();
      console.warn(this.runtime.error());
      return;
    }
    const trace = this.runtime.trace();
    const when = stamp();
    download(`hospital-play-${when}.json`, recording, 'application/json');
    download(`hospital-play-${when}.trace.jsonl`, trace, 'application/x-ndjson');
  }

  // Called after each rebuild of the page's elements: the places are made anew with a scene.
  attach(root) {
    for (const name of PLACES) {
      const place = root.querySelector(`[data-object="${name}"]`);
      if (!place || place.querySelector(':scope .save-play')) continue;
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'button save-play';
      button.textContent = 'Save this play';
      button.addEventListener('click', () => this.save(button));
      buttonRow(place).append(button);
    }
  }
}
