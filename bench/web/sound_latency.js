// How soon a bounce note sounds in the browser version, in Debian's
// headless Chromium: notes sent through the page's own MIDI function (the
// one the game's note messages call), each after a silence, and the first
// sample of each in the synthesizer's output, found by a tap on its node.
// The latency is the output's audio time of that sample less the audio
// time when the note was sent, so it leaves out only what the browser adds
// on its way to the loudspeaker (its baseLatency and outputLatency, printed
// beside it). The reference is one 128-frame render block, the least any
// Web Audio source can take.
// Then a shot of the game: the game runs up to half a display frame behind
// the page clock (it catches up a few steps at a time), so a bounce's note
// leaves that much after the bounce's time on the game's clock. The page
// keeps each note-on's lateness; a bounce's note sounds within the sum of
// the worst lateness and the worst time to the first sample.
//   node bench/web/sound_latency.js SITE_DIR      (after tools/web_build.sh)
'use strict';
const path = require('path');
const lib = require('../../tests/hosts/web/lib');

const site = path.resolve(process.argv[2] || path.join(__dirname, '../../build-web/site'));
const notes = 20;
const limitMs = 30;
const pause = ms => new Promise(r => setTimeout(r, ms));

// The tap: reports the audio time of the first sample above the threshold
// once armed after a silence of 100 ms.
const tapSource = `
registerProcessor('onset-tap', class extends AudioWorkletProcessor {
  constructor() { super(); this.quietFrames = 0; this.armed = false; this.port.onmessage = () => { this.armed = true; }; }
  process(inputs, outputs) {
    const input = inputs[0];
    if (!input.length) return true;
    const frames = input[0].length;
    for (let i = 0; i < frames; ++i) {
      let v = 0;
      for (const channel of input) v = Math.max(v, Math.abs(channel[i]));
      if (v < 1e-4) { ++this.quietFrames; continue; }
      if (this.armed && this.quietFrames >= sampleRate / 10) {
        this.armed = false;
        this.port.postMessage((currentFrame + i) / sampleRate);
      }
      this.quietFrames = 0;
    }
    return true;
  }
});`;

(async () => {
  const served = await lib.serve(site);
  const browser = await lib.launch();
  try {
    const { page, errors } = await lib.open(browser, served.url + 'topiary-run.html');
    await lib.untilState(page, s => s.text_rows.some(r => r.includes('Start 1-Game')), 30000, 'the menu');
    await page.keyboard.press('Shift');  // the first key starts the sound
    await lib.until(page, () => window.topiary.sound.state === 'ready', 20000, 'the synthesizer');
    const result = await page.evaluate(async (source, count) => {
      const sound = window.topiary.sound, audio = sound.audio;
      const url = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
      await audio.audioWorklet.addModule(url);
      const tap = new AudioWorkletNode(audio, 'onset-tap', { numberOfOutputs: 0 });
      sound.node.connect(tap);
      const latencies = [];
      for (let n = 0; n < count; ++n) {
        await new Promise(r => setTimeout(r, 1500));  // the last note's tail dies away
        const heard = new Promise(r => { tap.port.onmessage = e => r(e.data); });
        tap.port.postMessage('arm');
        await new Promise(r => setTimeout(r, 50));
        const sent = audio.currentTime;
        topiaryPage.midi(0x7F3C90 + 256 * (n % 12));  // as a bounce: on, then off 1 ms later
        setTimeout(() => topiaryPage.midi(0x003C90 + 256 * (n % 12)), 1);
        const at = await Promise.race([heard, new Promise(r => setTimeout(() => r(null), 1000))]);
        if (at === null) throw new Error('note ' + n + ' was not heard');
        latencies.push((at - sent) * 1000);
      }
      return { latencies, rate: audio.sampleRate, base: audio.baseLatency, output: audio.outputLatency || 0 };
    }, tapSource, notes);
    const sorted = result.latencies.slice().sort((a, b) => a - b);
    const median = sorted[Math.floor(sorted.length / 2)], worst = sorted[sorted.length - 1];
    const blockMs = 128 / result.rate * 1000;
    console.log(`${notes} notes at ${result.rate} Hz: ` +
                `median ${median.toFixed(1)} ms, worst ${worst.toFixed(1)} ms from the note's message to its first sample ` +
                `(limit ${limitMs} ms), ${(median / blockMs).toFixed(2)} / ${(worst / blockMs).toFixed(2)} render blocks of ${blockMs.toFixed(1)} ms`);
    console.log(`the browser's own output latency besides: base ${(result.base * 1000).toFixed(1)} ms, output ${(result.output * 1000).toFixed(1)} ms`);

    await lib.startShot(page, () => page.evaluate(() => { window.topiary.noteLateness = []; }));
    await pause(10000);
    const late = (await page.evaluate(() => window.topiary.noteLateness)).sort((a, b) => a - b);
    if (late.length < 5) throw new Error('only ' + late.length + ' notes in the shot: run again');
    const lateWorst = late[late.length - 1];
    console.log(`a shot: ${late.length} notes left the game median ${late[late.length >> 1].toFixed(1)} ms, ` +
                `worst ${lateWorst.toFixed(1)} ms after their bounces on the game's clock`);
    console.log(`a bounce to its note's first sample: at worst ${(lateWorst + worst).toFixed(1)} ms (limit ${limitMs} ms)`);
    lib.check(errors.length === 0, 'console errors: ' + errors.join(' | '));
  } finally {
    await browser.close();
    served.stop();
  }
})().catch(e => lib.fail(String(e && e.stack || e)));
