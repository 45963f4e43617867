// Shared by the browser tests: the site served on a free local port, headless
// Chromium from Debian driven by puppeteer-core, and a page that fails the
// test on any console error.
'use strict';
const { spawn } = require('child_process');
const path = require('path');
const puppeteer = require('puppeteer-core');

const root = path.resolve(__dirname, '../../..');

function fail(message) {
  console.error('FAIL: ' + message);
  process.exitCode = 1;
}

function check(ok, message) {
  if (!ok) fail(message);
  return ok;
}

// Serves `folder` (the built site); resolves to { url, stop }.
function serve(folder) {
  return new Promise((resolve, reject) => {
    const server = spawn('python3', [path.join(root, 'tools/web_serve.py'), folder, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
    server.on('error', reject);
    server.stdout.once('data', data => {
      const url = data.toString().trim().replace(/topiary-run\.html$/, '');
      resolve({ url, stop: () => server.kill() });
    });
  });
}

// How long a test waits for anything before it fails. Waits are for
// conditions, never fixed times, so a slow page only takes longer; the
// limits are for a loaded two-core machine, where a page runs many times
// slower than alone: `step` for what takes well under a second alone (a key,
// a click, a redraw), `shot` for a whole shot or a start-up.
const limits = { step: 60000, shot: 300000 };

// The screens the page tests meet: a desktop window and a phone held
// upright and sideways (touch, as a phone's browser reports itself).
const devices = {
  desktop: { width: 1000, height: 700 },
  'phone upright': { width: 390, height: 844, hasTouch: true, isMobile: true, deviceScaleFactor: 2 },
  'phone sideways': { width: 844, height: 390, hasTouch: true, isMobile: true, deviceScaleFactor: 2, isLandscape: true },
};

async function launch() {
  const args = ['--headless=new', '--no-sandbox', '--disable-gpu', '--mute-audio', '--autoplay-policy=no-user-gesture-required',
    '--disable-background-timer-throttling', '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows'];
  return puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args, headless: true });
}

// A new page whose console errors and page errors are collected in `errors`.
async function open(browser, url, options = {}) {
  const page = await browser.newPage();
  const errors = [];
  page.on('console', m => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', e => errors.push(String(e)));
  if (options.device && options.device !== 'desktop') await page.emulate({ viewport: devices[options.device], userAgent: '' });
  else await page.setViewport(devices.desktop);
  if (options.beforeLoad) await page.evaluateOnNewDocument(options.beforeLoad);
  await page.goto(url, { waitUntil: 'load' });
  return { page, errors };
}

// Waits until `predicate` (run in the page) is true; fails after `ms`.
async function until(page, predicate, ms, what, ...args) {
  try {
    await page.waitForFunction(predicate, { timeout: ms, polling: 50 }, ...args);
    return true;
  } catch (e) {
    fail('timed out waiting for ' + what);
    return false;
  }
}

// The canvas pixels as RGB bytes (what the runner's PNG holds).
async function canvasRgb(page) {
  const b64 = await page.evaluate(async () => {
    // The page reads its canvas, wherever it is drawn (a worker may own it).
    const d = await window.topiary.pixels();
    const rgb = new Uint8Array(d.length / 4 * 3);
    for (let i = 0, j = 0; i < d.length; i += 4) { rgb[j++] = d[i]; rgb[j++] = d[i + 1]; rgb[j++] = d[i + 2]; }
    let s = '';
    for (let i = 0; i < rgb.length; i += 0x8000) s += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
    return btoa(s);
  });
  return Buffer.from(b64, 'base64');
}

// The state dump the page's game gives now, parsed.
async function state(page) {
  return JSON.parse(await page.evaluate(() => window.topiary.state()));
}

// A canvas pixel in the page's own coordinates, for clicks and drags.
async function pagePoint(page, x, row) {
  return page.evaluate((px, py) => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return { x: r.left + (px + 0.5) * r.width / 640, y: r.top + (py + 0.5) * r.height / 432 };
  }, x, row);
}

module.exports = { root, limits, devices, fail, check, serve, launch, open, until, canvasRgb, state, pagePoint };

// Waits until `test(state)` holds for the page's state dump; `test` is the
// source of a function run in the page. Fails after `ms`.
// Polled every 100 ms: a dump costs the page's thread a few milliseconds,
// which the game shares.
async function untilState(page, test, ms, what) {
  try {
    await page.waitForFunction(source => {
      try { return new Function('return ' + source)()(JSON.parse(window.topiary.state())); } catch (e) { return false; }
    }, { timeout: ms, polling: 100 }, test.toString());
    return true;
  } catch (e) {
    fail('timed out waiting for ' + what);
    return false;
  }
}

// Waits until the game has taken all its input and sleeps until more comes:
// after a key, the menu has acted on it; after placing, the launch waits.
async function untilAwaiting(page, what, ms = limits.step) {
  return until(page, () => window.topiary.awaitingInput(), ms, what);
}

// A key on the keyboard, then the wait until the game has taken it.
async function press(page, key) {
  await page.keyboard.press(key);
  return untilAwaiting(page, 'the game to take ' + key);
}

// An on-screen key tapped, then the wait until the game has taken it.
async function tapKey(page, key) {
  await page.tap(`#keys button[data-key="${key}"]`);
  return untilAwaiting(page, 'the game to take the on-screen ' + key);
}

// The rover placed at canvas pixel `spot` ({x, row}) and the launch waiting
// for its drag (the game waits a second between them).
async function untilPlaced(page, spot, what = 'the rover placed') {
  return await untilState(page, `s => s.MoverActive === 0 && Math.abs(s.MoverX - ${spot.x}) <= 1 && Math.abs(s.MoverY - ${432 - spot.row}) <= 1`,
                          limits.step, what) &&
         untilAwaiting(page, 'the launch to wait for its drag');
}

// The rover being placed for side `side` (1 or 2): a new shot's screen, and
// the game waiting for the click.
async function untilPlacing(page, side, ms = limits.shot) {
  return await untilState(page, `s => s.Side === ${side} && s.MoverActive === 0 && s.text_rows.some(r => /Time\\s+100/.test(r))`, ms,
                          `side ${'AB'[side - 1]}'s turn`) &&
         untilAwaiting(page, `the placing for side ${'AB'[side - 1]}`);
}

// The main menu on the screen, waiting for a key.
async function untilMenu(page, what = 'the menu', ms = limits.step) {
  return await untilState(page, s => s.text_rows.some(r => r.includes('Start 1-Game')), ms, what) &&
         untilAwaiting(page, what + ' to wait for a key');
}

// A spot for the rover (client pixels) clear of every object and the walls,
// searched from the given corner of the garden.
function freeSpot(s, fromX = 130, fromRow = 70) {
  for (let ring = 0; ring < 400; ring += 6)
    for (let k = 0; k < 16; ++k) {
      const x = Math.round(fromX + ring * Math.cos(k * Math.PI / 8)), row = Math.round(fromRow + ring * Math.sin(k * Math.PI / 8));
      const y = 432 - row;
      if (x < 100 || x > 520 || row < 40 || row > 385) continue;  // the garden floor, inside its walls
      if (s.objects.every(o => o.ObjState < 0 || (o.ObjX - x) ** 2 + (o.ObjY - y) ** 2 > (o.ObjR + 14) ** 2)) return { x, row };
    }
  throw new Error('no free spot for the rover');
}

// The row of the text layer holding `text`, or -1.
function rowOf(s, text) { return s.text_rows.findIndex(r => r.includes(text)); }

module.exports.untilState = untilState;
Object.assign(module.exports, { untilAwaiting, press, tapKey, untilPlaced, untilPlacing, untilMenu });
module.exports.freeSpot = freeSpot;
module.exports.rowOf = rowOf;

// From the main menu with its first item highlighted: starts a game, places
// the rover on a free spot with a click and, once the placing is over,
// launches it with a drag towards the garden's middle. `beforeLaunch` runs
// just before the drag.
async function startShot(page, beforeLaunch = async () => {}) {
  await page.keyboard.press('Enter');
  await untilPlacing(page, 1);
  const spot = freeSpot(await state(page)), at = await pagePoint(page, spot.x, spot.row), to = await pagePoint(page, 320, 216);
  await page.mouse.click(at.x, at.y, { delay: 50 });
  await untilPlaced(page, spot);
  await beforeLaunch();
  await page.mouse.move(at.x, at.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 3 });
  await page.mouse.up();
}
module.exports.startShot = startShot;

// For lib.open's beforeLoad: a browser without OffscreenCanvas, where the
// page draws the canvas itself.
module.exports.noOffscreen = () => { delete HTMLCanvasElement.prototype.transferControlToOffscreen; };
