// The page on a touch screen with no keyboard: the on-screen keys drive the
// menu, a tap places the rover, a drag launches it, a second finger or a long
// press gives the game up; the how-to beside the canvas; no console error on the way.
//   node touch_test.js SITE_DIR
'use strict';
const lib = require('./lib');

const [site] = process.argv.slice(2);
const pause = ms => new Promise(r => setTimeout(r, ms));

(async () => {
  const served = await lib.serve(site);
  const browser = await lib.launch();
  try {
    const { page, errors } = await lib.open(browser, served.url + 'topiary-run.html', { touch: true });
    const client = await page.target().createCDPSession();
    const keysShown = await page.$eval('#keys', k => getComputedStyle(k).display !== 'none');
    lib.check(keysShown, 'the on-screen keys are hidden on a touch screen');
    await lib.untilState(page, s => s.text_rows.some(r => r.includes('Start 1-Game')), 20000, 'the menu');

    // The on-screen keys: the fastest speed, then Start.
    for (const key of ['Down', 'Down', 'Down', 'Down', 'Enter', 'Left', 'Enter']) {
      await page.tap(`#keys button[data-key="${key}"]`);
      await pause(150);
    }
    await lib.untilState(page, s => s.StepDelayMs === 2, 15000, 'the fastest speed from the on-screen keys');
    for (const key of ['Up', 'Up', 'Up', 'Up', 'Enter']) {
      await page.tap(`#keys button[data-key="${key}"]`);
      await pause(150);
    }
    await lib.untilState(page, s => s.FieldNo === 1 && s.text_rows.some(r => /Time\s+100/.test(r)), 15000, 'the game to start');

    // A tap places the rover, a drag launches it.
    let s = await lib.state(page);
    const spot = lib.freeSpot(s);
    const at = await lib.pagePoint(page, spot.x, spot.row);
    await page.touchscreen.tap(at.x, at.y);
    await lib.untilState(page, `s => Math.abs(s.MoverX - ${spot.x}) <= 1 && Math.abs(s.MoverY - ${432 - spot.row}) <= 1`, 15000, 'the rover placed at the tap');
    await pause(1200);
    const to = await lib.pagePoint(page, 320, 216);
    const finger = await page.touchscreen.touchStart(at.x, at.y);
    await pause(150);
    await finger.move(to.x, to.y);
    await pause(50);
    await finger.end();
    await lib.untilState(page, s => s.MoverActive === 1, 15000, 'the launch by a drag');
    const x0 = (await lib.state(page)).MoverX;
    await pause(500);
    lib.check((await lib.state(page)).MoverX !== x0, 'the rover did not move');

    // A gesture standing for the right button, tried until the menu is back
    // (the placing starts after a pause); it must never place the rover.
    async function givesUp(gesture, what) {
      for (let tries = 0; tries < 20; ++tries) {
        await gesture();
        const back = await page.waitForFunction(() => JSON.parse(window.topiary.state()).text_rows.some(r => r.includes('Start 1-Game')),
          { timeout: 500, polling: 50 }).then(() => true, () => false);
        if (back) return;
        const s = await lib.state(page);
        lib.check(s.MoverActive !== 0 || Math.abs(s.MoverX - spot.x) > 1 || Math.abs(s.MoverY - (432 - spot.row)) > 1,
                  what + ' placed the rover');
      }
      lib.check(false, what + ' while placing did not give the game up');
    }

    // Side B: two fingers give the game up. Both land in one touch event,
    // as a real two-finger touch does.
    await lib.untilState(page, s => s.Side === 2 && s.MoverActive === 0, 90000, "side B's turn");
    await givesUp(async () => {
      await client.send('Input.dispatchTouchEvent', { type: 'touchStart',
        touchPoints: [{ x: at.x, y: at.y, id: 1 }, { x: at.x + 40, y: at.y + 40, id: 2 }] });
      await pause(150);
      await client.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    }, 'two fingers');

    // A new game; a finger held still (wandering a few pixels) gives it up.
    await page.tap('#keys button[data-key="Enter"]');
    await lib.untilState(page, s => s.FieldNo === 1 && s.MoverActive === 0 && s.text_rows.some(r => /Time\s+100/.test(r)), 15000, 'the second game');
    await givesUp(async () => {
      const held = await page.touchscreen.touchStart(at.x, at.y);
      await pause(200);
      await held.move(at.x + 3, at.y + 2);
      await pause(500);
      await held.end();
    }, 'a long press');

    // The how-to beside the canvas, not on it, and the README link.
    const side = await page.evaluate(() => {
      const c = document.getElementById('screen').getBoundingClientRect();
      const h = document.getElementById('howto').getBoundingClientRect();
      const overlap = !(h.right <= c.left || h.left >= c.right || h.bottom <= c.top || h.top >= c.bottom);
      return { text: document.getElementById('howto').textContent, overlap, readme: document.getElementById('readme').getAttribute('href') };
    });
    for (const words of ['place the rover', 'drag to launch', 'Right click', 'second finger', 'hold one finger still', 'arrow keys'])
      lib.check(side.text.includes(words), 'the how-to lacks ' + JSON.stringify(words));
    lib.check(!side.overlap, 'the how-to lies over the canvas');
    const readme = await page.evaluate(async href => (await fetch(href)).status, side.readme);
    lib.check(readme === 200, 'the README link answers ' + readme);
    lib.check(errors.length === 0, 'console errors: ' + errors.join(' | '));
  } finally {
    await browser.close();
    served.stop();
  }
  if (!process.exitCode) console.log('touch play in the page passed');
})().catch(e => lib.fail(String(e && e.stack || e)));
