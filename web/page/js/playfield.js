// The playfield on the page: paints the game's frames on the canvas, one backing pixel per
// device pixel so that the game's pixels keep their exact colours at any size, with
// the scoreboard's texts drawn over them in the browser's fonts; and turns pointer strokes
// (mouse, touch, pen) into the game's presses, moves and releases.
const ScoreFontHeight = 24;
const ScoreTop = 8; // the texts' row
// The face of the desktop's user-interface font; under Japanese, the Japanese Gothic faces.
const ScoreFamilies = {
  ja: '"ＭＳ Ｐゴシック", "MS PGothic", "IPAPGothic", "IPAexGothic", "Hiragino Kaku Gothic ProN", "Noto Sans CJK JP", sans-serif',
  other: 'system-ui, "Segoe UI", "DejaVu Sans", sans-serif',
};
const Int32Min = -2147483648;
const Int32Max = 2147483647;

export function scoreFont(language) {
  const family = language.toLowerCase().startsWith('ja') ? ScoreFamilies.ja : ScoreFamilies.other;
  return `${ScoreFontHeight}px ${family}`;
}

// The playfield's drawing context, the same whoever asks for it first.
const ContextOptions = { alpha: false };
export function playfieldContext(canvas) {
  return canvas.getContext('2d', ContextOptions);
}

// The ascent of the font's character cell, from the browser's metrics of the scoreboard's
// characters, measured on the playfield's own context: the face that a font list comes to
// depends on the canvas's place in the page (its language, above all), and a canvas of no
// page's can come to another face than the one that draws. The first measure of a font
// takes the browser a while (it finds the face and loads it): the page asks for it early,
// while the core is still being compiled.
const ascents = new Map();
export function cellAscent(canvas, font) {
  if (!ascents.has(font)) {
    const context = playfieldContext(canvas);
    context.save();
    context.font = font;
    ascents.set(font, context.measureText('Count:0123456789').fontBoundingBoxAscent ?? ScoreFontHeight);
    context.restore();
  }
  return ascents.get(font);
}

// The rows of the scoreboard's band, from the top of the field: the texts' cells begin on
// row 8 and are lower than twice the characters' height.
const scoreBandBottom = textY => textY + 2 * ScoreFontHeight;
const TextMargin = 2; // columns left of a text's cell that its glyphs may reach

// A rectangle of the frame in playfield pixels, half-open, kept and refilled rather than
// made anew for each frame.
class Span {
  left = 0; top = 0; right = 0; bottom = 0;
  get empty() { return this.left >= this.right || this.top >= this.bottom; }
  set(left, top, right, bottom) {
    this.left = left;
    this.top = top;
    this.right = right;
    this.bottom = bottom;
    return this;
  }
  clear() { return this.set(0, 0, 0, 0); }
}

export class Playfield {
  #canvas;
  #context;
  #frameImage = null; // the frame's pixels, in the page's memory
  #framePixels = null; // the same, a word a pixel
  #sourceWords = null; // the core's frame, a word a pixel
  #font;
  #ascent = null;
  #textColour = null; // the window-text colour, read again only when the screen's colours change
  #deviceBox = false; // whether the browser counts the device pixels covered
  #lastFrame = null;
  #paintedTexts = []; // the texts on the store now
  #store = null; // the store's pixels and which game pixel each shows
  #stroke = null; // the pointer of the stroke under way: its id and its press position
  #changed = new Span();
  #textSpan = new Span();

  // handlers: { press(x, y), move(x, y), release(x, y) }, in playfield pixels, unclipped.
  constructor(canvas, font, handlers) {
    this.#canvas = canvas;
    this.#context = playfieldContext(canvas);
    this.#font = font;
    this.#followColours();
    this.#followPixelDensity();
    this.#listen(handlers);
  }

  // Paints a frame of the game: { width, height, rgba, texts, changed }, changed the pixels
  // that differ from the frame painted last ({ x, y, width, height }).
  paint(frame) {
    let changed = this.#changed.set(frame.changed.x, frame.changed.y,
      frame.changed.x + frame.changed.width, frame.changed.y + frame.changed.height);
    if (this.#frameImage?.width !== frame.width || this.#frameImage?.height !== frame.height) {
      this.#frameImage = new ImageData(frame.width, frame.height);
      this.#framePixels = new Uint32Array(this.#frameImage.data.buffer);
      this.#paintedTexts = [];
      changed = changed.set(0, 0, frame.width, frame.height);
    }
    if (this.#store && (this.#store.frameWidth !== frame.width || this.#store.frameHeight !== frame.height)) {
      this.#lastFrame = frame;
      this.#sizeStore(this.#store.width, this.#store.height);
    }
    // Copied into an image of the page's own rather than wrapped where it lies: no image
    // object a frame, and none over the core's memory.
    this.#copyPixels(frame, changed);
    this.#lastFrame = frame;
    const texts = this.#changedTexts(frame);
    if (!this.#store)
      return; // no store yet: painted whole once it has its size
    this.#repaint(changed);
    this.#repaint(texts, false);
    this.#drawTexts(changed, texts);
  }

  // Word by word where the core's bytes lie on a word's boundary (they always do: its
  // allocator aligns them), else byte by byte.
  #copyPixels(frame, span) {
    const rgba = frame.rgba;
    if (span.left === 0 && span.right === frame.width && span.top === 0 && span.bottom === frame.height) {
      this.#frameImage.data.set(rgba);
      return;
    }
    const width = frame.width;
    if (rgba.byteOffset % 4 === 0) {
      if (this.#sourceWords?.buffer !== rgba.buffer || this.#sourceWords.byteOffset !== rgba.byteOffset || this.#sourceWords.length * 4 !== rgba.length)
        this.#sourceWords = new Uint32Array(rgba.buffer, rgba.byteOffset, rgba.length / 4);
      const source = this.#sourceWords;
      const target = this.#framePixels;
      for (let y = span.top; y < span.bottom; ++y) {
        for (let at = y * width + span.left, end = y * width + span.right; at < end; ++at)
          target[at] = source[at];
      }
      return;
    }
    const data = this.#frameImage.data;
    for (let y = span.top; y < span.bottom; ++y) {
      for (let at = (y * width + span.left) * 4, end = (y * width + span.right) * 4; at < end; ++at)
        data[at] = rgba[at];
    }
  }

  // The scoreboard's band right of the leftmost text that changed, or nothing.
  #changedTexts(frame) {
    const span = this.#textSpan.clear();
    const painted = this.#paintedTexts;
    let left = frame.width;
    let bottom = 0;
    const texts = frame.texts;
    for (let index = 0; index < texts.length; ++index) {
      const text = texts[index];
      const before = painted[index];
      if (!before || before.text !== text.text || before.x !== text.x || before.y !== text.y)
        left = Math.min(left, text.x - TextMargin, before ? before.x - TextMargin : left);
      bottom = Math.max(bottom, scoreBandBottom(text.y), before ? scoreBandBottom(before.y) : 0);
    }
    for (let index = frame.texts.length; index < painted.length; ++index) {
      left = Math.min(left, painted[index].x - TextMargin);
      bottom = Math.max(bottom, scoreBandBottom(painted[index].y));
    }
    for (let index = 0; index < texts.length; ++index) {
      const text = texts[index];
      const mine = painted[index] ??= { x: 0, y: 0, text: '' };
      mine.x = text.x;
      mine.y = text.y;
      mine.text = text.text;
    }
    painted.length = frame.texts.length;
    return left < frame.width ? span.set(Math.max(0, left), 0, frame.width, Math.min(frame.height, bottom)) : span;
  }

  // The whole frame again: the store's size or the screen's colours have changed.
  #compose() {
    const frame = this.#lastFrame;
    if (!frame || !this.#store)
      return;
    const whole = this.#changed.set(0, 0, frame.width, frame.height);
    this.#repaint(whole);
    this.#drawTexts(whole, this.#textSpan.clear());
  }

  // The game's pixels of a rectangle of the frame on the store, each store pixel the game
  // pixel under its centre, so that each game pixel covers a whole block of device pixels in
  // its exact colour, whether the store is larger than the frame or smaller; put rather than
  // drawn, so that no engine smooths or blends them. The store's image keeps them between
  // frames (the texts are drawn on the canvas, never into it): where the game's pixels have
  // not changed (under a text that has), they are only put again.
  #repaint(span, changed = true) {
    if (span.empty)
      return;
    const store = this.#store;
    const { pixels, columns, rows, width } = store;
    const columnStart = store.columnStart;
    const rowStart = store.rowStart;
    const source = this.#framePixels;
    const frameWidth = this.#frameImage.width;
    const left = columnStart[span.left];
    const right = columnStart[span.right];
    const top = rowStart[span.top];
    const bottom = rowStart[span.bottom];
    for (let y = top; changed && y < bottom; ++y) {
      const at = y * width + left;
      if (y > top && rows[y] === rows[y - 1]) {
        pixels.copyWithin(at, at - width, at - width + right - left); // the same game row again
        continue;
      }
      const row = rows[y] * frameWidth;
      for (let x = left, to = at; x < right; ++x, ++to)
        pixels[to] = source[row + columns[x]];
    }
    if (right > left && bottom > top)
      this.#context.putImageData(store.image, 0, 0, left, top, right - left, bottom - top);
  }

  // The texts at the device's resolution, the top of each text's character cell at its y,
  // over the store pixels just repainted and nowhere else (a glyph's edge drawn twice would
  // come out darker).
  #drawTexts(first, second) {
    const frame = this.#lastFrame;
    const context = this.#context;
    const columnStart = this.#store.columnStart;
    const rowStart = this.#store.rowStart;
    // The font stays the context's own after the clip is gone: what the canvas is drawn with.
    context.font = this.#font;
    context.textBaseline = 'alphabetic';
    context.save();
    context.beginPath();
    let any = false;
    for (let index = 0; index < 2; ++index) {
      const span = index === 0 ? first : second;
      if (span.empty || span.top >= scoreBandBottom(ScoreTop))
        continue;
      any = true;
      const left = columnStart[span.left];
      const top = rowStart[span.top];
      context.rect(left, top, columnStart[span.right] - left, rowStart[span.bottom] - top);
    }
    if (any) {
      context.clip();
      context.setTransform(this.#canvas.width / frame.width, 0, 0, this.#canvas.height / frame.height, 0, 0);
      this.#textColour ??= getComputedStyle(this.#canvas).color;
      context.fillStyle = this.#textColour;
      const ascent = this.#cellAscent();
      for (let index = 0; index < frame.texts.length; ++index)
        context.fillText(frame.texts[index].text, frame.texts[index].x, frame.texts[index].y + ascent);
    }
    context.restore();
  }

  // The store's pixels, and for each store column and row the game column and row under its
  // centre, and where each game column and row begins on the store.
  #sizeStore(width, height) {
    const frame = this.#lastFrame ?? { width: 500, height: 356 };
    const map = (count, frameCount) => Int32Array.from({ length: count }, (_, at) => Math.floor((at + 0.5) * frameCount / count));
    const starts = (map, frameCount) => {
      const start = new Int32Array(frameCount + 1).fill(map.length);
      for (let at = map.length - 1; at >= 0; --at)
        start[map[at]] = at;
      for (let at = frameCount - 1; at >= 0; --at)
        start[at] = Math.min(start[at], start[at + 1]);
      return start;
    };
    const image = new ImageData(width, height);
    const columns = map(width, frame.width);
    const rows = map(height, frame.height);
    this.#store = { width, height, image, pixels: new Uint32Array(image.data.buffer), columns, rows,
      columnStart: starts(columns, frame.width), rowStart: starts(rows, frame.height), frameWidth: frame.width, frameHeight: frame.height };
  }

  // A forced-colours mode or a change of the colour scheme changes the window-text colour.
  #followColours() {
    for (const query of ['(forced-colors: active)', '(prefers-color-scheme: dark)', '(prefers-contrast: more)']) {
      matchMedia(query).addEventListener('change', () => {
        this.#textColour = null;
        this.#compose();
      });
    }
  }

  #cellAscent() {
    this.#ascent ??= cellAscent(this.#canvas, this.#font);
    return this.#ascent;
  }

  // The backing store is exactly the device pixels that the canvas covers on the screen, so
  // that each game pixel is drawn in its exact colours and the texts at the screen's own
  // resolution, whatever the window's scale and the device's pixel ratio. The browser counts
  // those pixels itself (device-pixel-content-box) where it can; elsewhere they are counted
  // here as the browser paints a box, from its edges each rounded to the nearest device
  // pixel. The browser's count is taken only when it agrees with that one to within the
  // rounding: under the emulation of another screen (the developer tools' devices) the
  // browser still counts the real screen's pixels.
  #followPixelDensity() {
    const observer = new ResizeObserver(entries => {
      const entry = entries.at(-1);
      if (!entry.devicePixelContentBoxSize)
        this.#deviceBox = false;
      this.#resizeStore(this.#deviceBox ? entry.devicePixelContentBoxSize[0] : null);
    });
    try {
      observer.observe(this.#canvas, { box: 'device-pixel-content-box' });
      this.#deviceBox = true;
    } catch {
      observer.observe(this.#canvas); // a browser without it: the content box, and every move
    }
    this.#resizeStore(null);
  }

  // The window has moved or been scaled: the device pixels covered may have changed with
  // the rounding of its edges, with no change of its size that an observer would report.
  fitStore() {
    if (!this.#deviceBox) // the browser's own count follows the rounding itself
      this.#resizeStore(null);
  }

  #resizeStore(deviceSize) {
    const canvas = this.#canvas;
    const box = canvas.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    let width = Math.round(box.right * ratio) - Math.round(box.left * ratio);
    let height = Math.round(box.bottom * ratio) - Math.round(box.top * ratio);
    if (deviceSize && Math.abs(deviceSize.inlineSize - width) <= 1.5 && Math.abs(deviceSize.blockSize - height) <= 1.5)
      [width, height] = [deviceSize.inlineSize, deviceSize.blockSize];
    if (!width || !height)
      return; // not laid out (a hidden page)
    const frame = this.#lastFrame;
    const sized = this.#store && this.#store.width === width && this.#store.height === height
      && (!frame || (this.#store.frameWidth === frame.width && this.#store.frameHeight === frame.height));
    if (canvas.width !== width || canvas.height !== height || !sized) {
      canvas.width = width;
      canvas.height = height;
      this.#sizeStore(width, height);
      this.#compose();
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
