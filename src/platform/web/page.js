// The page around the game: the canvas and its scaling, keys, pointer and
// on-screen keys, sleeping and frames for the backend, sound, the replay
// mode, and window.topiary for the page's tests. Runs before the program
// (emcc --pre-js), in the same scope as Module.
var topiaryPage = (function () {
  'use strict';
  const W = 640, H = 432;
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const messageBox = document.getElementById('message');
  const keysRow = document.getElementById('keys');
  const api = { status: undefined, mode: 'live', snapshots: {}, messages: [], state: () => state() };
  window.topiary = api;

  // --- the address: live, or ?replay=FILE&until=MS ---
  const query = new URLSearchParams(location.search);
  const known = ['replay', 'until'];
  const problems = [];
  for (const name of query.keys())
    if (!known.includes(name)) problems.push('unknown parameter "' + name + '" in the address (the page takes replay and until)');
  let replay = null;
  if (query.has('replay') || query.has('until')) {
    const file = query.get('replay') || '';
    const until = query.get('until') || '';
    if (!file) problems.push('replay needs a script file name: ?replay=FILE&until=MS');
    else if (!/^\d{1,15}$/.test(until)) problems.push('until takes a whole number of milliseconds, not "' + until + '"');
    else replay = { file: file, until: until };
  }

  function message(text) {
    api.messages.push(text);
    messageBox.textContent = (messageBox.textContent ? messageBox.textContent + '\n' : '') + text;
  }
  problems.forEach(message);

  // --- sleeping: whole-millisecond timers; the game spins the last fraction ---
  // A wait of the game ends at the first clock reading of its last tick,
  // and what the step does next takes a fraction of a millisecond: a wake
  // a little after that tick begins still lets the next wait begin within
  // the same tick, and costs nothing. So a sleep's timer is set to land
  // just after the tick begins, going by how late timers have fired of
  // late; when that would leave the step too little of the tick, it is set
  // a millisecond shorter instead, and the game (WAIT1) spins through the
  // rest of the tick itself, where it sees the tick turn at once. Message
  // turns, which the browser does not clamp, cover what a timer cannot.
  const channel = new MessageChannel();
  const turns = [];
  channel.port1.onmessage = () => { const f = turns.shift(); if (f) f(); };
  function turn(f) { turns.push(f); channel.port2.postMessage(0); }
  // The last 16 samples of a time, for an estimate that follows the load.
  // A sample counts as `most` at most: a few long stalls (a collection,
  // another tab) must not make every later wait a spin, which would take no
  // more timer samples to recover from.
  function recent(initial, most) {
    const samples = new Array(16).fill(initial);
    let next = 0;
    return {
      add(x) { samples[next] = Math.min(x, most); next = (next + 1) % samples.length; },
      high() { return samples.slice().sort((a, b) => a - b)[12]; },  // a quarter above it
    };
  }
  const timerLate = recent(0.25, 1);  // how late a timer fires
  const stepBusy = recent(0.3, 1);    // from a wait's end to the game's next sleep
  const lateMarginMs = 0.3;           // for a timer or a step slower than those
  // The game goes on straight from its timer's task (through the promise),
  // so a timer of its next sleep is nested, and one under 4 ms is stretched
  // to 4 ms after a few: such a timer is set from a message turn instead.
  const nestedMinMs = 4;
  let resumedInTimer = false;
  let wakeAt = null;  // when the sleeping game wants the page back, if it sleeps
  let woke = null;    // when the last wait was over, while the game runs
  // Resolves when `until` is at most `spin` ms away; always after handing
  // the page back at least once.
  function sleepUntil(until, spin) {
    if (woke !== null && spin > 0) stepBusy.add(performance.now() - woke);
    woke = null;
    return new Promise(resolve => {
      const wake = from => {
        if (from === 'call') return turn(() => wake('turn'));
        wakeAt = null;
        // A wake before `until` spins up to it in the game.
        if (spin > 0) woke = Math.max(performance.now(), until);
        resumedInTimer = from === 'timer';
        resolve();
      };
      const step = from => {
        const now = performance.now(), left = until - now;
        if (left <= spin) return wake(from);
        const late = timerLate.high();
        let whole = Math.ceil(left - late);  // the first timer to land after `until`
        if (whole + late - left + stepBusy.high() > 1 - lateMarginMs) --whole;
        if (whole < 1 || (whole < nestedMinMs && from === 'call' && resumedInTimer)) {
          wakeAt = now;
          return turn(() => step('turn'));
        }
        const due = now + whole;
        wakeAt = due;
        setTimeout(() => {
          timerLate.add(performance.now() - due);
          step('timer');
        }, whole);
      };
      step('call');
    });
  }
  let wake = null;
  function waitForInput(ms) {
    return new Promise(resolve => {
      const timer = setTimeout(() => turn(done), ms);
      function done() { clearTimeout(timer); if (wake === done) wake = null; resumedInTimer = false; resolve(); }
      wake = done;
    });
  }
  function woken() { if (wake) { const f = wake; wake = null; turn(f); } }

  // --- frames: at most one per display frame ---
  let framePending = false;
  let lastScores = 0;
  // A frame costs about 2 ms with the page's rendering after it (its
  // callback about 1): one that would still be drawing when the game's
  // timer is due waits for the next display frame instead, so that the
  // game's wait does not end late.
  const frameCostMs = 3;
  const scoresCostMs = 15;
  function showFrame(pointer) {
    // Straight from the program's memory: no copy of the picture.
    context.putImageData(new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pointer, W * H * 4), W, H), 0, 0);
  }
  function drawFrame(now) {
    if (wakeAt !== null && wakeAt - performance.now() < frameCostMs) {
      requestAnimationFrame(drawFrame);
      return;
    }
    framePending = false;
    const pointer = Module._topiary_frame();
    if (pointer) showFrame(pointer);
    // The scores read the whole state (5-12 ms): once a second is enough for
    // a player, and not while the game is due back sooner than that, which
    // in a shot means at its next long pause; a replay (for tests) follows
    // every frame.
    const room = wakeAt === null || wakeAt - performance.now() > scoresCostMs;
    if (replay || (now - lastScores >= 1000 && room)) { lastScores = now; showScores(); }
  }
  function requestFrame() {
    if (framePending) return;
    framePending = true;
    requestAnimationFrame(drawFrame);
  }

  // --- scaling: the aspect kept, whole-number steps when the page holds them ---
  function fit() {
    const side = document.getElementById('side');
    const wide = window.innerWidth >= 640 + 280;
    const roomW = window.innerWidth - (wide ? side.offsetWidth + 24 : 0) - 8;
    const roomH = window.innerHeight - (keysRow.classList.contains('shown') ? 60 : 0) - 60;
    let scale = Math.min(roomW / W, roomH / H);
    if (scale >= 1) scale = Math.floor(scale);
    scale = Math.max(scale, 0.25);
    canvas.style.width = Math.round(W * scale) + 'px';
    canvas.style.height = Math.round(H * scale) + 'px';
  }
  window.addEventListener('resize', fit);
  document.getElementById('fullscreen').addEventListener('click', () => {
    const f = document.documentElement.requestFullscreen;
    if (f) document.documentElement.requestFullscreen().catch(() => {});
  });

  // --- sound: started by the first key or click, silent until then ---
  // The synthesizer (sound.js) is an ordinary script of the page: without
  // it the game plays on silently.
  const synth = window.topiarySynth || null;
  api.sound = synth;
  let audio = null;
  function startAudio() {
    if (audio) {
      // A context made outside the browser's idea of a gesture stays suspended.
      if (audio.state === 'suspended') audio.resume().catch(() => {});
      return;
    }
    try {
      if (typeof AudioContext !== 'undefined') audio = new AudioContext({ latencyHint: 'interactive' });
    } catch (e) {
      audio = null;
    }
    if (audio && audio.state === 'suspended') audio.resume().catch(() => {});
    if (synth) synth.start(audio);
  }
  // The desktop's beep: 880 Hz for 120 ms at 0.3, with 5 ms ramps.
  function beep() {
    if (!audio || audio.state !== 'running') return;
    const t = audio.currentTime, gain = audio.createGain(), tone = audio.createOscillator();
    tone.frequency.value = 880;
    gain.gain.setValueAtTime(0, t);
    gain.gain.linearRampToValueAtTime(0.3, t + 0.005);
    gain.gain.setValueAtTime(0.3, t + 0.115);
    gain.gain.linearRampToValueAtTime(0, t + 0.12);
    tone.connect(gain).connect(audio.destination);
    tone.start(t);
    tone.stop(t + 0.125);
  }
  function midi(message) { if (synth) synth.send(message); }

  // --- keys: the desktop's names; the ones the game takes do nothing else ---
  const named = {
    ArrowUp: 'Up', ArrowDown: 'Down', ArrowLeft: 'Left', ArrowRight: 'Right', Enter: 'Enter', Escape: 'Esc',
    ' ': 'Space', Backspace: 'Backspace', Tab: 'Tab', Home: 'Home', End: 'End', PageUp: 'PageUp',
    PageDown: 'PageDown', Insert: 'Insert', Delete: 'Delete', Clear: 'Clear',
  };
  for (let n = 1; n <= 12; ++n) named['F' + n] = 'F' + n;
  function keyName(e) {
    if (e.ctrlKey && !e.altKey && !e.metaKey && (e.key === 'c' || e.key === 'C')) return 'Ctrl+C';
    if (e.key === 'Home' && e.shiftKey) return 'Shift+Home';
    if (e.altKey || e.metaKey || e.ctrlKey) return null;
    return named[e.key] || null;
  }
  let running = false;
  window.addEventListener('keydown', e => {
    startAudio();
    keysRow.classList.remove('shown');
    if (!running) return;
    const name = keyName(e);
    if (name) {
      e.preventDefault();
      Module._topiary_key && Module.ccall('topiary_key', 'number', ['string'], [name]);
    } else if (e.key.length >= 1 && [...e.key].length === 1 && !e.ctrlKey && !e.altKey && !e.metaKey) {
      e.preventDefault();
      Module.ccall('topiary_text', null, ['string'], [e.key]);
    } else {
      return;
    }
    woken();
  });
  for (const button of keysRow.querySelectorAll('button')) {
    button.addEventListener('pointerdown', e => {
      e.preventDefault();
      startAudio();
      if (!running) return;
      Module.ccall('topiary_key', 'number', ['string'], [button.dataset.key]);
      woken();
    });
  }
  if (navigator.maxTouchPoints > 0 || matchMedia('(any-pointer: coarse)').matches) keysRow.classList.add('shown');

  // --- pointer: mouse, pen and touch alike; a second finger or a long press is the right button ---
  // A touch or pen presses the left button only once it moves or lifts: a
  // second finger before that, or the first held still for longPressMs,
  // makes the gesture the right button instead.
  const longPressMs = 500;
  const stillPx = 8;  // page pixels a held finger may wander and stay still
  let primary = null, pending = null, rightGesture = false;
  function where(e) {
    const r = canvas.getBoundingClientRect();
    const x = Math.floor((e.clientX - r.left) * W / r.width);
    const row = Math.floor((e.clientY - r.top) * H / r.height);
    return [Math.min(W - 1, Math.max(0, x)), Math.min(H - 1, Math.max(0, row))];
  }
  function sendAt(kind, [x, row], button) {
    if (!running) return;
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
    clearTimeout(pending.timer);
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
    clearTimeout(pending.timer);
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
      pending = { at, x: e.clientX, y: e.clientY, moves: [], timer: setTimeout(() => { if (pending) pressRight(pending.at); }, longPressMs) };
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

  // --- the scores beside the canvas, from the state the tests read ---
  function showScores() {
    if (!running || !Module._topiary_state) return;
    let s;
    try { s = JSON.parse(state()); } catch (e) { return; }
    const scores = document.getElementById('scores'), winner = document.getElementById('winner');
    const garden = s.FieldNo, a = s.SideScore[1], b = s.SideScore[2];
    if (!(garden >= 1)) return;
    const coins = n => n + (n === 1 ? ' coin' : ' coins');
    scores.textContent = 'Garden ' + garden + ' of 3 \u2014 side A: ' + coins(a) + ', side B: ' + coins(b);
    const over = garden === 3 && s.CoinNumber > 0 && s.CoinsThisField >= s.CoinNumber;
    winner.textContent = !over ? '' : a > b ? 'Side A won the game.' : b > a ? 'Side B won the game.' : 'The game is a draw.';
  }
  function state() {
    const pointer = Module._topiary_state();
    return UTF8ToString(pointer);
  }

  // --- start and end ---
  function finished(status) {
    showScores();
    running = false;
    api.status = status;
    document.getElementById('ended').classList.add('shown');
  }
  document.getElementById('again').addEventListener('click', () => location.reload());
  function snapshot(kind, name, bytes) {
    api.snapshots[name] = kind === 'state' ? new TextDecoder().decode(bytes) : bytes;
  }
  function fail(text, status) {
    message(text);
    api.status = status;
    document.getElementById('ended').classList.add('shown');
  }

  // A gzip file is unpacked here. A server may already have unpacked it on
  // the way (Content-Encoding), so the bytes say which it is.
  async function gunzip(bytes, url, what) {
    if (bytes.length < 2 || bytes[0] !== 0x1f || bytes[1] !== 0x8b) return bytes;
    try {
      const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
      return new Uint8Array(await new Response(stream).arrayBuffer());
    } catch (e) {
      throw new Error(what + ' ' + url + ' is damaged (' + e.message + ')');
    }
  }
  async function fetchInto(url, path, what) {
    let response;
    try {
      response = await fetch(url);
    } catch (e) {
      throw new Error('cannot fetch ' + what + ' ' + url + ' (' + e.message + ')');
    }
    if (!response.ok) throw new Error('cannot fetch ' + what + ' ' + url + ' (HTTP ' + response.status + ')');
    const bytes = await gunzip(new Uint8Array(await response.arrayBuffer()), url, what);
    const dir = path.substring(0, path.lastIndexOf('/'));
    if (dir) FS.mkdirTree(dir);
    FS.writeFile(path, bytes);
  }
  Module.noExitRuntime = true;
  Module.print = text => console.log(text);
  Module.printErr = text => console.log(text);
  Module.onAbort = what => fail('The game stopped: ' + what + '. Reload the page to start it again.', 3);
  Module.preRun = [() => {
    addRunDependency('topiary-data');
    // The font packed is a quarter of its size; a browser without
    // DecompressionStream takes it as it is.
    const font = typeof DecompressionStream === 'undefined' ? 'unifont_jp.hex' : 'unifont_jp.hex.gz';
    const loads = [fetchInto(font, '/usr/share/unifont/unifont_jp.hex', 'the font')];
    if (replay) loads.push(fetchInto(replay.file, '/replay/script', 'the replay script').catch(e => {
      message(e.message);
      replay.missing = true;
    }));
    Promise.all(loads).then(() => {
      removeRunDependency('topiary-data');
    }).catch(e => {
      // The program reports the missing font itself.
      message(e.message);
      removeRunDependency('topiary-data');
    });
  }];
  Module.onRuntimeInitialized = () => {
    running = true;
    fit();
    if (synth) synth.prefetch(message);
    if (replay) {
      api.mode = 'replay';
      Module.callMain(['--replay', replay.missing ? '/replay/missing' : '/replay/script', replay.file, '--until', replay.until]);
    } else {
      Module.callMain([]);
    }
  };
  fit();
  return { sleepUntil, waitForInput, requestFrame, showFrame, beep, midi, finished, message, snapshot };
})();
