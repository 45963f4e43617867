// The bounce notes in the page: the desktop's synthesizer, FluidSynth,
// compiled to WebAssembly (the npm package js-synthesizer), playing the
// SoundFont beside the page through Web Audio. It renders in an
// AudioWorklet, on the browser's audio thread, so the game's main thread
// pays nothing for it and a note sounds in the next 128-frame block.
// Browsers give AudioWorklet only to secure pages (https, or this
// computer's own address); elsewhere the notes are left out and the page
// says why. (FluidSynth cannot run beside the game on the main thread: the
// two WebAssembly programs' globals clash.)
//
// Nothing here holds the game up: the SoundFont is fetched once the game
// runs, the synthesizer starts with the first key or click (the browser's
// rule for sound), and notes before it is ready go nowhere, as on the
// desktop with an output still opening.
var topiarySynth = (function () {
  'use strict';
  const files = {
    fluidsynth: 'libfluidsynth-2.4.6.js',
    synthesizer: 'js-synthesizer.min.js',
    worklet: 'js-synthesizer.worklet.min.js',
    soundfont: 'topiary.sf2',
  };
  // As the desktop's synthesizer: FluidSynth's settings but for the gain,
  // whose default of 0.2 leaves a single note too faint beside the beep.
  const settings = { initialGain: 1.0 };

  // state: waiting (no audio yet), loading, ready, failed (see problem),
  // silent (no Web Audio in this browser). notes: note-ons played;
  // dropped: messages sent before the synthesizer was ready.
  const api = { state: 'waiting', notes: 0, dropped: 0, problem: null, node: null, audio: null };
  let synth = null;
  let soundfont = null;  // Promise of the SoundFont's bytes
  let tell = () => {};

  function fetchBytes(url, what) {
    return fetch(url).then(r => {
      if (!r.ok) throw new Error('cannot fetch ' + what + ' ' + url + ' (HTTP ' + r.status + ')');
      return r.arrayBuffer();
    }, e => { throw new Error('cannot fetch ' + what + ' ' + url + ' (' + e.message + ')'); });
  }
  function script(url) {
    return new Promise((resolve, reject) => {
      const s = document.createElement('script');
      s.src = url;
      s.onload = resolve;
      s.onerror = () => reject(new Error('cannot load ' + url));
      document.head.appendChild(s);
    });
  }

  // Fetching starts once the game runs: the font and the program come first.
  function prefetch(say) {
    if (say) tell = say;
    if (!soundfont) {
      soundfont = fetchBytes(files.soundfont, 'the SoundFont');
      soundfont.catch(() => {});  // reported when the sound starts
    }
  }

  async function load(audio) {
    prefetch();
    if (!audio.audioWorklet)
      throw new Error('this browser gives its synthesizer no AudioWorklet here (it needs the page served over https, or from this computer)');
    await audio.audioWorklet.addModule(files.fluidsynth);
    await audio.audioWorklet.addModule(files.worklet);
    await script(files.synthesizer);
    synth = new JSSynth.AudioWorkletNodeSynthesizer();
    synth.init(audio.sampleRate);
    api.node = synth.createAudioNode(audio, settings);
    api.node.connect(audio.destination);
    const bytes = await soundfont;
    let id;
    try {
      id = await synth.loadSFont(bytes);
    } catch (e) {
      id = -1;
    }
    if (!(id >= 0)) throw new Error('the SoundFont ' + files.soundfont + ' is damaged: it is not a SoundFont this synthesizer can load');
    api.state = 'ready';
  }

  // Called from the first key or click, with the page's running AudioContext.
  function start(audio) {
    if (api.state !== 'waiting') return;
    if (!audio) { api.state = 'silent'; return; }
    api.audio = audio;
    api.state = 'loading';
    load(audio).catch(e => {
      api.state = 'failed';
      api.problem = e.message;
      synth = null;
      tell('No bounce notes: ' + e.message + '. The game plays on without them.');
    });
  }

  // One short MIDI message, packed as status | data1 << 8 | data2 << 16,
  // dispatched as the desktop's synthesizer does.
  function send(message) {
    if (api.state !== 'ready') { ++api.dropped; return; }
    const status = message & 0xff, channel = status & 0x0f;
    const d1 = (message >> 8) & 0x7f, d2 = (message >> 16) & 0x7f;
    switch (status & 0xf0) {
      case 0x80: synth.midiNoteOff(channel, d1); break;
      case 0x90:
        if (d2 === 0) synth.midiNoteOff(channel, d1);
        else { synth.midiNoteOn(channel, d1, d2); ++api.notes; }
        break;
      case 0xa0: synth.midiKeyPressure(channel, d1, d2); break;
      case 0xb0: synth.midiControl(channel, d1, d2); break;
      case 0xc0: synth.midiProgramChange(channel, d1); break;
      case 0xd0: synth.midiChannelPressure(channel, d1); break;
      case 0xe0: synth.midiPitchBend(channel, d1 | d2 << 7); break;
      default: break;  // system messages: nothing a synthesizer plays
    }
  }

  api.settings = settings;
  api.files = files;
  api.prefetch = prefetch;
  api.start = start;
  api.send = send;
  return api;
})();
