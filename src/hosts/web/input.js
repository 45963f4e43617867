// The player's input: keys, the on-screen keys, and the pointer (mouse, pen
// and touch), turned into the game's keys and pointer events. Runs before
// the program (emcc --pre-js), before page.js, which starts it with what it
// needs of the page:
//   W, H: the game's screen in pixels; canvas, keysRow: the page's elements;
//   running(): whether the game takes input now;
//   woken(): input came, the game goes on;
//   startAudio(): the first key or touch starts the sound;
//   fit(): the canvas fitted again (the on-screen keys came or went).
var topiaryInput = function (page) {
  'use strict';
  // Named one by one: emcc's optimizer of the program's script drops a
  // destructuring declaration.
  const W = page.W, H = page.H, canvas = page.canvas, keysRow = page.keysRow;
  const running = page.running, woken = page.woken, startAudio = page.startAudio, fit = page.fit;

  // --- keys: the desktop's names, taken only while the canvas has focus ---
  // Only the keys the game reads are the game's: Tab, the function keys and
  // the browser's own shortcuts (with Ctrl, Alt or Meta) stay the browser's,
  // and so does all of it while the focus is elsewhere on the page. Ctrl+C
  // is the game's break, unless text is selected: then it copies.
  const named = {
    ArrowUp: 'Up', ArrowDown: 'Down', ArrowLeft: 'Left', ArrowRight: 'Right', Enter: 'Enter', Escape: 'Esc',
    ' ': 'Space', Backspace: 'Backspace', Home: 'Home', End: 'End', PageUp: 'PageUp',
    PageDown: 'PageDown', Insert: 'Insert', Delete: 'Delete', Clear: 'Clear',
  };
  function keyName(e) {
    if (e.ctrlKey && !e.altKey && !e.metaKey && (e.key === 'c' || e.key === 'C'))
      return String(window.getSelection() || '') ? null : 'Ctrl+C';
    if (e.altKey || e.metaKey || e.ctrlKey) return null;
    if (e.key === 'Home' && e.shiftKey) return 'Shift+Home';
    return named[e.key] || null;
  }
  window.addEventListener('keydown', () => {
    startAudio();
    if (keysRow.classList.contains('shown')) {
      keysRow.classList.remove('shown');
      fit();
    }
  });
  canvas.addEventListener('keydown', e => {
    if (!running() || e.isComposing) return;
    const name = keyName(e);
    if (name) {
      // A name the game does not know stays the browser's.
      if (!Module._topiary_key || !Module.ccall('topiary_key', 'number', ['string'], [name])) return;
    } else if ([...e.key].length === 1 && !e.ctrlKey && !e.altKey && !e.metaKey) {
      Module.ccall('topiary_text', null, ['string'], [e.key]);
    } else {
      return;
    }
    e.preventDefault();
    woken();
  });
  for (const button of keysRow.querySelectorAll('button')) {
    button.addEventListener('pointerdown', e => {
      e.preventDefault();
      startAudio();
      if (!running()) return;
      if (button.dataset.key === 'GiveUp') {
        // The right button, pressed and let go where the pointer is.
        sendAt(1, lastAt, 1);
        sendAt(2, lastAt, 1);
        return;
      }
      Module.ccall('topiary_key', 'number', ['string'], [button.dataset.key]);
      woken();
    });
  }
  if (navigator.maxTouchPoints > 0 || matchMedia('(any-pointer: coarse)').matches) keysRow.classList.add('shown');

  // --- pointer: mouse, pen and touch alike; a second finger is the right button ---
  // A touch or pen presses the left button only once it moves or lifts: a
  // second finger before that makes the gesture the right button instead.
  // A finger resting, however long, is never the right button: it would give
  // the game up unasked (the on-screen "Give up" key is the other way).
  const stillPx = 8;  // page pixels a held finger may wander and stay still
  let primary = null, pending = null, rightGesture = false;
  let lastAt = [0, 0];  // where the game last saw the pointer
  function where(e) {
    const r = canvas.getBoundingClientRect();
    const x = Math.floor((e.clientX - r.left) * W / r.width);
    const row = Math.floor((e.clientY - r.top) * H / r.height);
    return [Math.min(W - 1, Math.max(0, x)), Math.min(H - 1, Math.max(0, row))];
  }
  function sendAt(kind, [x, row], button) {
    if (!running()) return;
    lastAt = [x, row];
    Module._topiary_pointer(kind, x, row, button);
    woken();
  }
  function send(kind, e, button) { sendAt(kind, where(e), button); }
  // The moves of a drag's first moments follow its press a little later:
  // the game must see the button down where the drag began before it moves.
  const pressFirstMs = 30;
  let following = null;
  function pressPending() {
    if (!pending) return;
    sendAt(1, pending.at, 0);
    following = { moves: pending.moves, timer: setTimeout(flushMoves, pressFirstMs) };
    pending = null;
  }
  function flushMoves() {
    if (!following) return;
    clearTimeout(following.timer);
    for (const at of following.moves) sendAt(0, at, 0);
    following = null;
  }
  function pressRight(at) {
    pending = null;
    rightGesture = true;
    sendAt(1, at, 1);
  }
  canvas.addEventListener('pointerdown', e => {
    e.preventDefault();
    startAudio();
    canvas.focus();
    canvas.setPointerCapture(e.pointerId);
    if (e.pointerType === 'mouse') {
      send(0, e, 0);
      if (e.button === 0 || e.button === 2) send(1, e, e.button === 2 ? 1 : 0);
      return;
    }
    if (primary === null) {
      primary = e.pointerId;
      rightGesture = false;
      const at = where(e);
      sendAt(0, at, 0);
      pending = { at, x: e.clientX, y: e.clientY, moves: [] };
    } else if (pending) {
      pressRight(where(e));
    }
  });
  canvas.addEventListener('pointermove', e => {
    if (e.pointerType === 'mouse') return send(0, e, 0);
    if (e.pointerId !== primary || rightGesture) return;
    if (following) return following.moves.push(where(e));
    if (!pending) return send(0, e, 0);
    pending.moves.push(where(e));
    if (Math.hypot(e.clientX - pending.x, e.clientY - pending.y) > stillPx) pressPending();
  });
  function lift(e) {
    if (e.pointerType === 'mouse') {
      if (e.button === 0 || e.button === 2) send(2, e, e.button === 2 ? 1 : 0);
      return;
    }
    if (rightGesture) {
      // The first finger lifted ends the right-button gesture.
      rightGesture = false;
      send(2, e, 1);
      primary = null;  // the other finger, lifted later, is ignored
      return;
    }
    if (e.pointerId !== primary) return;
    primary = null;
    pressPending();
    flushMoves();
    send(2, e, 0);
  }
  canvas.addEventListener('pointerup', lift);
  canvas.addEventListener('pointercancel', lift);
  canvas.addEventListener('contextmenu', e => e.preventDefault());
};
