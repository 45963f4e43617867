// The game online in the page, the page served by the relay itself (as
// ./play --serve does): a whole game between a desktop host (the headless
// topiary-net, side A and the menus from a script) and the page as its
// guest, side B played with the mouse. The page ends with the host's state
// and picture, and so does the host's journal replayed alone. Then the
// page's clear words for a code of the wrong form, a code no room has, and
// a relay out of reach, each ending the run, never hanging.
//   node net_test.js SITE_DIR TOPIARY_RELAY TOPIARY_NET TOPIARY_REPLAY GAMES_DIR
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const lib = require('./lib');
const { started, rgbOf, gamePart, endOf, guestTurn, checkHostsGame } = require('./net_lib');

const [site, relayBin, netBin, replayBin, games] = process.argv.slice(2).map(a => path.resolve(a));

async function wholeGame(browser, url, work) {
  const host = started(netBin, ['--relay', url.replace(/^http/, 'ws'), '--host', '--script', path.join(games, 'net_host.script'),
    '--journal', path.join(work, 'host.tj'), '--final-shot', path.join(work, 'host.png'),
    '--final-state', path.join(work, 'host.json'), '--patience', '600'], /room ([A-Z0-9]+)\n/, path.join(work, 'host.err'));
  try {
    const code = (await host.line)[1];
    const { page, errors } = await lib.open(browser, url + '?join=' + code.toLowerCase());
    const shown = await page.$eval('#online-room', e => e.textContent);
    lib.check(shown.includes('room ' + code), 'the page does not say which room it plays in: ' + shown);

    await guestTurn(page);

    const [status, messages] = await endOf(page, "the guest's game to end with the host's");
    lib.check(status === 0, 'the guest ended with status ' + status + ': ' + messages);
    lib.check(await host.ended === 0, 'the host ended with status ' + fs.readFileSync(path.join(work, 'host.err'), 'utf8'));
    const { hostState, hostPicture } = await checkHostsGame(page, path.join(work, 'host.json'), path.join(work, 'host.png'));

    // The host's journal replayed alone ends the same.
    const replay = spawnSync(replayBin, ['--journal', path.join(work, 'host.tj'), '--final-shot', path.join(work, 'replay.png'),
      '--final-state', path.join(work, 'replay.json')], { encoding: 'utf8' });
    lib.check(replay.status === 0, 'the replay: ' + replay.stderr);
    lib.check(rgbOf(path.join(work, 'replay.png')).equals(hostPicture), "the replay's picture is not the host's");
    lib.check(gamePart(fs.readFileSync(path.join(work, 'replay.json'), 'utf8')) === gamePart(hostState), "the replay's state is not the host's");
    lib.check(errors.length === 0, 'console errors: ' + errors.join(' | '));
    await page.close();
  } finally {
    host.child.kill('SIGKILL');
  }
}

// Each a clear line and a run that ends, never a hang.
async function refusals(browser, url, unreachable) {
  const cases = [
    { address: url + '?join=O0O0-I1I1', status: 2, says: 'is no room code' },
    { address: url + '?watch=34679ACD', status: 1, says: 'no room with that code' },
    { address: unreachable + 'topiary-run.html?host', status: 1, says: 'cannot connect to the relay at ws://' },
  ];
  for (const c of cases) {
    const { page } = await lib.open(browser, c.address);
    const [status, messages] = await endOf(page, 'the page to give up on ' + c.address);
    lib.check(status === c.status && messages.includes(c.says), `${c.address}: status ${status}, said: ${messages}`);
    const shown = await page.$eval('#message', e => e.textContent);
    lib.check(shown.includes(c.says), `${c.address}: the page shows ${JSON.stringify(shown)}`);
    await page.close();
  }
}

(async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'topiary-web-net-'));
  const relay = started(relayBin, ['--listen', '127.0.0.1:0', '--site', site], /listening on 127\.0\.0\.1:(\d+)\n/, path.join(work, 'relay.err'));
  const served = await lib.serve(site);  // a server that is no relay
  const browser = await lib.launch();
  try {
    const url = 'http://127.0.0.1:' + (await relay.line)[1] + '/';
    await wholeGame(browser, url, work);
    await refusals(browser, url, served.url);
  } finally {
    await browser.close();
    served.stop();
    relay.child.kill('SIGTERM');
  }
  if (!process.exitCode) {
    fs.rmSync(work, { recursive: true, force: true });
    console.log('a whole game online between a desktop host and the page passed');
  } else {
    console.error('kept for a look: ' + work);
  }
})().catch(e => lib.fail(String(e && e.stack || e)));
