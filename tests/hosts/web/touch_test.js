// The page on a phone's touch screen with no keyboard, held upright and
// sideways: the on-screen keys drive the menu; a tap places the rover, and a
// finger resting first still places it rather than giving the game up; a drag
// launches it, also after the finger has rested; a tap with two fingers, and
// the on-screen Give up key, give the game up; the how-to beside the canvas;
// no console error on the way.
//   node touch_test.js SITE_DIR
'use strict';
const lib = require('./lib');

const [site] = process.argv.slice(2);
// A finger resting on the glass, longer than any long press a browser knows:
// the gesture under test, not a wait for the page (resting longer, as on a
// slow page, must not change what it does).
const restMs = 1000;
const rest = () => new Promise(r => setTimeout(r, restMs));

async function play(browser, url, device) {
  const check = (ok, what) => lib.check(ok, `${device}: ${what}`);
  const { page, errors } = await lib.open(browser, url, { device });
  const client = await page.target().createCDPSession();
  const keysShown = await page.$eval('#keys', k => getComputedStyle(k).display !== 'none');
  check(keysShown, 'the on-screen keys are hidden on a touch screen');
  await lib.untilMenu(page, `${device}: the menu`, lib.limits.shot);

  // The on-screen keys: the fastest speed, then Start.
  for (const key of ['Down', 'Down', 'Down', 'Down', 'Enter', 'Left', 'Enter']) await lib.tapKey(page, key);
  await lib.untilState(page, s => s.StepDelayMs === 2, lib.limits.step, `${device}: the fastest speed from the on-screen keys`);
  for (const key of ['Up', 'Up', 'Up', 'Up']) await lib.tapKey(page, key);
  await page.tap('#keys button[data-key="Enter"]');
  await lib.untilPlacing(page, 1);

  // A finger resting, then lifted where it came down, places the rover (a
  // tap, however slow); the drag after a rest launches it.
  const spot = lib.freeSpot(await lib.state(page));
  const at = await lib.pagePoint(page, spot.x, spot.row);
  const placing = await page.touchscreen.touchStart(at.x, at.y);
  await rest();
  await placing.move(at.x + 3, at.y + 2);  // a finger wanders a little
  await rest();
  await placing.move(at.x, at.y);  // and lifts where it came down
  await placing.end();
  check(await lib.untilPlaced(page, spot, `${device}: the rover placed by a slow tap`), 'a finger resting while placing did not place the rover');
  const to = await lib.pagePoint(page, 320, 216);
  const finger = await page.touchscreen.touchStart(at.x, at.y);
  await rest();
  await finger.move((at.x + to.x) / 2, (at.y + to.y) / 2);
  await finger.move(to.x, to.y);
  await finger.end();
  check(await lib.untilState(page, s => s.MoverActive === 1, lib.limits.step, `${device}: the launch by a drag after a rest`),
        'a drag after a resting finger did not launch');
  const x0 = (await lib.state(page)).MoverX;
  await lib.untilState(page, `s => s.MoverX !== ${x0}`, lib.limits.step, `${device}: the rover to move`);

  // Side B: a tap with two fingers gives the game up. Both land in one
  // touch event, as a real two-finger touch does.
  await lib.untilPlacing(page, 2);
  await client.send('Input.dispatchTouchEvent', { type: 'touchStart',
    touchPoints: [{ x: at.x, y: at.y, id: 1 }, { x: at.x + 40, y: at.y + 40, id: 2 }] });
  await client.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  check(await lib.untilMenu(page, `${device}: the menu after a two-finger tap`), 'a two-finger tap while placing did not give the game up');
  let s = await lib.state(page);
  check(s.MoverActive !== 0 || Math.abs(s.MoverX - spot.x) > 1 || Math.abs(s.MoverY - (432 - spot.row)) > 1 || s.Side !== 2,
        'two fingers placed the rover');

  // A new game: the on-screen Give up key gives it up, inside the screen.
  await page.tap('#keys button[data-key="Enter"]');
  await lib.untilPlacing(page, 1);
  const key = await page.$eval('#keys button[data-key="GiveUp"]', b => {
    const r = b.getBoundingClientRect(), root = document.documentElement;
    return { text: b.textContent, inside: r.left >= 0 && r.top >= 0 && r.right <= root.clientWidth && r.bottom <= root.clientHeight };
  });
  check(key.text === 'Give up' && key.inside, 'the Give up key: ' + JSON.stringify(key));
  await page.tap('#keys button[data-key="GiveUp"]');
  check(await lib.untilMenu(page, `${device}: the menu after the Give up key`), 'the Give up key while placing did not give the game up');

  // The how-to beside or below the canvas, not on it.
  const side = await page.evaluate(() => {
    const c = document.getElementById('screen').getBoundingClientRect();
    const h = document.getElementById('howto').getBoundingClientRect();
    const overlap = !(h.right <= c.left || h.left >= c.right || h.bottom <= c.top || h.top >= c.bottom);
    return { text: document.getElementById('howto').textContent, overlap };
  });
  for (const words of ['place the rover', 'drag to launch', 'Right click', 'Give up key', 'two fingers', 'arrow keys'])
    check(side.text.includes(words), 'the how-to lacks ' + JSON.stringify(words));
  check(!/hold one finger/.test(side.text), 'the how-to still tells of a long press');
  check(!side.overlap, 'the how-to lies over the canvas');
  check(errors.length === 0, 'console errors: ' + errors.join(' | '));
  await page.close();
}

(async () => {
  const served = await lib.serve(site);
  const browser = await lib.launch();
  try {
    for (const device of ['phone upright', 'phone sideways']) await play(browser, served.url + 'topiary-run.html', device);
  } finally {
    await browser.close();
    served.stop();
  }
  if (!process.exitCode) console.log('touch play in the page passed');
})().catch(e => lib.fail(String(e && e.stack || e)));
