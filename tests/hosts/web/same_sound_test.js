// The browser's bounce notes are the desktop's: the site's own synthesizer
// (FluidSynth compiled to WebAssembly, with the page's settings and the
// site's SoundFont) renders bounce notes in Chromium, the desktop's
// synthesizer renders them with the full TimGM6mb, and each channel must
// match in level and in shape. The two FluidSynth versions round a little
// differently and their reverb and chorus differ slightly, so the shape is
// compared after the best gain, not sample for sample.
//   node same_sound_test.js SITE_DIR TOPIARY_RENDER_NOTES SOUNDFONT
'use strict';
const { spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const lib = require('./lib');

const [site, renderer, soundfont] = process.argv.slice(2);
const seconds = 1.5;
const cases = [[44100, 60], [44100, 72], [48000, 53], [48000, 84]];
const levelTolerance = 0.02;  // measured: within 0.6 %
const shapeTolerance = 0.08;  // measured: 3.4-3.7 % of the channel's energy left after the best gain

function desktop(rate, key) {
  const run = spawnSync(renderer, [soundfont, String(rate), String(seconds), String(key)], { maxBuffer: 1 << 26 });
  if (run.status !== 0) throw new Error('the desktop renderer failed: ' + run.stderr);
  return new Float32Array(run.stdout.buffer, run.stdout.byteOffset, run.stdout.length / 4);
}

function compare(a, b, channel) {
  let aa = 0, bb = 0, ab = 0;
  for (let i = channel; i < a.length; i += 2) { aa += a[i] * a[i]; bb += b[i] * b[i]; ab += a[i] * b[i]; }
  const gain = ab / aa;
  let rest = 0;
  for (let i = channel; i < a.length; i += 2) rest += (b[i] - gain * a[i]) ** 2;
  return { level: Math.sqrt(bb / aa), shape: Math.sqrt(rest / bb), energy: aa };
}

(async () => {
  if (!fs.existsSync(soundfont)) return lib.fail('no SoundFont at ' + soundfont);
  const served = await lib.serve(site);
  const browser = await lib.launch();
  try {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', e => errors.push(String(e)));
    // Any page of the site will do: the synthesizer is loaded into it alone.
    await page.goto(served.url + 'LICENSE.js-synthesizer.txt');
    await page.addScriptTag({ url: served.url + 'sound.js' });
    const files = await page.evaluate(() => topiarySynth.files);
    await page.addScriptTag({ url: served.url + files.fluidsynth });
    await page.addScriptTag({ url: served.url + files.synthesizer });
    for (const [rate, key] of cases) {
      const b64 = await page.evaluate(async (rate, key, seconds) => {
        await JSSynth.waitForReady();
        const synth = new JSSynth.Synthesizer();
        synth.init(rate, topiarySynth.settings);
        const bytes = await (await fetch(topiarySynth.files.soundfont)).arrayBuffer();
        if (!(await synth.loadSFont(bytes) >= 0)) throw new Error('the site SoundFont did not load');
        const frames = Math.floor(seconds * rate), first = Math.floor(rate / 1000);
        const left = new Float32Array(frames), right = new Float32Array(frames);
        synth.midiNoteOn(0, key, 127);
        synth.render([left.subarray(0, first), right.subarray(0, first)]);
        synth.midiNoteOff(0, key);
        synth.render([left.subarray(first), right.subarray(first)]);
        synth.close();
        const out = new Float32Array(2 * frames);
        for (let i = 0; i < frames; ++i) { out[2 * i] = left[i]; out[2 * i + 1] = right[i]; }
        const u8 = new Uint8Array(out.buffer);
        let s = '';
        for (let i = 0; i < u8.length; i += 0x8000) s += String.fromCharCode.apply(null, u8.subarray(i, i + 0x8000));
        return btoa(s);
      }, rate, key, seconds);
      const raw = Buffer.from(b64, 'base64');
      const web = new Float32Array(raw.buffer, raw.byteOffset, raw.length / 4);
      const mine = desktop(rate, key);
      if (!lib.check(web.length === mine.length, `${rate} Hz key ${key}: ${web.length} samples, the desktop ${mine.length}`)) continue;
      for (const channel of [0, 1]) {
        const c = compare(mine, web, channel), tag = `${rate} Hz key ${key} ${channel ? 'right' : 'left'}`;
        lib.check(c.energy > 1, `${tag}: the desktop's note is silent`);
        lib.check(Math.abs(c.level - 1) <= levelTolerance, `${tag}: the browser's level is ${c.level.toFixed(4)} × the desktop's`);
        lib.check(c.shape <= shapeTolerance, `${tag}: ${(100 * c.shape).toFixed(1)} % of the browser's note differs from the desktop's`);
        console.log(`${tag}: level ${c.level.toFixed(4)} ×, ${(100 * c.shape).toFixed(1)} % differs`);
      }
    }
    lib.check(errors.length === 0, 'page errors: ' + errors.join(' | '));
  } finally {
    await browser.close();
    served.stop();
  }
  if (!process.exitCode) console.log('the browser plays the desktop\'s notes');
})().catch(e => lib.fail(String(e && e.stack || e)));
