// The browser version's pace and CPU, in Debian's headless Chromium:
//   menu   main-thread CPU over 10 s at the main menu, against the wall time
//   shot   a 100-unit shot at speed 2: main-thread CPU over its first 6 s
//          against the wall time, and its wall-clock length against the
//          desktop's 16.0 s for it (16017 ms measured by bench/measure_window.sh
//          on the machine these figures come from)
// CPU is the page's TaskDuration (DevTools metrics).
//   node bench/web/pacing.js SITE_DIR      (after tools/web_build.sh)
'use strict';
const path = require('path');
const lib = require('../../tests/web/lib');

const site = path.resolve(process.argv[2] || path.join(__dirname, '../../build-web/site'));
const pause = ms => new Promise(r => setTimeout(r, ms));
const desktopShotMs = 16000;

async function taskSeconds(client) {
  const { metrics } = await client.send('Performance.getMetrics');
  return metrics.find(m => m.name === 'TaskDuration').value;
}

async function run(browser, url) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 700 });
  page.on('pageerror', e => console.error('page error: ' + e));
  page.on('console', m => { if (m.type() === 'error') console.error('console: ' + m.text()); });
  const client = await page.target().createCDPSession();
  await client.send('Performance.enable');
  await page.goto(url + 'topiary-run.html');
  await lib.untilState(page, s => s.text_rows.some(r => r.includes('Start 1-Game')), 30000, 'the menu');
  await pause(1000);
  const result = {};
  {
    const c0 = await taskSeconds(client), w0 = Date.now();
    await pause(10000);
    result.menuCpu = (await taskSeconds(client) - c0) / ((Date.now() - w0) / 1000);
  }
  await page.keyboard.press('Enter');
  await lib.untilState(page, s => s.FieldNo === 1 && s.text_rows.some(r => /Time\s+100/.test(r)), 5000, 'the game');
  const s = await lib.state(page);
  const spot = lib.freeSpot(s), at = await lib.pagePoint(page, spot.x, spot.row), to = await lib.pagePoint(page, 320, 216);
  await page.mouse.click(at.x, at.y, { delay: 50 });
  await pause(1300);
  await page.mouse.move(at.x, at.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 3 });
  await page.mouse.up();
  await lib.untilState(page, s => s.MoverActive === 1, 5000, 'the launch');
  // CPU over the first seconds of the shot, with nothing else asking.
  const first = await lib.state(page);
  const c0 = await taskSeconds(client), w0 = Date.now();
  await pause(6000);
  result.shotCpu = (await taskSeconds(client) - c0) / ((Date.now() - w0) / 1000);
  // The length: the shot clock against the game's millisecond clock, read
  // once a second (a dump takes the page a few ms); its start and end are
  // interpolated from the neighbouring readings.
  const samples = [[first.clock_ms, first.ShotClock]];
  for (;;) {
    const s = await lib.state(page);
    if (s.ShotClock >= 100) break;  // the rover stays active until the next placing
    samples.push([s.clock_ms, s.ShotClock]);
    await pause(1000);
  }
  const rate = (p, q) => (q[1] - p[1]) / (q[0] - p[0]);
  const n = samples.length;
  const start = samples[0][0] - samples[0][1] / rate(samples[1], samples[2]);
  const end = samples[n - 1][0] + (100 - samples[n - 1][1]) / rate(samples[n - 2], samples[n - 1]);
  result.shotMs = end - start;
  result.samples = n;
  result.state = await lib.state(page);
  await page.close();
  return result;
}

(async () => {
  const served = await lib.serve(site);
  const browser = await lib.launch();
  try {
    const sleeping = await run(browser, served.url);
    console.log(`menu: main-thread CPU ${(100 * sleeping.menuCpu).toFixed(2)}% of the wall time over 10 s (limit 1%)`);
    console.log(`shot: ${(sleeping.shotMs / 1000).toFixed(2)} s from ${sleeping.samples} samples, ` +
                `ratio ${(sleeping.shotMs / desktopShotMs).toFixed(4)} to the desktop's 16.0 s (limit 1.02)`);
    console.log(`shot: main-thread CPU ${(100 * sleeping.shotCpu).toFixed(1)}% of the wall time over 6 s (limit 15%)`);
  } finally {
    await browser.close();
    served.stop();
  }
})().catch(e => lib.fail(String(e && e.stack || e)));
