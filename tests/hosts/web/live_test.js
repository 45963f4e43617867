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
  await lib.untilState(page, s => s.text_rows.some(r => r.includes('Hedgerow')), 10000, 'the title');
  await lib.untilState(page, s => s.text_rows.some(r => r.includes('Start 1-Game')), 20000, 'the menu');
  await new Promise(r => setTimeout(r, 500));
  const menu = await lib.canvasRgb(page), reference = runnerMenu();
  let differing = 0;
  for (let i = 0; i < menu.length; ++i) if (menu[i] !== reference[i]) ++differing;
  check(differing === 0, `the menu differs from the runner's in ${differing} bytes`);

  // Keys move the highlight: the fastest speed (item 5, choice 1), then Start.
  const highlight = s => s.text_colours.findIndex(row => row[22] >= 8);
  let s = await lib.state(page);
  const first = highlight(s);
  await page.keyboard.press('ArrowDown');
  await lib.untilState(page, `s => s.text_colours.findIndex(row => row[22] >= 8) === ${first + 1}`, 15000, 'the highlight to move down');
  for (const key of ['ArrowDown', 'ArrowDown', 'ArrowDown', 'Enter', 'ArrowLeft', 'Enter']) {
    await page.keyboard.press(key);
    await new Promise(r => setTimeout(r, 150));
  }
  await lib.untilState(page, s => s.StepDelayMs === 2, 15000, 'the fastest speed');
  for (const key of ['ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowUp', 'Enter']) {
    await page.keyboard.press(key);
    await new Promise(r => setTimeout(r, 150));
  }
  await lib.untilState(page, s => s.FieldNo === 1 && s.text_rows.some(r => /Time\s+100/.test(r)), 15000, 'the game to start');
  const scrolled = await page.evaluate(() => window.scrollY);
  check(scrolled === 0, 'the arrow keys scrolled the page');

  // A click places the rover, a drag launches it.
  s = await lib.state(page);
  const spot = lib.freeSpot(s);
  const at = await lib.pagePoint(page, spot.x, spot.row);
  await page.mouse.move(at.x, at.y);
  await page.mouse.down();
  await page.mouse.up();
  await lib.untilState(page, `s => Math.abs(s.MoverX - ${spot.x}) <= 1 && Math.abs(s.MoverY - ${432 - spot.row}) <= 1`, 15000, 'the rover placed at the click');
  await new Promise(r => setTimeout(r, 1200));
  const to = await lib.pagePoint(page, 320, 216);
  await page.evaluate(() => { window.topiary.noteLateness = []; });
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 5 });
  await page.mouse.up();
  await lib.untilState(page, s => s.MoverActive === 1, 15000, 'the launch');
  const t0 = timeLeft(await lib.state(page));
  const x0 = (await lib.state(page)).MoverX;
  await new Promise(r => setTimeout(r, 700));
  s = await lib.state(page);
  check(timeLeft(s) < t0, `the Time counter did not go down (${t0}, then ${timeLeft(s)})`);
  check(s.MoverX !== x0, 'the rover did not move');

  // The bounce notes: the first click started the sound; the synthesizer
  // plays what the game sends, and something comes out of it.
  await lib.until(page, () => ['ready', 'failed'].includes(window.topiary.sound.state), 20000, 'the synthesizer');
  const sound = await page.evaluate(() => [window.topiary.sound.state, window.topiary.sound.problem]);
  check(sound[0] === 'ready', 'the synthesizer: ' + sound);
  await page.evaluate(() => {
    const t = window.topiary.sound, meter = t.audio.createAnalyser(), block = new Float32Array(meter.fftSize);
    t.node.connect(meter);
    window.soundPeak = 0;
    setInterval(() => { meter.getFloatTimeDomainData(block); for (const v of block) window.soundPeak = Math.max(window.soundPeak, Math.abs(v)); }, 20);
  });
  const notesBefore = await page.evaluate(() => window.topiary.sound.notes);
  await lib.until(page, n => window.topiary.sound.notes > n && window.soundPeak > 0.05, 30000, 'a bounce note to sound', notesBefore);
  // The game catches up with the page clock a few steps at a time: never
  // ahead of it, and never far behind (by design about half a display
  // frame; a game that did not catch up would fall a second behind).
  const late = await page.evaluate(() => window.topiary.noteLateness);
  check(late.length > 0 && late.every(ms => ms >= 0 && ms < 100),
    `the notes left the game ${late.map(ms => ms.toFixed(1)).join(', ')} ms after their bounces`);

  // The other side's turn: a right click while placing gives the game up.
  await lib.untilState(page, s => s.Side === 2 && s.MoverActive === 0, 90000, "side B's turn");
  // The placing starts after a pause: right clicks until the menu is back.
  let menuBack = false;
  for (let tries = 0; tries < 20 && !menuBack; ++tries) {
    await page.mouse.click(at.x, at.y, { button: 'right' });
    menuBack = await page.waitForFunction(() => JSON.parse(window.topiary.state()).text_rows.some(r => r.includes('Start 1-Game')),
      { timeout: 500, polling: 50 }).then(() => true, () => false);
  }
  check(menuBack, 'a right click while placing did not give the game up');

  // End: Up wraps round to it.
  await page.keyboard.press('ArrowUp');
  await new Promise(r => setTimeout(r, 150));
  await page.keyboard.press('Enter');
  await lib.until(page, () => window.topiary.status !== undefined, 5000, 'the program to end');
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
