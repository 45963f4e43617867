// The computer in the page: the control beside the canvas lets it play side
// B; a person (the test) plays A's shot with the mouse, then the computer
// plays B's through the pointer: its arrow seen over the canvas at several
// places on its way, the rover placed and launched, the turn back to A.
// The how-to mentions the control; no console error on the way.
//   node computer_test.js SITE_DIR
'use strict';
const lib = require('./lib');

const [site] = process.argv.slice(2);

async function play(browser, url) {
  const { page, errors } = await lib.open(browser, url);
  const howto = await page.$eval('#howto', e => e.textContent);
  lib.check(/Computer/.test(howto) && /side A or B/.test(howto), 'the how-to does not mention the computer: ' + howto);
  await lib.untilState(page, s => s.text_rows.some(r => r.includes('Start 1-Game')), 30000, 'the menu');
  await page.select('#computer-b', '1');
  await page.select('#computer-level', '2');

  // A's shot, the person's: a click, then a drag.
  await lib.startShot(page);
  await lib.untilState(page, s => s.Side === 1 && s.MoverActive === 1, 15000, "A's rover to roll");
  // B's turn is the computer's: its arrow shows and moves while it places and drags.
  await lib.untilState(page, s => s.Side === 2 && s.MoverActive === 0, lib.limits.shot, "side B's turn");
  const seen = new Set();
  const deadline = Date.now() + 30000;
  let launched = false;
  while (Date.now() < deadline && !launched) {
    const arrow = await page.$eval('#computer-pointer', e => e.style.display === 'block' ? e.style.left + ',' + e.style.top : '');
    if (arrow) seen.add(arrow);
    const s = await lib.state(page);
    launched = s.Side === 2 && s.MoverActive === 1;
    await new Promise(r => setTimeout(r, 40));
  }
  lib.check(launched, "the computer did not launch B's rover");
  lib.check(seen.size >= 5, `the computer's arrow was seen at ${seen.size} places, not moving at a hand's pace`);
  const hidden = await page.$eval('#computer-pointer', e => e.style.display);
  lib.check(hidden === 'none', "the computer's arrow stays after its turn: " + hidden);
  // And the next turn is the person's again: the computer makes no move in it.
  await lib.untilState(page, s => s.Side === 1 && s.MoverActive === 0, lib.limits.shot, "side A's turn again");
  await new Promise(r => setTimeout(r, 2500));
  const still = await lib.state(page);
  lib.check(still.Side === 1 && still.MoverActive === 0, 'something played the person\'s turn');
  lib.check(errors.length === 0, 'console errors: ' + errors.join(' | '));
  await page.close();
}

(async () => {
  const served = await lib.serve(site);
  const browser = await lib.launch();
  try {
    await play(browser, served.url + 'topiary-run.html');
  } finally {
    await browser.close();
    served.stop();
  }
  if (!process.exitCode) console.log('the computer plays in the page');
})().catch(e => lib.fail(String(e && e.stack || e)));
