// The worker that draws the canvas (started by page.js where the browser
// has OffscreenCanvas). It sees only what the page posts to it: the canvas
// once, then the runs of changed bands with their pixels, and requests to
// read the canvas back for the tests.
'use strict';
let context = null, width = 0;
const later = typeof self.requestAnimationFrame === 'function' ? f => self.requestAnimationFrame(f)
                                                                 : f => setTimeout(f, 16);
self.onmessage = e => {
  const m = e.data;
  if (m.canvas) {
    width = m.canvas.width;
    context = m.canvas.getContext('2d', { alpha: false });
    self.postMessage({ ready: true });
  } else if (m.runs) {
    let at = 0;
    for (const run of m.runs) {
      const y = run[0], rows = run[1];
      context.putImageData(new ImageData(new Uint8ClampedArray(m.bytes, at, width * rows * 4), width, rows), 0, y);
      at += width * rows * 4;
    }
    // The buffer goes back for the next frame, which may come once this
    // one is shown.
    const back = () => self.postMessage({ ready: !m.forced, spare: m.bytes }, [m.bytes]);
    if (m.forced) back();
    else later(back);
  } else if (m.read !== undefined) {
    const pixels = context.getImageData(0, 0, width, m.height).data;
    self.postMessage({ read: m.read, pixels }, [pixels.buffer]);
  }
};
