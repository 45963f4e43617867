// The page as the guest of a room whose host and relay another script runs
// (tests/net/net_fault_test.sh, with the wires between them faulty): joins
// ROOM on the relay that serves the page at URL, plays side B's turn, and
// once the host has ended (WORK/host.done), checks that the page ended with
// the host's state (WORK/host.json) and picture (WORK/host.png).
//   node net_guest.js URL ROOM WORK
'use strict';
const fs = require('fs');
const path = require('path');
const lib = require('./lib');
const { endOf, guestTurn, checkHostsGame } = require('./net_lib');

const [url, code, work] = process.argv.slice(2);

// Polled, as a file another process writes; fails after `ms`.
async function untilFile(file, ms) {
  for (const begun = Date.now(); Date.now() - begun < ms; await new Promise(resolve => setTimeout(resolve, 100)))
    if (fs.existsSync(file)) return true;
  lib.fail('timed out waiting for ' + file);
  return false;
}

(async () => {
  const browser = await lib.launch();
  try {
    const { page, errors } = await lib.open(browser, url + '?join=' + code.toLowerCase());
    await guestTurn(page);
    const [status, messages] = await endOf(page, "the guest's game to end");
    lib.check(status === 0, 'the guest ended with status ' + status + ': ' + messages);
    // Compared only once the host has written its last picture and state.
    if (status === 0 && await untilFile(path.join(work, 'host.done'), lib.limits.shot))
      await checkHostsGame(page, path.join(work, 'host.json'), path.join(work, 'host.png'));
    lib.check(errors.length === 0, 'console errors: ' + errors.join(' | '));
  } finally {
    await browser.close();
  }
  if (!process.exitCode) console.log("the page ended with the host's state and picture");
})().catch(e => lib.fail(String(e && e.stack || e)));
