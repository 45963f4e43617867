// The page around the game as a newcomer meets it, on a desktop and on a
// phone held upright and sideways: the canvas and the on-screen keys inside
// the visible screen, also after turning the phone; the score line cleared
// when a game is given up; the link to the players' page; then, on the
// desktop, the keys: only those the game reads and only while the canvas has
// the focus, Ctrl+C copying a selection and otherwise the game's break; and
// replay scripts fetched from the page's own site only.
//   node page_test.js SITE_DIR
'use strict';
const lib = require('./lib');

const [site] = process.argv.slice(2);

// Where the canvas, the on-screen keys and the page's width stand against
// the visible screen.
function layout(page) {
  return page.evaluate(() => {
    const root = document.documentElement, v = window.visualViewport;
    const box = id => { const r = document.getElementById(id).getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
    return { w: Math.min(root.clientWidth, v.width), h: Math.min(root.clientHeight, v.height), scrollWidth: root.scrollWidth,
             canvas: box('screen'), keys: getComputedStyle(document.getElementById('keys')).display === 'none' ? null : box('keys') };
  });
}

function fits(l) {
  const inside = b => b[0] >= 0 && b[1] >= 0 && b[2] <= l.w + 0.5 && b[3] <= l.h + 0.5;
  return inside(l.canvas) && (!l.keys || inside(l.keys)) && l.scrollWidth <= l.w;
}

// The share of the visible screen's width or height (whichever bounds it)
// that the canvas takes.
function filled(l) {
  const cw = l.canvas[2] - l.canvas[0], ch = l.canvas[3] - l.canvas[1];
  return Math.max(cw / l.w, ch / l.h);
}

async function onDevice(browser, url, device) {
  const check = (ok, what) => lib.check(ok, `${device}: ${what}`);
  const { page, errors } = await lib.open(browser, url, { device });
  const touch = device !== 'desktop';
  const hinted = await page.$eval('#focushint', p => getComputedStyle(p).display !== 'none');
  check(hinted === !touch, touch ? 'a word about the keyboard on a touch screen' : 'no word about the canvas focus');
  await lib.untilMenu(page, `${device}: the menu`, lib.limits.shot);

  // The picture, and the keys under it on a phone, inside the screen, as
  // large as the screen lets them be.
  let l = await layout(page);
  check(fits(l), 'the page does not fit the screen: ' + JSON.stringify(l));
  check(!touch || l.keys, 'no on-screen keys on a touch screen');
  if (device === 'desktop') check(l.canvas[2] - l.canvas[0] === 640, 'the canvas is not at its own size: ' + JSON.stringify(l));
  else check(filled(l) > 0.75, `the canvas takes only ${filled(l).toFixed(2)} of the screen: ` + JSON.stringify(l));
  if (touch) {
    // The phone turned the other way: the page fits again.
    const other = device === 'phone upright' ? 'phone sideways' : 'phone upright';
    await page.setViewport(lib.devices[other]);
    // Fitted anew: inside the screen and bounded by its other side now.
    const turned = await lib.until(page, () => {
      const root = document.documentElement, c = document.getElementById('screen').getBoundingClientRect();
      const k = document.getElementById('keys').getBoundingClientRect();
      const w = root.clientWidth, h = root.clientHeight;
      return c.right <= w + 0.5 && k.bottom <= h + 0.5 && root.scrollWidth <= w && Math.max(c.width / w, c.height / h) > 0.75;
    }, lib.limits.step, `${device}: the page to fit after turning the phone`);
    l = await layout(page);
    check(turned && fits(l) && filled(l) > 0.75, 'turned to ' + other + ', the page does not fit: ' + JSON.stringify(l));
    await page.setViewport(lib.devices[device]);
    await lib.until(page, () => document.documentElement.scrollWidth <= document.documentElement.clientWidth, lib.limits.step,
                    `${device}: the page to fit when turned back`);
  }

  // A game started and given up: the score line goes back to no game.
  const scores = () => page.$eval('#scores', p => p.textContent);
  if (touch) await page.tap('#keys button[data-key="Enter"]');
  else await page.keyboard.press('Enter');
  await lib.untilPlacing(page, 1);
  await lib.until(page, () => document.getElementById('scores').textContent.startsWith('Garden 1 of 3'), lib.limits.step,
                  `${device}: the score line of the game`);
  if (touch) {
    await page.tap('#keys button[data-key="GiveUp"]');
  } else {
    const at = await lib.pagePoint(page, 320, 216);
    await page.mouse.click(at.x, at.y, { button: 'right' });
  }
  await lib.untilMenu(page, `${device}: the menu after giving up`);
  check(await lib.until(page, () => document.getElementById('scores').textContent === 'No game now.', lib.limits.step,
                        `${device}: the score line cleared`), 'the score line after giving up: ' + await scores());
  check(await page.$eval('#winner', p => p.textContent) === '', 'a winner line after giving up');

  // The link beside the game: the players' page, in a new tab, so the game
  // goes on.
  const link = await page.$eval('#players', a => ({ href: a.getAttribute('href'), target: a.target, text: a.textContent }));
  check(link.href === 'how-to-play.html' && link.target === '_blank' && link.text === 'How to play', 'the link: ' + JSON.stringify(link));
  check(errors.length === 0, 'console errors: ' + errors.join(' | '));
  return page;
}

// A key dispatched to an element as the browser would; true when the page
// took it (default prevented).
function taken(page, selector, init) {
  return page.$eval(selector, (element, init) => !element.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init })), init);
}

const highlight = () => `s => s.text_colours.findIndex(row => row[22] >= 8)`;

async function keys(page) {
  const row = async () => (await lib.state(page)).text_colours.findIndex(r => r[22] >= 8);
  lib.check(await page.evaluate(() => document.activeElement === document.getElementById('screen')), 'the canvas lacks the focus at the start');

  // The browser's keys stay the browser's; the game's are taken.
  for (const init of [{ key: 'F5' }, { key: 'F11' }, { key: 'F12' }, { key: 'F1' }, { key: 'Tab' }, { key: 'Tab', shiftKey: true },
                      { key: 'r', ctrlKey: true }, { key: 'ArrowLeft', altKey: true }, { key: 'l', ctrlKey: true }])
    lib.check(!await taken(page, '#screen', init), 'the page took ' + JSON.stringify(init) + ' from the browser');
  // Clear (keypad 5) is a key the game knows: taken, not left to the browser.
  lib.check(await taken(page, '#screen', { key: 'Clear' }), 'the page did not take Clear: the game lacks its name');
  await lib.untilAwaiting(page, 'the game to take Clear');

  // Tab takes the focus away from the canvas; keys then are not the game's.
  const first = await row();
  await page.keyboard.press('Tab');
  const focused = await page.evaluate(() => document.activeElement && document.activeElement.id);
  lib.check(focused !== 'screen', 'Tab left the focus on the canvas');
  const hint = () => page.$eval('#focushint', p => getComputedStyle(p).visibility === 'visible' && p.getBoundingClientRect().height > 0);
  lib.check(await hint(), 'no word that the keys need the canvas focused');
  lib.check(!await taken(page, 'body', { key: 'ArrowDown' }), 'the page took ArrowDown without the canvas having the focus');
  await page.keyboard.press('ArrowDown');
  // Back on the canvas one ArrowDown moves the highlight by one: the one
  // pressed elsewhere never reached the game (keys reach it in order).
  await page.focus('#screen');
  lib.check(!await hint(), 'the word that the keys need the canvas focused shows while it has the focus');
  await lib.press(page, 'ArrowDown');
  await lib.untilState(page, `${highlight()} !== ${first}`, lib.limits.step, 'the highlight to move');
  lib.check(await row() === first + 1, `the highlight moved from ${first} to ${await row()}: a key reached the game without the focus`);

  // Ctrl+C with text selected beside the canvas copies it, wherever the
  // focus is, and the game goes on.
  await page.evaluate(() => {
    window.copied = [];
    document.addEventListener('copy', () => window.copied.push(String(window.getSelection())));
  });
  const copy = async () => {
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyC');
    await page.keyboard.up('Control');
  };
  for (const focus of ['the side panel', 'the canvas']) {
    await page.evaluate(focus => {
      if (focus === 'the canvas') document.getElementById('screen').focus();
      else document.activeElement.blur();
      const range = document.createRange();
      range.selectNodeContents(document.getElementById('howto').firstElementChild);
      window.getSelection().removeAllRanges();
      window.getSelection().addRange(range);
    }, focus);
    const before = await page.evaluate(() => window.copied.length);
    await copy();
    const copied = await lib.until(page, n => window.copied.length > n, lib.limits.step, `the copy with ${focus} focused`, before);
    lib.check(copied && (await page.evaluate(() => window.copied[window.copied.length - 1])).includes('place the rover'),
              `Ctrl+C with a selection and ${focus} focused did not copy it`);
  }
  // The game did not take either as its break: it still moves its menu.
  await page.evaluate(() => window.getSelection().removeAllRanges());
  await page.focus('#screen');
  await lib.press(page, 'ArrowUp');
  await lib.untilState(page, `${highlight()} === ${first}`, lib.limits.step, 'the highlight to move back after the copies');
  const rows = (await lib.state(page)).text_rows.join('\n');
  lib.check(!/Break|中断/.test(rows), 'Ctrl+C with a selection broke the game');

  // With nothing selected and the canvas focused, Ctrl+C is the game's
  // break: its message, then any key ends the program; Clear is one (the
  // page once sent it under a name the game did not know).
  await copy();
  await lib.untilState(page, s => s.text_rows.some(r => /Break|中断/.test(r)), lib.limits.step, 'the break message');
  await lib.untilAwaiting(page, 'the break to wait for a key');
  lib.check(await taken(page, '#screen', { key: 'Clear' }), 'the page did not take Clear at the break');
  await lib.until(page, () => window.topiary.status !== undefined, lib.limits.step, 'Clear to end the program after the break');
}

// Replay scripts from elsewhere are refused, with a message, and never
// fetched; a path on the page's own site is fetched as before.
async function replayOrigins(browser, served, other) {
  const otherHost = new URL(other.url).host;
  for (const [address, refused] of [[other.url + 'game.script', true], ['//' + otherHost + '/game.script', true],
                                    ['data:text/plain,100%20key%20Enter', true], [served.url + 'no-such.script', false],
                                    ['/no-such.script', false]]) {
    const page = await browser.newPage();
    const asked = [];
    page.on('request', r => asked.push(r.url()));
    await page.goto(served.url + 'topiary-run.html?replay=' + encodeURIComponent(address) + '&until=1000', { waitUntil: 'load' });
    await lib.until(page, () => window.topiary.status !== undefined, lib.limits.shot, 'the replay of ' + address);
    const [status, said] = await page.evaluate(() => [window.topiary.status, window.topiary.messages]);
    const tag = `?replay=${address}: `;
    lib.check(status === 1, tag + 'status ' + status);
    if (refused) {
      lib.check(said.some(m => m.includes('is not on this site') && m.includes(new URL(served.url).origin)), tag + 'the page says ' + JSON.stringify(said));
      lib.check(!asked.some(u => u.includes(otherHost) || u.startsWith('data:')), tag + 'fetched ' + asked.filter(u => !u.startsWith(served.url)).join(' '));
    } else {
      lib.check(!said.some(m => m.includes('not on this site')) && said.some(m => m.includes('no-such.script')), tag + 'the page says ' + JSON.stringify(said));
    }
    await page.close();
  }
}

(async () => {
  const served = await lib.serve(site);
  const other = await lib.serve(site);
  const browser = await lib.launch();
  try {
    const url = served.url + 'topiary-run.html';
    for (const device of ['phone upright', 'phone sideways']) await (await onDevice(browser, url, device)).close();
    const page = await onDevice(browser, url, 'desktop');
    await keys(page);
    await page.close();

    // The players' page: how to play and the controls, not how to build.
    const { page: players, errors } = await lib.open(browser, served.url + 'how-to-play.html', { device: 'phone upright' });
    const text = await players.evaluate(() => document.body.innerText);
    for (const words of ['How to play', 'Ways to play', 'Place the rover', 'launch it', 'Give up', 'two fingers', 'Enter', 'Ctrl', 'Start 1-Game'])
      lib.check(text.includes(words), 'the players\' page lacks ' + JSON.stringify(words));
    for (const words of ['cmake', 'ctest', 'apt-get', './check', 'debian'])
      lib.check(!text.toLowerCase().includes(words), 'the players\' page speaks of ' + words);
    const wide = await players.evaluate(() => document.documentElement.scrollWidth <= document.documentElement.clientWidth);
    lib.check(wide, 'the players\' page is wider than a phone');
    const back = await players.$eval('#back', a => a.getAttribute('href'));
    lib.check(back === 'topiary-run.html', 'the players\' page links back to ' + back);
    lib.check(errors.length === 0, 'the players\' page: console errors: ' + errors.join(' | '));
    await players.close();

    await replayOrigins(browser, served, other);
  } finally {
    await browser.close();
    served.stop();
    other.stop();
  }
  if (!process.exitCode) console.log('the page as a newcomer meets it passed');
})().catch(e => lib.fail(String(e && e.stack || e)));
