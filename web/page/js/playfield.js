// The playfield on the page: puts the game's frames on a canvas of the frame's own size, one
// backing pixel per game pixel, which the browser enlarges to the screen keeping each game
// pixel a whole block of device pixels in its exact colour (CSS image-rendering); draws the
// scoreboard's texts on transparent canvases of their own above it, one for each text's cell,
// one backing pixel per device pixel that it covers, in the browser's fonts at the screen's
// resolution; and turns
// pointer strokes (mouse, touch, pen) into the game's presses, moves and releases.
const ScoreFontHeight = 24;
const ScoreTop = 8; // the texts' row
// The face of the desktop's user-interface font; under Japanese, the Japanese Gothic faces.
const ScoreFamilies = {
  ja: '"ＭＳ Ｐゴシック", "MS PGothic", "IPAPGothic", "IPAexGothic", "Hiragino Kaku Gothic ProN", "Noto Sans CJK JP", sans-serif',
  other: 'system-ui, "Segoe UI", "DejaVu Sans", sans-serif',
};
// What a put costs the browser beyond its pixels, in pixels: about 1 µs a call against 0.14 µs
// a thousand pixels (Chromium 156, a 500 by 356 canvas, at any CPU rate). The changed
// rectangles are put each on its own only where that costs less than putting their bounds.
const PutCallPixels = 7000;
const Int32Min = -2147483648;
const Int32Max = 2147483647;

export function scoreFont(language) {
  const family = language.toLowerCase().startsWith('ja') ? ScoreFamilies.ja : ScoreFamilies.other;
  return `${ScoreFontHeight}px ${family}`;
}

// The rows of the scoreboard's band, from the top of the field: the texts' cells begin on
// row 8 and are lower than twice the characters' height. The texts' canvas covers them
// (zorbel.css gives it this height).
export const ScoreBandRows = ScoreTop + 2 * ScoreFontHeight;

// Whether the browser counts the device pixels that a box covers (device-pixel-content-box).
// Where it does, it places and scales each canvas by those pixels, and the page takes its
// count. Where it does not, the page must foresee where the browser shows each canvas and
// how: it keeps every canvas out of the compositor's hands (a canvas that the page reads
// from stays in the browser's own painting), whose way of scaling and placing a layer no
// script can see. WebKitGTK's compositor (2.54) blends a canvas that it enlarges or shrinks
// whatever its image-rendering, and places it on other device pixels than its painting
// does; its painting keeps the nearest pixel and puts a canvas on whole CSS pixels.
const CountsDevicePixels = typeof ResizeObserverEntry !== 'undefined' && 'devicePixelContentBoxSize' in ResizeObserverEntry.prototype;

// The drawing contexts, the same whoever asks for them first: the game's pixels are opaque,
// the texts' layer is transparent where no glyph is.
const FieldContextOptions = { alpha: false, willReadFrequently: !CountsDevicePixels };
const ScoreboardContextOptions = { willReadFrequently: !CountsDevicePixels };
export const playfieldContext = canvas => canvas.getContext('2d', FieldContextOptions);
export const scoreboardContext = canvas => canvas.getContext('2d', ScoreboardContextOptions);

// The device pixels that the browser paints a canvas over from CSS position start to end:
// where it counts them, each edge rounded to the nearest device pixel, as a box's edges are;
// elsewhere, each edge rounded to a whole CSS pixel, as the browser's own painting places a
// canvas.
function deviceSpan(start, end, ratio) {
  return CountsDevicePixels ? Math.round(end * ratio) - Math.round(start * ratio) : (Math.round(end) - Math.round(start)) * ratio;
}

// The ascent of the font's character cell, from the browser's metrics of the scoreboard's
// characters, measured on the texts' own canvas: the face that a font list comes to
// depends on the canvas's place in the page (its language, above all), and a canvas of no
// page's can come to another face than the one that draws. The first measure of a font
// takes the browser a while (it finds the face and loads it): the page asks for it early,
// while the core is still being compiled.
const ascents = new Map();
export function cellAscent(canvas, font) {
  if (!ascents.has(font)) {
    const context = scoreboardContext(canvas);
    context.save();
    context.font = font;
    ascents.set(font, context.measureText('Count:0123456789').fontBoundingBoxAscent ?? ScoreFontHeight);
    context.restore();
  }
  return ascents.get(font);
}

// The texts' layers: each holds the texts whose cells begin in its columns [from, to), the
// count's and the time's, and covers the columns [left, right) of the band (zorbel.css gives
// each canvas its place: the time's its cell alone, the count's the band, under the time's;
// WebKit shows a canvas that ends inside the field resampled), so that a tick, which changes
// the time alone, clears and draws only the time's cell.
export const TextLayers = [{ from: 0, to: 380, left: 0, right: 500 }, { from: 380, to: 500, left: 380, right: 500 }];

export class Playfield {
  #canvas;
  #context;
  #layers; // the texts' layers: { canvas, context, from, to, painted, styled }
  #image = null; // the frame's pixels where they lie, in the core's memory
  #imageSource = null; // the view of the core's memory that the image was made over
  #font;
  #ascent = null;
  #textColour = null; // the window-text colour, read again only when the screen's colours change
  #deviceBox = false; // whether the browser counts the device pixels covered
  #fieldRows = 0; // the device pixels that the playfield covers down the screen
  #fieldColumns = 0; // and across
  #lastFrame = null;
  #stroke = null; // the pointer of the stroke under way: its id and its press position

  // scoreboards: the texts' canvases, one for each of TextLayers. handlers: { press(x,
  // y), move(x, y), release(x, y) }, in playfield pixels, unclipped.
  constructor(canvas, scoreboards, font, handlers) {
    this.#canvas = canvas;
    this.#context = playfieldContext(canvas);
    this.#layers = scoreboards.map((layer, index) => ({
      canvas: layer, context: scoreboardContext(layer), ...TextLayers[index], painted: [], styled: false,
      offset: 0, // the device columns between the field's left edge and the layer's
    }));
    this.#font = font;
    this.#followColours();
    this.#followPixelDensity();
    this.#listen(handlers);
  }

  // Paints a frame of the game: { width, height, rgba, texts, changed, changedCount }, the
  // pixels that differ from the frame painted last in changedCount rectangles (left, top,
  // right, bottom, one after the other in changed). Every layer in the same task, so that
  // the screen shows them together.
  paint(frame) {
    const canvas = this.#canvas;
    let whole = false;
    if (canvas.width !== frame.width || canvas.height !== frame.height) {
      canvas.width = frame.width;
      canvas.height = frame.height;
      whole = true;
    }
    // An image over the frame's bytes where the core keeps them (no copy): made again only
    // when they have moved (the core's memory grew) or the frame's size changed.
    if (this.#imageSource !== frame.rgba) {
      this.#imageSource = frame.rgba;
      this.#image = new ImageData(frame.rgba, frame.width, frame.height);
      whole = true;
    }
    this.#lastFrame = frame;
    if (whole)
      this.#context.putImageData(this.#image, 0, 0);
    else
      this.#putChanged(frame.changed, frame.changedCount);
    const layers = this.#layers; // indexed, as every loop of a tick's: no iterator to collect
    for (let index = 0; index < layers.length; ++index) {
      if (this.#layerChanged(layers[index], frame.texts))
        this.#drawLayer(layers[index]);
    }
  }

  // The changed rectangles, each on its own or their bounds at once, whichever costs less.
  #putChanged(rects, count) {
    if (count === 0)
      return;
    let left = rects[0], top = rects[1], right = rects[2], bottom = rects[3];
    let pixels = 0;
    for (let at = 0; at < 4 * count; at += 4) {
      pixels += (rects[at + 2] - rects[at]) * (rects[at + 3] - rects[at + 1]);
      left = Math.min(left, rects[at]);
      top = Math.min(top, rects[at + 1]);
      right = Math.max(right, rects[at + 2]);
      bottom = Math.max(bottom, rects[at + 3]);
    }
    const context = this.#context;
    if (pixels + PutCallPixels * (count - 1) < (right - left) * (bottom - top)) {
      for (let at = 0; at < 4 * count; at += 4)
        context.putImageData(this.#image, 0, 0, rects[at], rects[at + 1], rects[at + 2] - rects[at], rects[at + 3] - rects[at + 1]);
    } else {
      context.putImageData(this.#image, 0, 0, left, top, right - left, bottom - top);
    }
  }

  // Whether the layer's texts (those whose cells begin in its columns) differ from those it
  // shows; they are then taken as shown.
  #layerChanged(layer, texts) {
    const painted = layer.painted;
    let count = 0;
    let changed = false;
    for (let index = 0; index < texts.length; ++index) {
      const text = texts[index];
      if (text.x < layer.from || text.x >= layer.to)
        continue;
      const mine = painted[count++] ??= { x: 0, y: 0, text: null };
      if (mine.text !== text.text || mine.x !== text.x || mine.y !== text.y) {
        changed = true;
        mine.x = text.x;
        mine.y = text.y;
        mine.text = text.text;
      }
    }
    if (painted.length !== count) {
      changed = true;
      painted.length = count;
    }
    return changed;
  }

  // The layer's texts at the device's resolution, the top of each text's character cell at
  // its y: the layer cleared and drawn again. The field's own scale, which the game's pixels
  // are enlarged by, maps a text's place to the layer's device pixels, less the device
  // columns left of the layer: each text lies on the same device pixels as it would on one
  // layer across the band, drawn alike, whichever layer's store was fitted first.
  #drawLayer(layer) {
    const frame = this.#lastFrame;
    const { canvas, context } = layer;
    if (!frame || !canvas.width || !canvas.height)
      return;
    if (!layer.styled) { // the scale, found again only when the store or the colours change
      layer.scaleX = (this.#fieldColumns || canvas.width * frame.width / (layer.right - layer.left)) / frame.width;
      layer.scaleY = (this.#fieldRows || canvas.height * frame.height / ScoreBandRows) / frame.height;
      this.#textColour ??= getComputedStyle(canvas).color;
      layer.styled = true;
    }
    // The state set afresh at each drawing and the transform undone after it: WebKit shows a
    // layer drawn under a transform kept from the last drawing otherwise than it reads back.
    context.clearRect(0, 0, canvas.width, canvas.height);
    context.font = this.#font;
    context.textBaseline = 'alphabetic';
    context.save();
    context.setTransform(layer.scaleX, 0, 0, layer.scaleY, -layer.offset, 0);
    context.fillStyle = this.#textColour;
    const ascent = this.#cellAscent();
    const painted = layer.painted;
    for (let index = 0; index < painted.length; ++index)
      context.fillText(painted[index].text, painted[index].x, painted[index].y + ascent);
    context.restore();
  }

  // Every layer drawn afresh: its store, the field's rows or the colours have changed.
  #redrawLayers() {
    for (const layer of this.#layers) {
      layer.styled = false;
      this.#drawLayer(layer);
    }
  }

  // A forced-colours mode or a change of the colour scheme changes the window-text colour.
  #followColours() {
    for (const query of ['(forced-colors: active)', '(prefers-color-scheme: dark)', '(prefers-contrast: more)']) {
      matchMedia(query).addEventListener('change', () => {
        this.#textColour = null;
        this.#redrawLayers();
      });
    }
  }

  #cellAscent() {
    this.#ascent ??= cellAscent(this.#layers[0].canvas, this.#font);
    return this.#ascent;
  }

  // Each texts' layer's backing store is exactly the device pixels that its canvas covers
  // on the screen, so that they are drawn at the screen's own resolution, whatever the
  // window's scale and the device's pixel ratio. The browser counts those pixels itself
  // (device-pixel-content-box) where it can; elsewhere they are counted here as the browser
  // paints a canvas (deviceSpan). The browser's count is taken only when it agrees with that
  // one to within the rounding: under the emulation of another screen (the developer tools'
  // devices) the browser still counts the real screen's pixels.
  #followPixelDensity() {
    const observer = new ResizeObserver(entries => {
      for (const entry of entries) {
        if (!entry.devicePixelContentBoxSize)
          this.#deviceBox = false;
        const layer = this.#layers.find(layer => layer.canvas === entry.target);
        this.#resizeStore(layer, this.#deviceBox ? entry.devicePixelContentBoxSize[0] : null);
      }
    });
    this.#deviceBox = CountsDevicePixels;
    for (const layer of this.#layers) {
      if (this.#deviceBox) {
        try {
          observer.observe(layer.canvas, { box: 'device-pixel-content-box' });
          continue;
        } catch {
          this.#deviceBox = false;
        }
      }
      observer.observe(layer.canvas); // a browser without it: the content box, and every move
    }
    for (const layer of this.#layers)
      this.#resizeStore(layer, null);
  }

  // The window has moved or been scaled: the device pixels covered may have changed with
  // the rounding of its edges, with no change of its size that an observer would report.
  fitStore() {
    if (!this.#deviceBox) { // the browser's own count follows the rounding itself
      for (const layer of this.#layers)
        this.#resizeStore(layer, null);
    }
  }

  #resizeStore(layer, deviceSize) {
    const scoreboard = layer.canvas;
    const box = scoreboard.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    let width = deviceSpan(box.left, box.right, ratio);
    let height = deviceSpan(box.top, box.bottom, ratio);
    if (deviceSize && Math.abs(deviceSize.inlineSize - width) <= 1.5 && Math.abs(deviceSize.blockSize - height) <= 1.5)
      [width, height] = [deviceSize.inlineSize, deviceSize.blockSize];
    if (!width || !height)
      return; // not laid out (a hidden page)
    const field = this.#canvas.getBoundingClientRect();
    const fieldRows = deviceSpan(field.top, field.bottom, ratio);
    const fieldColumns = deviceSpan(field.left, field.right, ratio);
    const offset = deviceSpan(field.left, box.left, ratio);
    const fieldChanged = fieldRows !== this.#fieldRows || fieldColumns !== this.#fieldColumns;
    if (fieldChanged || scoreboard.width !== width || scoreboard.height !== height || offset !== layer.offset) {
      if (scoreboard.width !== width || scoreboard.height !== height) {
        scoreboard.width = width;
        scoreboard.height = height;
      }
      this.#fieldRows = fieldRows;
      this.#fieldColumns = fieldColumns;
      layer.offset = offset;
      // The field's scale is every layer's; a layer's own store, its alone.
      if (fieldChanged) {
        this.#redrawLayers();
      } else {
        layer.styled = false;
        this.#drawLayer(layer);
      }
    }
  }

  // A position in playfield pixels, from the canvas's place on the screen now.
  #position(event) {
    const box = this.#canvas.getBoundingClientRect();
    const frameWidth = this.#lastFrame ? this.#lastFrame.width : this.#canvas.width;
    const frameHeight = this.#lastFrame ? this.#lastFrame.height : this.#canvas.height;
    const x = Math.floor((event.clientX - box.left) * frameWidth / (box.width || frameWidth));
    const y = Math.floor((event.clientY - box.top) * frameHeight / (box.height || frameHeight));
    return [clampToInt32(x), clampToInt32(y)];
  }

  // One stroke at a time: a second finger waits until the first is lifted. The primary
  // button's stroke is followed outside the canvas until its release (pointer capture);
  // touch gets no scrolling and no zoom on the canvas (CSS touch-action).
  #listen({ press, move, release }) {
    const canvas = this.#canvas;
    canvas.addEventListener('pointerdown', event => {
      if (this.#stroke && this.#stroke.id !== event.pointerId)
        return;
      event.preventDefault();
      const [x, y] = this.#position(event);
      this.#stroke = { id: event.pointerId, x, y };
      if (event.button === 0)
        canvas.setPointerCapture(event.pointerId);
      press(x, y);
    });
    canvas.addEventListener('pointermove', event => {
      const mine = this.#stroke ? this.#stroke.id === event.pointerId : event.pointerType === 'mouse';
      if (mine)
        move(...this.#position(event));
    });
    canvas.addEventListener('pointerup', event => {
      if (!this.#stroke || this.#stroke.id !== event.pointerId)
        return;
      this.#stroke = null;
      release(...this.#position(event));
    });
    // A stroke that the browser takes away (a system gesture, a dialog opening) is no
    // release: it ends where it began, which can never cut.
    canvas.addEventListener('pointercancel', event => {
      if (!this.#stroke || this.#stroke.id !== event.pointerId)
        return;
      const { x, y } = this.#stroke;
      this.#stroke = null;
      release(x, y);
    });
    // A button released away from the canvas without capture does not reach the game, as
    // on the desktop; the next stroke may begin.
    window.addEventListener('pointerup', event => {
      if (this.#stroke && this.#stroke.id === event.pointerId && event.target !== canvas)
        this.#stroke = null;
    });
    canvas.addEventListener('contextmenu', event => event.preventDefault());
  }
}

function clampToInt32(value) {
  return Math.min(Int32Max, Math.max(Int32Min, value));
}
