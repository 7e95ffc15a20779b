// The page's own helps around the game, none of them the game's: what a screen reader hears,
// the lines said so far in this level, the first-play hint of the controls, the hint to turn
// a phone sideways, full screen, sound settings and the warning before leaving a level.
// Their settings are the page's, kept in the browser store under "hospital.page.".

const PREFIX = 'hospital.page.';

export function pageSetting(key, fallback) {
  try {
    const v = localStorage.getItem(PREFIX + key);
    return v === null ? fallback : v;
  } catch {
    return fallback;
  }
}

export function keepPageSetting(key, value) {
  try {
    localStorage.setItem(PREFIX + key, String(value));
  } catch {
    // A store that refuses writes keeps the setting for this visit only.
  }
}

function element(tag, props = {}, ...children) {
  const el = document.createElement(tag);
  Object.assign(el, props);
  el.append(...children);
  return el;
}

export class Helps {
  constructor(sound) {
    this.sound = sound;
    this.lines = [];
    this.inLevel = false;
    this.moved = pageSetting('moved', '') === '1';

    this.spoken = element('div', { id: 'spoken', className: 'visually-hidden' });
    this.spoken.setAttribute('role', 'status');
    this.spoken.setAttribute('aria-live', 'polite');

    this.hint = element('div', { className: 'hint', hidden: true });
    this.turn = element('div', { className: 'hint turn', hidden: true }, 'Turn your phone sideways for a wider view.');

    this.history = element('ol', { className: 'lines' });
    const volume = element('input', { type: 'range', min: '0', max: '100', id: 'volume' });
    volume.value = pageSetting('volume', '80');
    const mute = element('input', { type: 'checkbox', id: 'mute' });
    mute.checked = pageSetting('muted', '0') === '1';
    const apply = () => {
      keepPageSetting('volume', volume.value);
      keepPageSetting('muted', mute.checked ? '1' : '0');
      sound.setLevel(mute.checked ? 0 : Number(volume.value) / 100);
    };
    volume.addEventListener('input', apply);
    mute.addEventListener('change', apply);
    apply();
    const full = element('button', { type: 'button', className: 'button', textContent: 'Full screen' });
    full.hidden = !document.fullscreenEnabled;
    full.addEventListener('click', () => {
      if (document.fullscreenElement) document.exitFullscreen();
      else document.documentElement.requestFullscreen().catch(() => {});
    });
    const close = element('button', { type: 'button', className: 'button', textContent: 'Back to the game' });
    close.addEventListener('click', () => this.showOptions(false));
    this.options = element('div', { className: 'page-options', hidden: true },
      element('h2', { textContent: 'Options' }),
      element('label', { htmlFor: 'volume' }, 'Volume '), volume,
      element('label', { htmlFor: 'mute', className: 'check' }, mute, ' Mute all sound'),
      element('h3', { textContent: 'Said so far in this level' }), this.history,
      element('div', { className: 'row' }, full, close));
    this.options.setAttribute('role', 'dialog');
    this.options.setAttribute('aria-label', 'Options');
    this.open = element('button', { type: 'button', className: 'button options-button', textContent: 'Options' });
    this.open.setAttribute('aria-haspopup', 'dialog');
    this.open.addEventListener('click', () => this.showOptions(true));
    this.options.addEventListener('keydown', (e) => {
      if (e.key === 'Escape') {
        e.stopPropagation();
        this.showOptions(false);
      }
    });
    const hints = element('div', { className: 'hints' }, this.turn, this.hint);
    document.body.append(this.spoken, hints, this.open, this.options);

    window.addEventListener('beforeunload', (e) => {
      if (!this.inLevel) return;
      e.preventDefault();
      e.returnValue = '';
    });
    window.addEventListener('popstate', () => {
      if (!this.inLevel) return;
      if (window.confirm('Leave this level? What you did in it so far is lost.')) history.back();
      else history.pushState({ level: true }, '');
    });
  }

  get optionsOpen() { return !this.options.hidden; }

  // Under a full-screen ad nothing of the page can be reached either.
  cover(on) {
    this.open.inert = on;
    this.options.inert = on;
  }

  showOptions(on) {
    this.options.hidden = !on;
    if (on) this.options.querySelector('input').focus();
    else this.open.focus();
  }

  // Words for a screen reader; a bubble's words are also a line of the dialogue so far.
  say(text, dialogue) {
    if (!text) return;
    this.spoken.textContent = text;
    if (dialogue && this.lines.at(-1) !== text) {
      this.lines.push(text);
      this.history.append(element('li', { textContent: text }));
    }
  }

  // A new scene: its dialogue starts afresh; a level is guarded against leaving by mistake.
  scene(inLevel) {
    this.lines = [];
    this.history.replaceChildren();
    if (inLevel && !this.inLevel) history.pushState({ level: true }, '');
    this.inLevel = inLevel;
  }

  // Per frame, only what changed: the control hint until the player first moves, and the
  // hint to turn a phone held upright in a level.
  update(canMove, moving, touch, upright) {
    if (moving && canMove && !this.moved) {
      this.moved = true;
      keepPageSetting('moved', '1');
    }
    const hint = canMove && !this.moved;
    if (hint !== !this.hint.hidden) {
      this.hint.textContent = touch
        ? 'Touch the left half of the screen and drag to walk the doctor.'
        : 'Walk the doctor with the arrow keys or W A S D.';
      this.hint.hidden = !hint;
    }
    const turn = touch && this.inLevel && upright;
    if (turn !== !this.turn.hidden) this.turn.hidden = !turn;
  }
}
