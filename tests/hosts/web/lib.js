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
  if (options.touch) await page.emulate({ viewport: { width: 900, height: 700, hasTouch: true, isMobile: true }, userAgent: '' });
  else await page.setViewport({ width: 1000, height: 700 });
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

module.exports = { root, fail, check, serve, launch, open, until, canvasRgb, state, pagePoint };

// Waits until `test(state)` holds for the page's state dump; `test` is the
// source of a function run in the page. Fails after `ms`.
async function untilState(page, test, ms, what) {
  return until(page, source => {
    try { return new Function('return ' + source)()(JSON.parse(window.topiary.state())); } catch (e) { return false; }
  }, ms, what, test.toString());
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
module.exports.freeSpot = freeSpot;
module.exports.rowOf = rowOf;

// From the main menu with its first item highlighted: starts a game, places
// the rover on a free spot with a click and, once the placing is over,
// launches it with a drag towards the garden's middle. `beforeLaunch` runs
// just before the drag.
async function startShot(page, beforeLaunch = async () => {}) {
  await page.keyboard.press('Enter');
  await untilState(page, s => s.FieldNo === 1 && s.text_rows.some(r => /Time\s+100/.test(r)), 5000, 'the game');
  const spot = freeSpot(await state(page)), at = await pagePoint(page, spot.x, spot.row), to = await pagePoint(page, 320, 216);
  await page.mouse.click(at.x, at.y, { delay: 50 });
  await new Promise(r => setTimeout(r, 1300));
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
