// What a page draws, seen from inside it: installed before the application runs, the probe counts
// the display frames the page asks for, and keeps, for every frame, the box each canvas drew in
// (the engine repaints a canvas's box around all it drew in a frame, so that box is what the
// canvas damages) in screen pixels. `hide(page, hidden)` makes the page hidden or shown as a
// minimized window or a background tab is, for an engine that never hides a headless page.

/** Runs in the page before its scripts. */
function probe() {
  const frames = [];
  let current = null;
  let requested = 0;
  const wrapped = new WeakSet();
  window.__drawing = { frames, requested: () => requested };

  const request = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => {
    requested += 1;
    return request((time) => {
      if (current === null || current.time !== time) {
        current = { time, at: performance.now(), canvases: new Map() };
        frames.push(current);
      }
      callback(time);
    });
  };

  /** Widens the frame's box of `canvas` by a rectangle in canvas pixels. */
  const drew = (canvas, x, y, width, height) => {
    if (!current) return;
    let box = current.canvases.get(canvas);
    if (!box) current.canvases.set(canvas, (box = { left: x, top: y, right: x + width, bottom: y + height }));
    box.left = Math.min(box.left, x);
    box.top = Math.min(box.top, y);
    box.right = Math.max(box.right, x + width);
    box.bottom = Math.max(box.bottom, y + height);
  };
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function probedContext(kind, ...rest) {
    const context = getContext.call(this, kind, ...rest);
    if (kind !== '2d' || !context || wrapped.has(context)) return context;
    wrapped.add(context);
    const canvas = this;
    for (const name of ['fillRect', 'clearRect', 'strokeRect']) {
      const draw = context[name].bind(context);
      context[name] = (x, y, width, height) => {
        const t = context.getTransform();
        drew(canvas, x * t.a + t.e, y * t.d + t.f, width * t.a, height * t.d);
        return draw(x, y, width, height);
      };
    }
    for (const name of ['drawImage', 'putImageData', 'fill', 'stroke', 'fillText']) {
      const draw = context[name].bind(context);
      context[name] = (...args) => {
        drew(canvas, 0, 0, canvas.width, canvas.height);
        return draw(...args);
      };
    }
    return context;
  };

  let hidden = false;
  Object.defineProperty(Document.prototype, 'hidden', { configurable: true, get: () => hidden });
  Object.defineProperty(Document.prototype, 'visibilityState', { configurable: true, get: () => (hidden ? 'hidden' : 'visible') });
  window.__hide = (value) => {
    hidden = value;
    document.dispatchEvent(new Event('visibilitychange'));
  };
}

export async function installDrawingProbe(context) {
  await context.addInitScript(probe);
}

export async function hide(page, hidden) {
  await page.evaluate((value) => window.__hide(value), hidden);
}

/**
 * The frames since `since` (page time, ms) in which a canvas drew: for each, the time and the boxes
 * the canvases drew in, in screen pixels, with the screen box of each canvas.
 */
export async function drawnFrames(page, since = 0) {
  return page.evaluate((from) => {
    const screenBox = (canvas, box) => {
      const edge = canvas.getBoundingClientRect();
      const sx = edge.width / canvas.width;
      const sy = edge.height / canvas.height;
      return { left: edge.left + box.left * sx, top: edge.top + box.top * sy, right: edge.left + box.right * sx, bottom: edge.top + box.bottom * sy };
    };
    return window.__drawing.frames
      .filter((frame) => frame.at >= from && frame.canvases.size > 0)
      .map((frame) => ({
        at: frame.at,
        boxes: [...frame.canvases].map(([canvas, box]) => {
          const edge = canvas.getBoundingClientRect();
          return { drawn: screenBox(canvas, box), canvas: { left: edge.left, top: edge.top, right: edge.right, bottom: edge.bottom } };
        }),
      }));
  }, since);
}

/** How many display frames the page has asked for so far, and the page's clock now. */
export async function framesAsked(page) {
  return page.evaluate(() => ({ requested: window.__drawing.requested(), at: performance.now() }));
}

export const area = (box) => Math.max(0, box.right - box.left) * Math.max(0, box.bottom - box.top);
