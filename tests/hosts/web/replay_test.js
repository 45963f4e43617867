// The browser's replay mode against the headless runner: the same scripts,
// with snapshots every few seconds, must give byte-identical state dumps and
// pictures; a bad script line the same message and status; the canvas at the
// end the runner's final picture, whether a worker draws it (OffscreenCanvas)
// or the page itself.
//   node replay_test.js SITE_DIR TOPIARY_REPLAY SCRIPT...
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const lib = require('./lib');

const [site, runnerArg, ...scripts] = process.argv.slice(2);
const runner = path.resolve(runnerArg);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'topiary-web-replay-'));
for (const f of fs.readdirSync(site)) fs.symlinkSync(path.resolve(site, f), path.join(work, f));

// The script with a shot and a state dump every `every` ms up to `until`.
// Scripts are read in time order, so the snapshot lines go in among the
// script's own (after its lines of the same time).
function withSnapshots(text, until, every) {
  const lines = text.split('\n').filter(l => /^\s*\d/.test(l));
  const timeOf = l => Number(l.trim().split(/\s+/)[0]);
  for (let t = every; t < until; t += every) lines.push(`${t} shot s${t}.png`, `${t} state s${t}.json`);
  return lines.map((l, i) => [timeOf(l), i, l]).sort((a, b) => a[0] - b[0] || a[1] - b[1]).map(x => x[2]).join('\n') + '\n';
}

function pngRgb(file) {
  const out = spawnSync('convert', [file, '-depth', '8', 'rgb:-'], { maxBuffer: 1 << 24 });
  if (out.status !== 0) throw new Error('convert cannot read ' + file + ': ' + out.stderr);
  return out.stdout;
}

// The first differing pixel of two RGB pictures, or '' when they are equal.
function pixelDifference(a, b) {
  if (a.length !== b.length) return `sizes ${a.length} and ${b.length}`;
  for (let i = 0; i < a.length; i += 3)
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) {
      const p = i / 3;
      return `pixel (${p % 640}, ${Math.floor(p / 640)}): browser ${[...b.subarray(i, i + 3)]}, runner ${[...a.subarray(i, i + 3)]}`;
    }
  return '';
}

function lineDifference(a, b) {
  const x = a.split('\n'), y = b.split('\n');
  for (let i = 0; i < Math.max(x.length, y.length); ++i)
    if (x[i] !== y[i]) return `line ${i + 1}: runner ${JSON.stringify(x[i])}, browser ${JSON.stringify(y[i])}`;
  return '';
}

async function replayInPage(browser, url, name, until, options = {}) {
  const { page, errors } = await lib.open(browser, `${url}topiary-run.html?replay=${encodeURIComponent(name)}&until=${until}`, options);
  await lib.until(page, () => window.topiary.status !== undefined, 2 * lib.limits.shot, 'the replay of ' + name);
  const result = await page.evaluate(() => {
    const shots = {};
    for (const [k, v] of Object.entries(window.topiary.snapshots))
      shots[k] = typeof v === 'string' ? v : btoa(Array.from(v, c => String.fromCharCode(c)).join(''));
    return { status: window.topiary.status, messages: window.topiary.messages, snapshots: shots,
             state: window.topiary.state(), drawing: window.topiary.drawing };
  });
  result.canvas = await lib.canvasRgb(page);
  result.errors = errors;
  await page.close();
  return result;
}

function runRunner(name, until) {
  const out = spawnSync(runner, ['--script', name, '--until', String(until), '--final-shot', 'final.png'],
                        { cwd: path.join(work, 'runner'), encoding: 'utf8' });
  return { status: out.status, stderr: out.stderr };
}

(async () => {
  fs.mkdirSync(path.join(work, 'runner'));
  const site_ = await lib.serve(work);
  const browser = await lib.launch();
  try {
    for (const entry of scripts) {
      // NAME.script or NAME.script@UNTIL
      const [file, untilText] = entry.split('@');
      const until = Number(untilText || 20000);
      const name = path.basename(file);
      const text = withSnapshots(fs.readFileSync(file, 'utf8'), until, until > 60000 ? 10000 : 2000);
      fs.writeFileSync(path.join(work, name), text);
      fs.writeFileSync(path.join(work, 'runner', name), text);
      const started = Date.now();
      const desktop = runRunner(name, until);
      const web = await replayInPage(browser, site_.url, name, until);
      const tag = `${name} (until ${until})`;
      lib.check(web.errors.length === 0, `${tag}: console errors: ${web.errors.join(' | ')}`);
      lib.check(web.status === desktop.status, `${tag}: status ${web.status} in the browser, ${desktop.status} from the runner`);
      let compared = 0;
      for (const f of fs.readdirSync(path.join(work, 'runner')).filter(f => /^s\d+\.(png|json)$/.test(f))) {
        const mine = web.snapshots[f];
        if (!lib.check(mine !== undefined, `${tag}: the browser made no ${f}`)) continue;
        const theirs = path.join(work, 'runner', f);
        const diff = f.endsWith('.json') ? lineDifference(fs.readFileSync(theirs, 'utf8'), mine)
                                         : pixelDifference(pngRgb(theirs), Buffer.from(mine, 'base64'));
        lib.check(diff === '', `${tag}: ${f} differs: ${diff}`);
        fs.unlinkSync(theirs);
        ++compared;
      }
      lib.check(compared >= 2, `${tag}: only ${compared} snapshots compared`);
      lib.check(Object.keys(web.snapshots).length === compared, `${tag}: the browser made snapshots the runner did not`);
      // The canvas holds the picture at the end, drawn by the worker; and so
      // it does where the page draws it (all but the whole game, for time).
      const final = pngRgb(path.join(work, 'runner', 'final.png'));
      lib.check(web.drawing === 'worker', `${tag}: the canvas was drawn by the ${web.drawing}, not a worker`);
      lib.check(pixelDifference(final, web.canvas) === '', `${tag}: the canvas at the end differs: ${pixelDifference(final, web.canvas)}`);
      if (until < 45000) {
        const paged = await replayInPage(browser, site_.url, name, until, { beforeLoad: lib.noOffscreen });
        lib.check(paged.drawing === 'page' && paged.status === desktop.status && paged.errors.length === 0,
          `${tag} without OffscreenCanvas: drawn by the ${paged.drawing}, status ${paged.status}, errors ${paged.errors.join(' | ')}`);
        const diff = pixelDifference(final, paged.canvas);
        lib.check(diff === '', `${tag} without OffscreenCanvas: the canvas at the end differs: ${diff}`);
      }
      fs.unlinkSync(path.join(work, 'runner', 'final.png'));
      console.log(`${tag}: ${compared} snapshots identical, status ${web.status}, ${((Date.now() - started) / 1000).toFixed(1)} s`);
    }

    // A bad line: the runner's message and status.
    fs.writeFileSync(path.join(work, 'bad.script'), '100 key Up\n200 wiggle\n');
    fs.writeFileSync(path.join(work, 'runner', 'bad.script'), '100 key Up\n200 wiggle\n');
    const desktop = runRunner('bad.script', 1000);
    const web = await replayInPage(browser, site_.url, 'bad.script', 1000);
    lib.check(desktop.status === 2 && web.status === 2, `bad line: status ${web.status}, runner ${desktop.status}`);
    lib.check(web.messages.includes(desktop.stderr.trim()), `bad line: the page says ${JSON.stringify(web.messages)}, the runner ${JSON.stringify(desktop.stderr)}`);
    lib.check(web.errors.length === 0, `bad line: console errors: ${web.errors.join(' | ')}`);
    // A script that is not there.
    const missing = await replayInPage(browser, site_.url, 'no-such.script', 1000);
    lib.check(missing.status === 1, `missing script: status ${missing.status}`);
    lib.check(missing.messages.some(m => m.includes('no-such.script')), `missing script: the page says ${JSON.stringify(missing.messages)}`);
    // An unknown parameter: said on the page, and the game still starts.
    {
      const { page, errors } = await lib.open(browser, `${site_.url}topiary-run.html?colour=blue`);
      await lib.untilState(page, s => s.text_rows.some(r => r.includes('Hedgerow')), lib.limits.shot, 'the title despite an unknown parameter');
      const said = await page.evaluate(() => window.topiary.messages);
      lib.check(said.some(m => m.includes('unknown parameter "colour"')), 'unknown parameter: the page says ' + JSON.stringify(said));
      lib.check(errors.length === 0, `unknown parameter: console errors: ${errors.join(' | ')}`);
      await page.close();
    }
    // A damaged font beside the page: the program's own message and status 1,
    // whether the packed file holds no font or is not whole.
    const brokenGzip = Buffer.concat([Buffer.from([0x1f, 0x8b, 8, 0]), Buffer.alloc(40, 0x55)]);
    for (const [kind, bytes] of [['no font', 'not a hex font\n'], ['a broken gzip', brokenGzip]]) {
      const bare = path.join(work, 'bare-' + kind.replace(/ /g, '-'));
      fs.mkdirSync(bare);
      for (const f of fs.readdirSync(site)) if (!f.startsWith('unifont_jp.hex')) fs.symlinkSync(path.resolve(site, f), path.join(bare, f));
      fs.writeFileSync(path.join(bare, 'unifont_jp.hex.gz'), bytes);
      const { page } = await lib.open(browser, `${site_.url}${path.basename(bare)}/topiary-run.html`);
      await lib.until(page, () => window.topiary.status !== undefined, lib.limits.shot, `the end with ${kind}`);
      const [status, said] = await page.evaluate(() => [window.topiary.status, window.topiary.messages]);
      lib.check(status === 1 && said.some(m => m.includes('unifont_jp.hex') && m.includes('unifont')), `${kind}: status ${status}, the page says ${JSON.stringify(said)}`);
      await page.close();
    }
    // A SoundFont damaged or not there, or a browser that gives the page no
    // AudioWorklet: said on the page, and the game plays on silently. A
    // case with a SoundFont of its own gets a copy of the site without ours.
    const noWorklet = () => Object.defineProperty(BaseAudioContext.prototype, 'audioWorklet', { get: () => undefined });
    const cases = [
      { kind: 'a damaged SoundFont', folder: 'sf-damaged', soundfont: 'RIFF\x10\0\0\0sfbkLIST', says: 'topiary.sf2' },
      { kind: 'no SoundFont', folder: 'sf-missing', soundfont: null, says: 'topiary.sf2' },
      { kind: 'no AudioWorklet', options: { beforeLoad: noWorklet }, says: 'AudioWorklet' },
    ];
    for (const c of cases) {
      let folder = '';
      if (c.folder) {
        fs.mkdirSync(path.join(work, c.folder));
        for (const f of fs.readdirSync(site)) if (f !== 'topiary.sf2') fs.symlinkSync(path.resolve(site, f), path.join(work, c.folder, f));
        if (c.soundfont !== null) fs.writeFileSync(path.join(work, c.folder, 'topiary.sf2'), c.soundfont);
        folder = c.folder + '/';
      }
      const { page, errors } = await lib.open(browser, `${site_.url}${folder}topiary-run.html`, c.options || {});
      await lib.untilState(page, s => s.text_rows.some(r => r.includes('Hedgerow')), lib.limits.shot, `the title with ${c.kind}`);
      await page.keyboard.press('Shift');  // the first key starts the sound
      await lib.until(page, () => window.topiary.sound.state !== 'loading' && window.topiary.sound.state !== 'waiting', lib.limits.shot, `the sound's start with ${c.kind}`);
      const [state, said] = await page.evaluate(() => [window.topiary.sound.state, window.topiary.messages]);
      lib.check(state === 'failed' && said.some(m => m.includes(c.says) && m.includes('plays on without')),
        `${c.kind}: sound ${state}, the page says ${JSON.stringify(said)}`);
      await lib.untilState(page, s => s.text_rows.some(r => r.includes('Start 1-Game')), lib.limits.shot, `the menu with ${c.kind}`);
      const quiet = errors.filter(e => !/404|Failed to load resource/.test(e));
      lib.check(quiet.length === 0, `${c.kind}: console errors: ${quiet.join(' | ')}`);
      await page.close();
    }
    // No Web Audio at all: the game plays silently, with no error.
    {
      const noAudio = () => { delete window.AudioContext; delete window.webkitAudioContext; };
      const { page, errors } = await lib.open(browser, `${site_.url}topiary-run.html`, { beforeLoad: noAudio });
      await lib.untilState(page, s => s.text_rows.some(r => r.includes('Hedgerow')), lib.limits.shot, 'the title without Web Audio');
      await page.keyboard.press('Shift');
      await lib.untilState(page, s => s.text_rows.some(r => r.includes('Start 1-Game')), lib.limits.shot, 'the menu without Web Audio');
      const state = await page.evaluate(() => window.topiary.sound.state);
      lib.check(state === 'silent', 'without Web Audio: sound ' + state);
      lib.check(errors.length === 0, `without Web Audio: console errors: ${errors.join(' | ')}`);
      await page.close();
    }
  } finally {
    await browser.close();
    site_.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
  if (!process.exitCode) console.log('replay comparisons passed');
})().catch(e => { lib.fail(String(e && e.stack || e)); });
