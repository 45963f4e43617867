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
    // Stop after the third garden's prompt, before the script's End.
    const page = await browser.newPage();
    const errors = [];
    page.on('console', m => { if (m.type() === 'error') errors.push(m.text()); });
    await page.evaluateOnNewDocument(() => {
      window.scoreTexts = [];
      new MutationObserver(() => {
        const t = document.getElementById('scores').textContent;
        if (window.scoreTexts[window.scoreTexts.length - 1] !== t) window.scoreTexts.push(t);
      }).observe(document, { subtree: true, childList: true, characterData: true });
    });
    await page.goto(served.url + 'topiary-run.html?replay=game.script&until=46000');
    await lib.until(page, () => window.topiary.status !== undefined, 120000, 'the replay of a whole game');
    const seen = await page.evaluate(() => ({ texts: window.scoreTexts, winner: document.getElementById('winner').textContent,
      state: JSON.parse(window.topiary.state()) }));
    const s = seen.state;
    lib.check(s.FieldNo === 3 && s.CoinsThisField === s.CoinNumber, `not a whole game: garden ${s.FieldNo}, ${s.CoinsThisField} coins`);
    const [a, b] = [s.SideScore[1], s.SideScore[2]];
    lib.check(a !== b, 'the script should end with a winner');
    const last = seen.texts[seen.texts.length - 1];
    const coins = n => n + (n === 1 ? ' coin' : ' coins');
    lib.check(last === `Garden 3 of 3 \u2014 side A: ${coins(a)}, side B: ${coins(b)}`, 'the final scores: ' + last);
    lib.check(seen.winner === (a > b ? 'Side A won the game.' : 'Side B won the game.'), 'the winner line: ' + seen.winner);
    // The scores went up garden by garden, never down.
    let garden = 0, total = 0;
    for (const t of seen.texts.filter(t => t.startsWith('Garden'))) {
      const [, g, x, y] = t.match(/Garden (\d) of 3 \u2014 side A: (\d+) coins?, side B: (\d+) coins?/).map(Number);
      lib.check(g >= garden && x + y >= total, 'the scores went back: ' + t);
      garden = g;
      total = x + y;
    }
    lib.check(seen.texts.some(t => t.startsWith('Garden 1')) && seen.texts.some(t => t.startsWith('Garden 2')),
      'the scores did not follow the gardens: ' + JSON.stringify(seen.texts));
    lib.check(errors.length === 0, 'console errors: ' + errors.join(' | '));
  } finally {
    await browser.close();
    served.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
  if (!process.exitCode) console.log('scores and winner in the page passed');
})().catch(e => lib.fail(String(e && e.stack || e)));
