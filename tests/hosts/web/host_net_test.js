// The page as the host of a game online, the page served by the relay: the
// page creates a room with its "Play online" button and shows the code; a
// headless desktop guest (topiary-net) joins with it once the game has begun
// and plays side B's turn in garden 2 from a script of turns, and a watcher
// joins late, in garden 3. The page plays the menus and side A with the
// keyboard and the mouse. Every copy ends with the
// page's state and picture, and so does the room's journal (the watcher's
// copy of it) replayed alone.
//   node host_net_test.js SITE_DIR TOPIARY_RELAY TOPIARY_NET TOPIARY_REPLAY GAMES_DIR
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const lib = require('./lib');
const { started, rgbOf, gamePart } = require('./net_lib');

const [site, relayBin, netBin, replayBin, games] = process.argv.slice(2).map(a => path.resolve(a));

// A wait that timed out has failed the test: what follows it cannot pass.
function need(ok) {
  if (!ok) throw new Error('stopped at the first failure');
}

const hand = () => new Promise(resolve => setTimeout(resolve, 150));

// The gardens are laid out from the time of day, so the shots are aimed
// at the garden as it is: the rover placed beside the coin stone (the
// first stone, with one coin a garden), where nothing stands between them,
// and launched straight at it. Its first bounce finds the coin. Canvas
// pixels: [x, row].
const roverRadius = 10, coinStone = 5;
function straightShot(objects) {
  const coin = objects[coinStone];
  const clear = (x, y, o, margin) => (o.x - x) ** 2 + (o.y - y) ** 2 > (o.r + roverRadius + margin) ** 2;
  for (let d = coin.r + roverRadius + 4; d < 460; d += 2)
    for (let k = 0; k < 64; ++k) {
      const x = Math.round(coin.x + d * Math.cos(k * Math.PI / 32)), y = Math.round(coin.y + d * Math.sin(k * Math.PI / 32));
      // Inside the walls (x 80 to 540, y 16 to 416), with a pixel to spare.
      if (x < 80 + roverRadius + 2 || x > 540 - roverRadius - 2 || y < 16 + roverRadius + 2 || y > 416 - roverRadius - 2) continue;
      if (!objects.every(o => clear(x, y, o, 1))) continue;
      // Its way to where it meets the stone: every other object's centre
      // further from the rover's path than the two radii.
      const dx = coin.x - x, dy = coin.y - y, length2 = dx * dx + dy * dy;
      const meets = 1 - (coin.r + roverRadius) / Math.sqrt(length2);
      const inTheWay = o => {
        const t = Math.max(0, Math.min(meets, ((o.x - x) * dx + (o.y - y) * dy) / length2));
        return !clear(x + t * dx, y + t * dy, o, 0.5);
      };
      if (objects.some((o, i) => i !== coinStone && inTheWay(o))) continue;
      return { place: [x, 432 - y], aim: [Math.round(coin.x), Math.round(432 - coin.y)] };
    }
  throw new Error('no clear shot at the coin stone in ' + JSON.stringify(objects));
}

// The guest's turn in a topiary-net turns file, as a hand makes it: the
// click that places the rover, and after the game's pause the drag.
function turnLines(shot) {
  return ['0 turn', `0 move ${shot.place[0]} ${shot.place[1]}`, '50 down left', '100 up left', '1300 down left',
          `1350 move ${shot.aim[0]} ${shot.aim[1]}`, '1400 up left', ''].join('\n');
}

// Side A's shot from the page: the rover placed with a click, then, once the
// game waits for the drag, launched with a drag at a hand's pace (a move in
// the same moment as its press would reach the game with it).
async function shoot(page, garden) {
  need(await lib.untilState(page, `s => s.FieldNo === ${garden}`, lib.limits.shot, 'garden ' + garden));
  need(await lib.untilPlacing(page, 1));
  const { place, aim } = straightShot((await lib.state(page)).layouts[garden - 1]);
  const at = await lib.pagePoint(page, place[0], place[1]), to = await lib.pagePoint(page, aim[0], aim[1]);
  await page.mouse.move(at.x, at.y);
  await page.mouse.down();
  await page.mouse.up();
  need(await lib.untilPlaced(page, { x: place[0], row: place[1] }, `side A's rover placed in garden ${garden}`));
  await page.mouse.down();
  await hand();
  await page.mouse.move(to.x, to.y);
  await hand();
  await page.mouse.up();
  need(await lib.untilState(page, s => s.MoverActive === 1, lib.limits.step, `side A's launch in garden ${garden}`));
}

// The prompt at a garden's end, and a key for it.
async function promptAnswered(page, what) {
  need(await lib.untilState(page, s => s.text_rows.some(r => r.includes('Push any key')), lib.limits.shot, 'the prompt after ' + what));
  need(await lib.untilAwaiting(page, 'the prompt after ' + what + ' to wait for a key'));
  await page.keyboard.press('Enter');
}

(async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'topiary-web-host-'));
  const relay = started(relayBin, ['--listen', '127.0.0.1:0', '--site', site], /listening on 127\.0\.0\.1:(\d+)\n/, path.join(work, 'relay.err'));
  const browser = await lib.launch();
  const others = [];
  const copy = (role, code, extra) => {
    const p = started(netBin, ['--relay', url.replace(/^http/, 'ws'), '--' + role, code, ...extra, '--journal', path.join(work, role + '.tj'),
      '--final-shot', path.join(work, role + '.png'), '--final-state', path.join(work, role + '.json'), '--patience', '600'],
    null, path.join(work, role + '.err'));
    others.push(p);
    return p;
  };
  let url, shown = null;
  try {
    url = 'http://127.0.0.1:' + (await relay.line)[1] + '/';
    const { page, errors } = await lib.open(browser, url);
    shown = page;
    // "Play online": the page reloads as the room's host and shows its code.
    await page.click('#online-create');
    need(await lib.until(page, () => document.getElementById('online-code-shown') !== null, lib.limits.shot, 'the room code on the page'));
    const code = await page.$eval('#online-code-shown', e => e.textContent);
    lib.check(/^[34679ACDEFGHJKMNPQRTUVWXY]{8}$/.test(code), 'not a room code: ' + code);
    const link = await page.$eval('#online-join-link', e => e.href);
    lib.check(link === url + 'topiary-run.html?join=' + code || link === url + '?join=' + code, 'the join link: ' + link);

    // The menus from the page's keys: one coin a garden, the fastest speed,
    // Start (as net_host.script does).
    need(await lib.untilMenu(page, 'the menu', lib.limits.shot));
    for (const key of ['ArrowDown', 'Enter', 'ArrowLeft', 'ArrowLeft', 'Enter', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'Enter',
                       'ArrowLeft', 'Enter', 'ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowUp']) need(await lib.press(page, key));
    await page.keyboard.press('Enter');
    // The three gardens are laid out as the game starts: the guest comes in
    // with its turn for garden 2, where it plays first (the sides take turns
    // across gardens), and catches up with the game so far.
    need(await lib.untilPlacing(page, 1));
    const layouts = (await lib.state(page)).layouts;
    lib.check(layouts.length === 3, 'the gardens: ' + layouts.length);
    fs.writeFileSync(path.join(work, 'guest.turns'), turnLines(straightShot(layouts[1])));
    const guest = copy('join', code, ['--turns', path.join(work, 'guest.turns')]);
    // Garden 1: side A, on the page, finds the coin.
    await shoot(page, 1);
    await promptAnswered(page, "side A's coin in garden 1");
    // Garden 2: side B, the guest, finds it.
    need(await lib.untilState(page, s => s.FieldNo === 2 && s.Side === 2 && s.MoverActive === 1, lib.limits.shot, "the guest's launch"));
    await promptAnswered(page, "the guest's coin in garden 2");
    // A watcher comes in late and catches up.
    const watcher = copy('watch', code, []);
    await shoot(page, 3);
    await promptAnswered(page, 'garden 3');
    need(await lib.untilMenu(page, 'the menu after the game'));
    need(await lib.press(page, 'ArrowUp'));
    await page.keyboard.press('Enter');
    need(await lib.until(page, () => window.topiary.status !== undefined, lib.limits.shot, 'the page to end'));
    const [status, messages] = await page.evaluate(() => [window.topiary.status, window.topiary.messages.join('\n')]);
    lib.check(status === 0, 'the page host ended with status ' + status + ': ' + messages);
    for (const [p, role] of [[guest, 'join'], [watcher, 'watch']])
      lib.check(await p.ended === 0, `the ${role === 'join' ? 'guest' : 'watcher'} ended with ` + fs.readFileSync(path.join(work, role + '.err'), 'utf8'));

    const hostState = gamePart(await page.evaluate(() => window.topiary.state()));
    lib.check(JSON.parse(hostState).SideScore.join() === '0,2,1', "the guest's coin did not count: " + JSON.parse(hostState).SideScore);
    // The last frame reaches the canvas a display frame or so after the end.
    const guestPicture = rgbOf(path.join(work, 'join.png'));
    let same = false;
    for (const begun = Date.now(); !same && Date.now() - begun < lib.limits.step;) same = (await lib.canvasRgb(page)).equals(guestPicture);
    lib.check(same, "the guest's picture is not the page's");
    lib.check(rgbOf(path.join(work, 'watch.png')).equals(guestPicture), "the watcher's picture is not the page's");
    for (const role of ['join', 'watch'])
      lib.check(gamePart(fs.readFileSync(path.join(work, role + '.json'), 'utf8')) === hostState, `the ${role === 'join' ? 'guest' : 'watcher'}'s state is not the page's`);

    // The room's journal, the same in both copies (the guest had it from
    // the start, the watcher caught up), replayed alone.
    lib.check(fs.readFileSync(path.join(work, 'join.tj')).equals(fs.readFileSync(path.join(work, 'watch.tj'))),
              "the guest's and the watcher's journals differ");
    const replay = spawnSync(replayBin, ['--journal', path.join(work, 'watch.tj'), '--final-shot', path.join(work, 'replay.png'),
      '--final-state', path.join(work, 'replay.json')], { encoding: 'utf8' });
    lib.check(replay.status === 0, 'the replay: ' + replay.stderr);
    lib.check(rgbOf(path.join(work, 'replay.png')).equals(guestPicture), "the replay's picture is not the page's");
    lib.check(gamePart(fs.readFileSync(path.join(work, 'replay.json'), 'utf8')) === hostState, "the replay's state is not the page's");
    lib.check(errors.length === 0, 'console errors: ' + errors.join(' | '));
    await page.close();
  } finally {
    if (process.exitCode && shown) {
      // Where the page stood, for a look at a failure.
      const [messages, s] = await shown.evaluate(() => [window.topiary.messages.join('\n'), window.topiary.state()]).catch(e => [String(e), '{}']);
      const d = JSON.parse(s || '{}');
      console.error('the page said: ' + messages + '\nits game: ' + JSON.stringify({ Side: d.Side, MoverActive: d.MoverActive, MoverX: d.MoverX,
        MoverY: d.MoverY, FieldNo: d.FieldNo, SideScore: d.SideScore, text: (d.text_rows || []).filter(r => r.trim()) }));
    }
    await browser.close();
    for (const p of others) p.child.kill('SIGKILL');
    relay.child.kill('SIGTERM');
  }
  if (!process.exitCode) {
    fs.rmSync(work, { recursive: true, force: true });
    console.log('a whole game online with the page as host passed');
  } else {
    console.error('kept for a look: ' + work);
  }
})().catch(e => lib.fail(String(e && e.stack || e)));
