// The page's sound: the audio context, started by the first key or click
// (the browser's rule) and silent until then; the desktop's beep; the
// game's note messages handed to the synthesizer. Runs before the program
// (emcc --pre-js), before page.js, which starts it.
var topiaryAudio = (function () {
  'use strict';
  // The synthesizer (sound.js) is an ordinary script of the page: without
  // it the game plays on silently.
  const synth = window.topiarySynth || null;
  let audio = null;
  function start() {
    if (audio) {
      // A context made outside the browser's idea of a gesture stays suspended.
      if (audio.state === 'suspended') audio.resume().catch(() => {});
      return;
    }
    try {
      if (typeof AudioContext !== 'undefined') audio = new AudioContext({ latencyHint: 'interactive' });
    } catch (e) {
      audio = null;
    }
    if (audio && audio.state === 'suspended') audio.resume().catch(() => {});
    if (synth) synth.start(audio);
  }
  // The desktop's beep: 880 Hz for 120 ms at 0.3, with 5 ms ramps.
  function beep() {
    if (!audio || audio.state !== 'running') return;
    const t = audio.currentTime, gain = audio.createGain(), tone = audio.createOscillator();
    tone.frequency.value = 880;
    gain.gain.setValueAtTime(0, t);
    gain.gain.linearRampToValueAtTime(0.3, t + 0.005);
    gain.gain.setValueAtTime(0.3, t + 0.115);
    gain.gain.linearRampToValueAtTime(0, t + 0.12);
    tone.connect(gain).connect(audio.destination);
    tone.start(t);
    tone.stop(t + 0.125);
  }
  function midi(message) {
    if (synth) synth.send(message);
  }
  // The SoundFont's download, once the game runs; `say` reports a failure.
  function prefetch(say) {
    if (synth) synth.prefetch(say);
  }
  return { synth, start, beep, midi, prefetch };
})();
