// Where the browser version's CPU goes, thread by thread, in Debian's
// headless Chromium: the page's main thread (the game and the page code),
// the worker that draws the canvas, the rest of the page's process
// (compositor, raster, audio) and the GPU process (software compositing
// with --disable-gpu), each as a share of one core:
//   menu   IDLE_SECONDS (default 10) at the main menu
//   shot   a 100-unit shot at speed 2, from its launch for SHOT_SECONDS
//          (default 10: the shot takes about 16 s), once with the worker
//          drawing and once with the page drawing (no OffscreenCanvas)
// On-CPU time is read from /proc/TID/schedstat of each thread (ns), its
// third field counting the times it was put on a CPU (wakes).
//   node bench/web/cpu.js SITE_DIR [RUNS]      (after tools/web_build.sh)
'use strict';
const fs = require('fs');
const path = require('path');
const lib = require('../../tests/hosts/web/lib');

const site = path.resolve(process.argv[2] || path.join(__dirname, '../../build-web/site'));
const runs = Number(process.argv[3] || 1);
const idleSeconds = Number(process.env.IDLE_SECONDS || 10);
const shotSeconds = Number(process.env.SHOT_SECONDS || 10);
const pause = ms => new Promise(r => setTimeout(r, ms));

// Every process below `root` with its command line.
function descendants(root) {
  const parent = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      parent.set(Number(name), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]));
    } catch (e) { /* gone */ }
  }
  const out = [];
  for (const [pid] of parent) {
    for (let p = pid; p; p = parent.get(p)) {
      if (p === root) {
        let cmd = '';
        try { cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8'); } catch (e) { /* gone */ }
        out.push({ pid, cmd });
        break;
      }
    }
  }
  return out;
}

// { key: [ns, runs] } for the threads of the page's renderer and the GPU process.
function sample(renderer, gpu) {
  const totals = { main: [0, 0], worker: [0, 0], 'renderer other': [0, 0], gpu: [0, 0] };
  const add = (key, tid, pid) => {
    try {
      const [ns, , n] = fs.readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').trim().split(' ').map(Number);
      totals[key][0] += ns;
      totals[key][1] += n;
    } catch (e) { /* gone */ }
  };
  for (const tid of fs.readdirSync(`/proc/${renderer}/task`)) {
    let comm = '';
    try { comm = fs.readFileSync(`/proc/${renderer}/task/${tid}/comm`, 'utf8').trim(); } catch (e) { continue; }
    const key = Number(tid) === renderer ? 'main' : comm.startsWith('DedicatedWorker') ? 'worker' : 'renderer other';
    add(key, tid, renderer);
  }
  if (gpu) for (const tid of fs.readdirSync(`/proc/${gpu}/task`)) add('gpu', tid, gpu);
  return totals;
}

function shares(a, b, seconds) {
  const out = {};
  for (const k of Object.keys(a)) out[k] = { cpu: (b[k][0] - a[k][0]) / 1e9 / seconds, wakes: (b[k][1] - a[k][1]) / seconds };
  return out;
}

async function measure(browser, url, offscreen) {
  const { page } = await lib.open(browser, url + 'topiary-run.html', offscreen ? {} : { beforeLoad: lib.noOffscreen });
  await lib.untilState(page, s => s.text_rows.some(r => r.includes('Start 1-Game')), 30000, 'the menu');
  // The page's renderer is the one that has worked the most by now: the
  // game's start-up and title (a spare renderer and earlier pages' idle).
  const procs = descendants(browser.process().pid);
  const busy = p => fs.readdirSync(`/proc/${p.pid}/task`).reduce((a, t) => {
    try { return a + Number(fs.readFileSync(`/proc/${p.pid}/task/${t}/schedstat`, 'utf8').split(' ')[0]); } catch (e) { return a; }
  }, 0);
  const renderer = procs.filter(p => p.cmd.includes('--type=renderer')).map(p => ({ p, ns: busy(p) })).sort((a, b) => b.ns - a.ns)[0].p;
  const gpu = procs.find(p => p.cmd.includes('--type=gpu-process'));
  const drawing = await page.evaluate(() => window.topiary.drawing);
  await pause(1000);
  const result = { drawing };
  let s0 = sample(renderer.pid, gpu && gpu.pid), t0 = Date.now();
  await pause(idleSeconds * 1000);
  result.menu = shares(s0, sample(renderer.pid, gpu && gpu.pid), (Date.now() - t0) / 1000);
  await lib.startShot(page);
  s0 = sample(renderer.pid, gpu && gpu.pid);
  t0 = Date.now();
  await pause(shotSeconds * 1000);
  result.shot = shares(s0, sample(renderer.pid, gpu && gpu.pid), (Date.now() - t0) / 1000);
  const s = await lib.state(page);
  if (s.MoverActive !== 1) throw new Error(`the shot ended within ${shotSeconds} s: run again, or shorten SHOT_SECONDS`);
  await page.close();
  return result;
}

function line(label, r) {
  return label.padEnd(22) + Object.entries(r).map(([k, v]) => `${k} ${(100 * v.cpu).toFixed(2)}% (${v.wakes.toFixed(0)}/s)`).join(', ');
}

(async () => {
  const served = await lib.serve(site);
  const browser = await lib.launch();
  try {
    const all = [];
    for (let i = 0; i < runs; ++i) {
      for (const offscreen of [true, false]) {
        const r = await measure(browser, served.url, offscreen);
        all.push(r);
        console.log(line(`menu, ${r.drawing} draws`, r.menu));
        console.log(line(`shot, ${r.drawing} draws`, r.shot));
      }
    }
    if (runs > 1) {
      console.log(`== means over ${runs} runs (% of a core)`);
      for (const drawing of ['worker', 'page'])
        for (const what of ['menu', 'shot']) {
          const rs = all.filter(r => r.drawing === drawing).map(r => r[what]);
          if (!rs.length) continue;
          const mean = {};
          for (const k of Object.keys(rs[0]))
            mean[k] = { cpu: rs.reduce((a, r) => a + r[k].cpu, 0) / rs.length, wakes: rs.reduce((a, r) => a + r[k].wakes, 0) / rs.length };
          console.log(line(`${what}, ${drawing} draws`, mean));
        }
    }
  } finally {
    await browser.close();
    served.stop();
  }
})().catch(e => lib.fail(String(e && e.stack || e)));
