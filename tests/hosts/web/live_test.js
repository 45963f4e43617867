// The live game in the page, with the mouse and the keyboard: title and
// demonstration, the menu as the runner draws it, keys through the menu, a
// shot placed with a click and launched with a drag, the Time counter going
// down, the bounce notes sounding, a right click giving the game up, End,
// and the page's end message; no console error on the way. Once with the
// canvas drawn by a worker (OffscreenCanvas), once by the page itself, as in
// a browser without it.
//   node live_test.js SITE_DIR TOPIARY_REPLAY
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const lib = require('./lib');

const [site, runnerArg] = process.argv.slice(2);
const runner = path.resolve(runnerArg);

// The runner's picture of the menu, untouched, as RGB bytes.
function runnerMenu() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'topiary-web-live-'));
  fs.writeFileSync(path.join(dir, 'menu.script'), '9000 shot menu.png\n');
  const run = spawnSync(runner, ['--script', 'menu.script', '--until', '9500'], { cwd: dir });
  const rgb = spawnSync('convert', [path.join(dir, 'menu.png'), '-depth', '8', 'rgb:-'], { maxBuffer: 1 << 24 });
  fs.rmSync(dir, { recursive: true, force: true });
  if (run.status !== 0 || rgb.status !== 0) throw new Error('no menu picture from the runner');
  return rgb.stdout;
}

function timeLeft(s) {
  const row = s.text_rows.find(r => /Time\s+\d+/.test(r));
  return row ? Number(row.match(/Time\s+(\d+)/)[1]) : NaN;
}

async function play(browser, url, drawing) {
  const { page, errors } = await lib.open(browser, url, drawing === 'page' ? { beforeLoad: lib.noOffscreen } : {});
  const check = (ok, what) => lib.check(ok, `${drawing} drawing: ${what}`);
  check(await page.evaluate(() => window.topiary.drawing) === drawing, 'the canvas drawn by ' + await page.evaluate(() => window.topiary.drawing));
  check(await page.title() === 'Topiary-Run', 'the page title');
  const canvas = await page.$eval('#screen', c => [c.width, c.height, getComputedStyle(c).imageRendering]);
  check(canvas[0] === 640 && canvas[1] === 432 && canvas[2] === 'pixelated', 'the canvas: ' + canvas);

  // The title, then the demonstration, then the menu.
  await lib.untilState(page, s => s.text_rows.some(r => r.includes('Hedgerow')), lib.limits.shot, 'the title');
  await lib.untilMenu(page, 'the menu', lib.limits.shot);
  // The canvas gets the menu's last frame a display frame or two after the
  // game drew it: read until it is the runner's, or the limit.
  const reference = runnerMenu();
  let differing = -1;
  for (const started = Date.now(); differing !== 0 && Date.now() - started < lib.limits.step;) {
    const menu = await lib.canvasRgb(page);
    differing = 0;
    for (let i = 0; i < menu.length; ++i) if (menu[i] !== reference[i]) ++differing;
  }
  check(differing === 0, `the menu differs from the runner's in ${differing} bytes`);

  // Keys move the highlight: the fastest speed (item 5, choice 1), then Start.
  const highlight = s => s.text_colours.findIndex(row => row[22] >= 8);
  let s = await lib.state(page);
  const first = highlight(s);
  await lib.press(page, 'ArrowDown');
  await lib.untilState(page, `s => s.text_colours.findIndex(row => row[22] >= 8) === ${first + 1}`, lib.limits.step, 'the highlight to move down');
  for (const key of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'Enter', 'ArrowLeft', 'Enter']) await lib.press(page, key);
  await lib.untilState(page, s => s.StepDelayMs === 2, lib.limits.step, 'the fastest speed');
  for (const key of ['ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowUp']) await lib.press(page, key);
  await page.keyboard.press('Enter');
  await lib.untilPlacing(page, 1);
  check((await lib.state(page)).FieldNo === 1, 'the game did not start in garden 1');
  const scrolled = await page.evaluate(() => window.scrollY);
  check(scrolled === 0, 'the arrow keys scrolled the page');

  // A click places the rover, a drag launches it.
  s = await lib.state(page);
  const spot = lib.freeSpot(s);
  const at = await lib.pagePoint(page, spot.x, spot.row);
  await page.mouse.move(at.x, at.y);
  await page.mouse.down();
  await page.mouse.up();
  await lib.untilPlaced(page, spot, 'the rover placed at the click');
  const to = await lib.pagePoint(page, 320, 216);
  await page.evaluate(() => { window.topiary.noteLateness = []; });
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 5 });
  await page.mouse.up();
  await lib.untilState(page, s => s.MoverActive === 1, lib.limits.step, 'the launch');
  s = await lib.state(page);
  const t0 = timeLeft(s), x0 = s.MoverX;
  check(t0 > 0, 'no Time counter at the launch');
  await lib.untilState(page, `s => s.MoverX !== ${x0}`, lib.limits.step, 'the rover to move');
  await lib.untilState(page, `s => { const m = s.text_rows.join(' ').match(/Time\\s+(\\d+)/); return m && Number(m[1]) < ${t0}; }`,
                       lib.limits.step, `the Time counter to go down from ${t0}`);

  // The bounce notes: the first click started the sound; the synthesizer
  // plays what the game sends, and something comes out of it.
  await lib.until(page, () => ['ready', 'failed'].includes(window.topiary.sound.state), lib.limits.shot, 'the synthesizer');
  const sound = await page.evaluate(() => [window.topiary.sound.state, window.topiary.sound.problem]);
  check(sound[0] === 'ready', 'the synthesizer: ' + sound);
  await page.evaluate(() => {
    const t = window.topiary.sound, meter = t.audio.createAnalyser(), block = new Float32Array(meter.fftSize);
    t.node.connect(meter);
    window.soundPeak = 0;
    setInterval(() => { meter.getFloatTimeDomainData(block); for (const v of block) window.soundPeak = Math.max(window.soundPeak, Math.abs(v)); }, 20);
  });
  const notesBefore = await page.evaluate(() => window.topiary.sound.notes);
  await lib.until(page, n => window.topiary.sound.notes > n && window.soundPeak > 0.05, lib.limits.shot, 'a bounce note to sound', notesBefore);
  // The game catches up with the page clock a few steps at a time: never
  // ahead of it, and never far behind (by design about half a display
  // frame; a game that did not catch up would fall a second behind).
  const late = await page.evaluate(() => window.topiary.noteLateness);
  check(late.length > 0 && late.every(ms => ms >= 0 && ms < 100),
    `the notes left the game ${late.map(ms => ms.toFixed(1)).join(', ')} ms after their bounces`);

  // The other side's turn: a right click while placing gives the game up.
  await lib.untilPlacing(page, 2);
  await page.mouse.click(at.x, at.y, { button: 'right' });
  check(await lib.untilMenu(page, 'the menu after a right click while placing'), 'a right click while placing did not give the game up');

  // End: Up wraps round to it.
  await lib.press(page, 'ArrowUp');
  await page.keyboard.press('Enter');
  await lib.until(page, () => window.topiary.status !== undefined, lib.limits.step, 'the program to end');
  const end = await page.evaluate(() => [window.topiary.status, getComputedStyle(document.getElementById('ended')).display,
    document.getElementById('ended').textContent]);
  check(end[0] === 0, 'exit status ' + end[0]);
  check(end[1] !== 'none' && end[2].includes('The game has ended') && end[2].includes('Start again'), 'the end message: ' + end);
  check(errors.length === 0, 'console errors: ' + errors.join(' | '));
  await page.close();
}

(async () => {
  const served = await lib.serve(site);
  const browser = await lib.launch();
  try {
    await play(browser, served.url + 'topiary-run.html', 'worker');
    await play(browser, served.url + 'topiary-run.html', 'page');
  } finally {
    await browser.close();
    served.stop();
  }
  if (!process.exitCode) console.log('live game in the page passed');
})().catch(e => lib.fail(String(e && e.stack || e)));
