// Shared by the online browser tests: the page as a room's guest, playing
// side B's one turn as tests/data/games/net_guest.turns does, and the checks
// that it ended with the host's game.
'use strict';
const fs = require('fs');
const path = require('path');
const { spawn, spawnSync } = require('child_process');
const lib = require('./lib');

// A program started with its stdout read line by line; `line` resolves to
// the first match of `pattern` (or rejects when the program ends first).
function started(program, args, pattern, errFile) {
  const child = spawn(program, args, { stdio: ['ignore', 'pipe', fs.openSync(errFile, 'w')] });
  const ended = new Promise(resolve => child.on('exit', (code, signal) => resolve(code === null ? 128 : code)));
  const line = new Promise((resolve, reject) => {
    let text = '', found = false;
    child.stdout.on('data', d => {
      text += d;
      const m = pattern && text.match(pattern);
      if (m && !found) {
        found = true;
        resolve(m);
      }
    });
    ended.then(status => {
      if (!found) reject(new Error(path.basename(program) + ' ended (' + status + ') before it said ' + pattern + ': ' + fs.readFileSync(errFile, 'utf8')));
    });
  });
  line.catch(() => {});
  return { child, ended, line };
}

// A PNG's pixels as RGB bytes (what lib.canvasRgb gives for the canvas).
function rgbOf(png) {
  const rgb = spawnSync('convert', [png, '-depth', '8', 'rgb:-'], { maxBuffer: 1 << 24 });
  if (rgb.status !== 0) throw new Error('cannot read ' + png);
  return rgb.stdout;
}

// The game's part of a dump (the page's also has its clock, beeps and notes).
function gamePart(dump) {
  const d = typeof dump === 'string' ? JSON.parse(dump) : dump;
  for (const key of ['beeps', 'clock_ms', 'midi']) delete d[key];
  return JSON.stringify(d);
}

// Resolves to the page's [status, messages] once its run has ended.
async function endOf(page, what) {
  await lib.until(page, () => window.topiary.status !== undefined, lib.limits.shot, what);
  return page.evaluate(() => [window.topiary.status, window.topiary.messages.join('\n')]);
}

// Side B's one turn: the guest places the rover beside the coin stone with a
// click, and after the game's pause launches it at the stone with a drag.
async function guestTurn(page) {
  await lib.untilState(page, s => s.Side === 2 && s.MoverActive === 0, lib.limits.shot, "side B's turn");
  const place = await lib.pagePoint(page, 405, 43), aim = await lib.pagePoint(page, 381, 33);
  await page.mouse.move(place.x, place.y);
  await page.mouse.down();
  await page.mouse.up();
  await lib.untilState(page, s => s.Side === 2 && Math.abs(s.MoverX - 405) <= 1 && Math.abs(s.MoverY - (432 - 43)) <= 1,
                       lib.limits.step, 'the rover placed by the guest');
  // A person's pace, not a wait for the game: the launch waits a second
  // after the placing, and a drag pressed sooner is lost, online as
  // alone. Counted from the placing seen here, which the guest's program
  // sent before: on a loaded machine it may send it well after the click.
  // The drag at a hand's pace too: a move in the same moment as its press
  // would reach the game with it, and the drag would begin where it ends.
  const hand = () => new Promise(resolve => setTimeout(resolve, 150));
  await new Promise(resolve => setTimeout(resolve, 1300));
  await page.mouse.down();
  await hand();
  await page.mouse.move(aim.x, aim.y);
  await hand();
  await page.mouse.up();
}

// Checks that the ended page shows the host's game: its state and its
// picture, from the host's --final-state and --final-shot files. Returns
// the host's picture.
async function checkHostsGame(page, hostStateFile, hostShotFile) {
  const hostState = fs.readFileSync(hostStateFile, 'utf8');
  lib.check(JSON.parse(hostState).SideScore.join() === '0,2,1', "the guest's coin did not count: " + JSON.parse(hostState).SideScore);
  lib.check(gamePart(await page.evaluate(() => window.topiary.state())) === gamePart(hostState), "the guest's state is not the host's");
  // The last frame reaches the canvas a display frame or so after the end.
  const hostPicture = rgbOf(hostShotFile);
  let same = false;
  for (const begun = Date.now(); !same && Date.now() - begun < lib.limits.step;) same = (await lib.canvasRgb(page)).equals(hostPicture);
  lib.check(same, "the guest's picture is not the host's");
  return { hostState, hostPicture };
}

module.exports = { started, rgbOf, gamePart, endOf, guestTurn, checkHostsGame };
