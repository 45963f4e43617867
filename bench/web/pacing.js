// The browser version's pace and CPU, in Debian's headless Chromium:
//   menu   main-thread CPU over 10 s at the main menu, against the wall time
//   shot   a 100-unit shot at speed 2: main-thread CPU over its first 6 s
//          against the wall time (and against the time it rolled, the digs'
//          pauses left out), and over nearly all of it, from its first step
//          to a reading near its end; and its wall-clock time from its start to
//          a reading near its end (ShotClock 96 on) against what the game's
//          own waits ask for up to that reading
// The reference: a step's wait of StepDelayMs ends on the clock tick after
// it, StepDelayMs + 1 ms after the step began, every stone dug adds its
// pause of 400 ms + 1, and every bounce note its wait of 1 ms + 1; the rest
// of a step fits in its last tick. The
// desktop's shot (bench/measure_window.sh, 1667 steps, 15 digs) is that sum,
// 16017 ms, within 0.4%: a live garden differs from game to game, so the
// shot's own sum is the same-run reference, not the desktop's 16.0 s.
// CPU is the page's TaskDuration (DevTools metrics).
//   node bench/web/pacing.js SITE_DIR      (after tools/web_build.sh)
'use strict';
const path = require('path');
const lib = require('../../tests/hosts/web/lib');

const site = path.resolve(process.argv[2] || path.join(__dirname, '../../build-web/site'));
const pause = ms => new Promise(r => setTimeout(r, ms));
const digPauseMs = 400;
const noteWaitMs = 1;
// Note-ons (velocity above 0) the state's MIDI log holds after `from` and up to `to` (its clock).
const notesBetween = (s, from, to) => s.midi.filter(([at, m]) => at > from && at <= to && (m & 0xF0) === 0x90 && (m >>> 16) > 0).length;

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
  await lib.startShot(page);
  // The shot's first step: read often, so that its start is known to a
  // few milliseconds (every step before it was the same wait, no dig yet).
  let first;
  for (const t0 = Date.now(); ; await pause(5)) {
    first = await lib.state(page);
    if (first.MoverActive === 1) break;
    if (Date.now() - t0 > 5000) throw new Error('no launch');
  }
  const stepMs = first.StepDelayMs + 1, timeStep = 0.06;
  const start = first.clock_ms - Math.round(first.ShotClock / timeStep) * stepMs;
  // Only a dig takes a stone from state 0.
  const untouched = new Set(first.objects.filter(o => o.ObjState === 0).map(o => o.k));
  // CPU over the first seconds of the shot, with nothing else asking; and
  // per second of rolling, without the digs' pauses in that time (each
  // nearly idle), so that a garden with few stones is not hidden by one
  // with many.
  const c0 = await taskSeconds(client), w0 = Date.now();
  await pause(6000);
  const cpu = await taskSeconds(client) - c0, wall = (Date.now() - w0) / 1000;
  const dug = (await lib.state(page)).objects.filter(o => untouched.has(o.k) && o.ObjState !== 0).length;
  result.shotCpu = cpu / wall;
  result.rollingCpu = cpu / (wall - dug * (digPauseMs + 1) / 1000);
  result.windowDigs = dug;
  // A state read holds the page for 5-12 ms (the game catches it up, but it
  // counts in the CPU): the shot is read seldom, and timed up to a reading
  // near its end (ShotClock 96 on), not to its end, which only reading every
  // few milliseconds would find. The reading must be one taken in a step's wait,
  // not in a dig's pause (a dig counts its whole pause at once): one whose
  // step has gone on by the next reading.
  const predictMs = s => Math.max(0, (97 - s.ShotClock) / timeStep * stepMs);
  let near;
  for (;;) {
    const s = await lib.state(page);
    if (s.ShotClock > 100) throw new Error('the shot ended before a reading near its end: run again');
    if (s.MoverActive !== 1) throw new Error('the shot ended early (garden complete?): run again');
    if (s.ShotClock < 96) { await pause(predictMs(s)); continue; }
    await pause(15);
    const next = await lib.state(page);
    if (next.ShotClock > s.ShotClock && next.MoverActive === 1) { near = s; break; }
  }
  result.wholeCpu = (await taskSeconds(client) - c0) / ((Date.now() - w0) / 1000);
  result.steps = Math.round(near.ShotClock / timeStep);
  result.digs = near.objects.filter(o => untouched.has(o.k) && o.ObjState !== 0).length;
  result.notes = notesBetween(near, start, near.clock_ms);
  result.shotMs = near.clock_ms - start;
  result.referenceMs = result.steps * stepMs + result.digs * (digPauseMs + 1) + result.notes * (noteWaitMs + 1);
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
    console.log(`shot: ${(sleeping.shotMs / 1000).toFixed(2)} s for its first ${sleeping.steps} steps, ${sleeping.digs} digs ` +
                `and ${sleeping.notes} notes, ` +
                `ratio ${(sleeping.shotMs / sleeping.referenceMs).toFixed(4)} to its waits' ` +
                `${(sleeping.referenceMs / 1000).toFixed(2)} s (limit 1.02)`);
    console.log(`shot: main-thread CPU ${(100 * sleeping.shotCpu).toFixed(1)}% of the wall time over 6 s (limit 15%), ` +
                `${(100 * sleeping.rollingCpu).toFixed(1)}% of the time it rolled (${sleeping.windowDigs} digs in those 6 s); ` +
                `${(100 * sleeping.wholeCpu).toFixed(1)}% from its first step to the reading near its end`);
  } finally {
    await browser.close();
    served.stop();
  }
})().catch(e => lib.fail(String(e && e.stack || e)));
