// The scores beside the canvas follow a scripted whole game (the replay of
// tests/data/games/whole_game.script) and the winner line names the side
// with more coins, as the state dump counts them.
//   node scores_test.js SITE_DIR WHOLE_GAME_SCRIPT
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const lib = require('./lib');

const [site, script] = process.argv.slice(2);

(async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'topiary-web-scores-'));
  for (const f of fs.readdirSync(site)) fs.symlinkSync(path.resolve(site, f), path.join(work, f));
  fs.copyFileSync(script, path.join(work, 'game.script'));
  const served = await lib.serve(work);
  const browser = await lib.launch();
  try {
    // The replay stopped in each garden after its coin, and after the third
    // garden's prompt (before the script's End): the page's lines then.
    const coins = n => n + (n === 1 ? ' coin' : ' coins');
    let total = -1;
    for (const [until, garden] of [[16000, 1], [28000, 2], [46000, 3]]) {
      const { page, errors } = await lib.open(browser, served.url + `topiary-run.html?replay=game.script&until=${until}`);
      await lib.until(page, () => window.topiary.status !== undefined, 2 * lib.limits.shot, 'the replay until ' + until);
      const seen = await page.evaluate(() => ({ scores: document.getElementById('scores').textContent,
        winner: document.getElementById('winner').textContent, state: JSON.parse(window.topiary.state()) }));
      const s = seen.state, [a, b] = [s.SideScore[1], s.SideScore[2]];
      lib.check(s.FieldNo === garden && s.CoinsThisField === s.CoinNumber, `until ${until}: garden ${s.FieldNo}, ${s.CoinsThisField} coins`);
      lib.check(a + b > total, `until ${until}: the coins did not go up`);
      total = a + b;
      lib.check(seen.scores === `Garden ${garden} of 3 \u2014 side A: ${coins(a)}, side B: ${coins(b)}`, `until ${until}: the scores say ${seen.scores}`);
      const winner = garden < 3 ? '' : a > b ? 'Side A won the game.' : b > a ? 'Side B won the game.' : 'The game is a draw.';
      lib.check(seen.winner === winner, `until ${until}: the winner line says ${JSON.stringify(seen.winner)}`);
      if (garden === 3) lib.check(a !== b && seen.winner !== '', 'the script should end with a winner');
      lib.check(errors.length === 0, 'console errors: ' + errors.join(' | '));
      await page.close();
    }
  } finally {
    await browser.close();
    served.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
  if (!process.exitCode) console.log('scores and winner in the page passed');
})().catch(e => lib.fail(String(e && e.stack || e)));
