// The page around the game: the address and the replay mode, messages,
// sleeping and frames for the backend, the canvas and its scaling, the
// controls and the scores beside it, the program's start and end, and
// window.topiary for the page's tests. Runs before the program (emcc
// --pre-js), in the same scope as Module, after the page's sound (audio.js)
// and input (input.js), which it starts; the canvas is drawn by a worker
// of its own (drawer.js) where the browser can.
var topiaryPage = (function () {
  'use strict';
  const W = 640, H = 432;
  const canvas = document.getElementById('screen');
  const messageBox = document.getElementById('message');
  const keysRow = document.getElementById('keys');
  const api = { status: undefined, mode: 'live', snapshots: {}, messages: [], state: () => state() };
  window.topiary = api;
  let context = null;  // where the page itself draws
  let running = false;  // the program has started and not ended: it takes input and frames

  // --- the address: live, ?replay=FILE&until=MS, or a game online:
  // ?host (a new room), ?join=CODE, ?watch=CODE ---
  const query = new URLSearchParams(location.search);
  const known = ['replay', 'until', 'host', 'join', 'watch'];
  const problems = [];
  for (const name of query.keys())
    if (!known.includes(name)) problems.push('unknown parameter "' + name + '" in the address (the page takes replay and until, or host, join or watch)');
  // Online, the relay is the page's own server: the same host and port, on
  // WebSocket (wss:// for a page served over https).
  let online = null;
  const onlineRoles = ['host', 'join', 'watch'].filter(r => query.has(r));
  if (onlineRoles.length > 1 || (onlineRoles.length && (query.has('replay') || query.has('until')))) {
    problems.push('the address asks for more than one of host, join, watch and replay');
  } else if (onlineRoles.length) {
    const role = onlineRoles[0];
    // The code as typed: the program tidies it and says when it is no code.
    const code = role === 'host' ? '' : (query.get(role) || '').slice(0, 64);
    const relay = (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/';
    if (location.protocol !== 'http:' && location.protocol !== 'https:') problems.push('a game online needs the page served by the relay (./play --serve)');
    else if (role !== 'host' && !code) problems.push(role + ' needs a room code: ?' + role + '=CODE');
    else online = { role, code, relay };
  }
  let replay = null;
  if (query.has('replay') || query.has('until')) {
    const file = query.get('replay') || '';
    const until = query.get('until') || '';
    if (!file) problems.push('replay needs a script file name: ?replay=FILE&until=MS');
    else if (!/^\d{1,15}$/.test(until)) problems.push('until takes a whole number of milliseconds, not "' + until + '"');
    else replay = { file: file, until: until };
  }
  // Replay scripts come from the page's own site only: an address on the
  // page is anyone's to write, and a script from elsewhere would play
  // whatever that site sends under this page's name.
  if (replay) {
    let url = null;
    try { url = new URL(replay.file, location.href); } catch (e) { url = null; }
    if (!url || url.origin !== location.origin || url.origin === 'null') {
      problems.push('the replay script "' + replay.file + '" is not on this site: replay scripts are fetched only from ' +
                    location.origin + ' (give a file name or a path on this site)');
      replay.refused = true;
    }
  }

  function message(text) {
    api.messages.push(text);
    messageBox.textContent = (messageBox.textContent ? messageBox.textContent + '\n' : '') + text;
  }
  problems.forEach(message);

  // --- sleeping: the game catches up a few steps at a time ---
  // The game runs a little behind the page clock (the backend keeps the
  // lag): a wait that is over by the page clock ends at once, without
  // handing the page back, and one that is not sleeps here until it is, and
  // on to the start of the next display frame when one is coming. So a
  // shot's steps run two or three at a time, each wait ending at the very
  // tick it asks for, and the page wakes about twice a frame, not at every
  // step. Browser timers count whole milliseconds and fire late by fractions
  // of one; here that only moves the next catching-up, never the game's pace.
  const channel = new MessageChannel();
  const turns = [];
  channel.port1.onmessage = () => { const f = turns.shift(); if (f) f(); };
  function turn(f) { turns.push(f); channel.port2.postMessage(0); }
  // The most a sleep goes on past its wait's end for a display frame that
  // is coming: half a frame, so that a bounce's note leaves the game at most
  // about that late (with a whole frame, a note's first sample could come
  // more than 30 ms after its bounce); and a hidden page, with no frames,
  // still wakes.
  const frameWaitMs = 8;
  let sleeper = null;  // { until, resolve, timer } while the game sleeps to a time
  function sleepUntil(until) {
    return new Promise(resolve => {
      sleeper = { until, resolve, timer: 0 };
      offerFrame();
      armSleeper(frameComing() ? frameWaitMs : 0);
    });
  }
  function armSleeper(extraMs) {
    clearTimeout(sleeper.timer);
    sleeper.timer = setTimeout(wakeSleeper, Math.max(0, Math.ceil(sleeper.until - performance.now() + extraMs)));
  }
  function wakeSleeper() {
    const s = sleeper;
    if (!s) return;
    sleeper = null;
    clearTimeout(s.timer);
    s.resolve();
  }
  // A display frame begins: the game catches up if its wait is over (true).
  function frameBegins() {
    if (!sleeper || performance.now() < sleeper.until) return false;
    wakeSleeper();
    return true;
  }
  // Hands the page back once, in the middle of long work.
  function yieldTurn() {
    return new Promise(resolve => {
      turn(resolve);
      offerFrame();
    });
  }
  let wake = null;
  function waitForInput(ms) {
    return new Promise(resolve => {
      const timer = setTimeout(() => turn(done), ms);
      function done() { clearTimeout(timer); if (wake === done) wake = null; resolve(); }
      wake = done;
      offerFrame();
    });
  }
  // For the tests: the game has taken all the input it was given and sleeps
  // until more comes (a menu, a prompt, the placing or the drag waiting).
  api.awaitingInput = () => wake !== null;
  // Input came: a game waiting for it goes on now, and one sleeping to a
  // time goes on as soon as that has come, not at the next frame.
  function woken() {
    if (wake) { const f = wake; wake = null; turn(f); }
    if (sleeper) {
      if (performance.now() >= sleeper.until) turn(wakeSleeper);
      else armSleeper(0);
    }
  }

  // --- frames: at most one per display frame, only the bands that changed ---
  // Where the browser can, a worker (drawer.js) owns the canvas
  // (OffscreenCanvas) and draws it off this thread, which the game shares
  // with the page: a frame then costs this thread only the copy of the bands
  // that changed, taken while the game waits, and never holds up the game's
  // next step. The worker grants each next frame from its own display-frame
  // callback.
  // Elsewhere the page draws here, from its display-frame callback. Either
  // callback also wakes the game whose wait is over (frameBegins).
  const bandCount = 24, bandRows = 18;
  let frameDirty = false;  // the screen changed since the last frame taken
  let framePending = false;
  let drawer = null;       // the worker, or null where the page draws
  let drawerReady = false;  // the worker takes a frame now
  const reads = new Map();
  let nextRead = 0;
  api.drawing = 'page';
  // Buffers for the bands on their way to the worker, used again: a new
  // one costs its first writes (the system's fresh pages) more than the copy.
  const spares = [];
  function startDrawer() {
    try {
      if (typeof canvas.transferControlToOffscreen !== 'function' || typeof OffscreenCanvas === 'undefined' ||
          !new OffscreenCanvas(1, 1).getContext('2d')) return;
      // A file of the site beside the page. A worker refused here throws
      // before the canvas is handed over, and the page draws.
      const worker = new Worker('drawer.js');
      const offscreen = canvas.transferControlToOffscreen();
      worker.onmessage = e => {
        const m = e.data;
        if (m.spare) spares.push(m.spare);
        if (m.ready) {
          // The worker's display frame began: a game whose wait is over
          // catches up, and its next sleep hands over the frame; otherwise
          // the frame goes now.
          drawerReady = true;
          if (!frameBegins()) offerFrame();
        } else if (m.read !== undefined) {
          reads.get(m.read)(m.pixels);
          reads.delete(m.read);
        }
      };
      worker.onerror = e => message('The picture stopped (' + (e.message || 'its worker failed') + '). Reload the page to start again.');
      worker.postMessage({ canvas: offscreen }, [offscreen]);
      drawer = worker;
      api.drawing = 'worker';
    } catch (e) {
      drawer = null;  // the page draws
    }
  }
  // [first row, rows] of each run of changed bands.
  function runsOf(bands) {
    const runs = [];
    for (let b = 0; b < bandCount;) {
      if (!(bands >>> b & 1)) { ++b; continue; }
      let e = b;
      while (e < bandCount && bands >>> e & 1) ++e;
      runs.push([b * bandRows, (e - b) * bandRows]);
      b = e;
    }
    return runs;
  }
  // Straight from the program's memory where the page draws; a copy of
  // just the changed rows for the worker.
  function draw(pointer, bands, forced) {
    const runs = runsOf(bands);
    if (!drawer) {
      const image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pointer, W * H * 4), W, H);
      for (const run of runs) context.putImageData(image, 0, 0, 0, run[0], W, run[1]);
      return;
    }
    const bytes = new Uint8Array(spares.pop() || new ArrayBuffer(W * H * 4));
    let at = 0;
    for (const run of runs) {
      const from = pointer + run[0] * W * 4, size = run[1] * W * 4;
      bytes.set(HEAPU8.subarray(from, from + size), at);
      at += size;
    }
    drawer.postMessage({ runs, bytes: bytes.buffer, forced }, [bytes.buffer]);
  }
  // The picture at the end of a run, now.
  function showFrame(pointer, bands) { draw(pointer, bands, true); }
  // The game's picture, taken only while the game waits.
  function takeFrame() {
    const pointer = Module._topiary_frame();
    if (!pointer) return false;
    const bands = Module._topiary_frame_bands();
    if (bands) draw(pointer, bands, false);
    showScores();
    return bands !== 0;
  }
  function offerFrame() {
    if (!drawer || !frameDirty || !drawerReady || !running) return;
    frameDirty = false;
    if (takeFrame()) drawerReady = false;
  }
  // Whether a display frame is coming, which will wake the game (frameBegins).
  function frameComing() { return drawer ? !drawerReady : framePending; }
  function drawFrame() {
    framePending = false;
    frameDirty = false;
    takeFrame();
    frameBegins();
  }
  function requestFrame() {
    frameDirty = true;
    if (drawer || framePending) return;
    framePending = true;
    requestAnimationFrame(drawFrame);
  }
  startDrawer();
  if (!drawer) context = canvas.getContext('2d', { alpha: false });
  // The canvas as it is, RGBA: for the tests.
  api.pixels = () => {
    if (!drawer) return Promise.resolve(context.getImageData(0, 0, W, H).data);
    return new Promise(resolve => {
      reads.set(nextRead, resolve);
      drawer.postMessage({ read: nextRead++, height: H });
    });
  };

  // --- scaling: the aspect kept, whole-number steps when the page holds them ---
  // The room is the visible part of the page (the visual viewport), never
  // window.innerWidth: on a phone that grows with a page wider than the
  // screen, so a canvas sized from it stays too wide. The canvas, and the
  // on-screen keys under it, fit the screen in either orientation; the side
  // panel goes beside it when there is room and below it otherwise.
  function room() {
    const root = document.documentElement, v = window.visualViewport;
    let w = root.clientWidth, h = root.clientHeight;
    // At the visual viewport's own size: a player's pinch zoom does not
    // shrink the canvas.
    if (v) { w = Math.min(w, v.width * v.scale); h = Math.min(h, v.height * v.scale); }
    return [w, h];
  }
  function fit() {
    const side = document.getElementById('side');
    const [w, h] = room();
    const wide = w >= W + side.offsetWidth + 24;
    const keysShown = keysRow.classList.contains('shown');
    const roomW = w - (wide ? side.offsetWidth + 24 : 0) - 8;
    // Under the canvas: the on-screen keys where they show, else the controls.
    const below = keysShown ? keysRow.offsetHeight + 8 : 60;
    const roomH = h - below - 8;
    let scale = Math.min(roomW / W, roomH / H);
    if (scale >= 1) scale = Math.floor(scale);
    scale = Math.max(scale, 0.25);
    canvas.style.width = Math.floor(W * scale) + 'px';
    canvas.style.height = Math.floor(H * scale) + 'px';
  }
  window.addEventListener('resize', fit);
  if (window.visualViewport) window.visualViewport.addEventListener('resize', fit);
  document.getElementById('fullscreen').addEventListener('click', () => {
    const f = document.documentElement.requestFullscreen;
    if (f) document.documentElement.requestFullscreen().catch(() => {});
  });

  // --- sound (audio.js) ---
  const startAudio = topiaryAudio.start, beep = topiaryAudio.beep;
  api.sound = topiaryAudio.synth;
  // `lateMs`: how far behind the page clock the game was as it sent the
  // message; the benchmark of the notes' latency keeps the note-ons' when asked.
  function midi(message, lateMs) {
    topiaryAudio.midi(message);
    if (api.noteLateness && (message & 0xF0) === 0x90 && message >>> 16 > 0) api.noteLateness.push(lateMs);
  }

  // --- input (input.js): keys, the on-screen keys, the pointer ---
  topiaryInput({ W, H, canvas, keysRow, running: () => running, woken, startAudio, fit });

  // --- the scores beside the canvas, from the game's own counts ---
  let scoresShown = '';
  function showScores() {
    if (!Module._topiary_scores) return;
    const numbers = UTF8ToString(Module._topiary_scores());
    if (numbers === scoresShown) return;  // the page's text is left alone
    scoresShown = numbers;
    let garden, a, b, perGarden, found, atMenu;
    try { [garden, a, b, perGarden, found, atMenu] = JSON.parse(numbers); } catch (e) { return; }
    if (!(garden >= 1)) return;
    const scores = document.getElementById('scores'), winner = document.getElementById('winner');
    const coins = n => n + (n === 1 ? ' coin' : ' coins');
    const over = garden === 3 && perGarden > 0 && found >= perGarden;
    // Back at the menu, a game given up leaves no score behind; a finished
    // one keeps its result until the next starts.
    if (atMenu && !over) {
      scores.textContent = 'No game now.';
      winner.textContent = '';
      return;
    }
    scores.textContent = 'Garden ' + garden + ' of 3 \u2014 side A: ' + coins(a) + ', side B: ' + coins(b);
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
  // Online, the program's lines (the relay out of reach, a code no room
  // has, the guest come or gone) are the player's to read.
  Module.printErr = text => { console.log(text); if (online) message(text); };
  Module.onAbort = what => fail('The game stopped: ' + what + '. Reload the page to start it again.', 3);
  Module.preRun = [() => {
    addRunDependency('topiary-data');
    // The font packed is a quarter of its size; a browser without
    // DecompressionStream takes it as it is.
    const font = typeof DecompressionStream === 'undefined' ? 'unifont_jp.hex' : 'unifont_jp.hex.gz';
    const loads = [fetchInto(font, '/usr/share/unifont/unifont_jp.hex', 'the font')];
    if (replay && replay.refused) replay.missing = true;
    else if (replay) loads.push(fetchInto(replay.file, '/replay/script', 'the replay script').catch(e => {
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
    // The keys go to the game from the start, until the player clicks elsewhere.
    canvas.focus({ preventScroll: true });
    topiaryAudio.prefetch(message);
    if (online) {
      api.mode = 'online';
      api.online = { role: online.role, code: null };
      showOnline();
      Module.callMain(online.role === 'host' ? ['--host', '--relay', online.relay]
                                             : ['--' + online.role, online.code, '--relay', online.relay]);
    } else if (replay) {
      api.mode = 'replay';
      Module.callMain(['--replay', replay.missing ? '/replay/missing' : '/replay/script', replay.file, '--until', replay.until]);
    } else {
      Module.callMain([]);
    }
  };
  // --- Play online: a room made or joined by reloading the page with its address ---
  const onlineBox = document.getElementById('online-room');
  function go(params) { location.search = params; }
  document.getElementById('online-create').addEventListener('click', () => go('?host'));
  const codeInput = document.getElementById('online-code');
  const typed = () => encodeURIComponent(codeInput.value.trim());
  document.getElementById('online-join').addEventListener('click', () => { if (typed()) go('?join=' + typed()); else codeInput.focus(); });
  document.getElementById('online-watch').addEventListener('click', () => { if (typed()) go('?watch=' + typed()); else codeInput.focus(); });
  codeInput.addEventListener('keydown', e => { if (e.key === 'Enter' && typed()) go('?join=' + typed()); });
  function showOnline() {
    const r = api.online;
    onlineBox.textContent = '';
    if (r.role === 'host' && !r.code) { onlineBox.textContent = 'Asking the relay for a room\u2026'; return; }
    if (r.role !== 'host') {
      onlineBox.textContent = (r.role === 'join' ? 'Playing side B in room ' : 'Watching room ') + online.code.toUpperCase() +
        (r.role === 'join' ? '; the host plays side A and the menus.' : '.');
      return;
    }
    // The link that joins the room, and one to watch it.
    const base = location.origin + location.pathname;
    const line = document.createElement('span');
    line.append('Room ');
    const code = document.createElement('strong');
    code.id = 'online-code-shown';
    code.textContent = r.code;
    line.append(code, '. You play side A and the menus; the other player joins with the code or this link: ');
    const join = document.createElement('a');
    join.id = 'online-join-link';
    join.href = base + '?join=' + r.code;
    join.textContent = join.href;
    const watch = document.createElement('a');
    watch.href = base + '?watch=' + r.code;
    watch.textContent = 'watch';
    line.append(join, ' (or ', watch, ').');
    onlineBox.append(line);
  }
  function roomGiven(code) {
    api.online.code = code;
    showOnline();
  }
  fit();
  return { room: roomGiven, sleepUntil, yieldTurn, waitForInput, requestFrame, showFrame, beep, midi, finished, message, snapshot };
})();
