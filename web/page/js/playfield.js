// The playfield on the page: paints the game's frames on the canvas, one backing pixel per
// device pixel so that the game's pixels keep their exact colours at any size, with
// the scoreboard's texts drawn over them in the browser's fonts; and turns pointer strokes
// (mouse, touch, pen) into the game's presses, moves and releases.
const ScoreFontHeight = 24;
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

export class Playfield {
  #canvas;
  #context;
  #frameCanvas;
  #frameContext;
  #frameImage = null; // the frame's pixels, in the page's memory
  #font;
  #ascent = null;
  #deviceBox = false; // whether the browser counts the device pixels covered
  #lastFrame = null;
  #shrinking = null; // the store's pixels and where each comes from, when it is the smaller
  #stroke = null; // the pointer of the stroke under way: its id and its press position

  // handlers: { press(x, y), move(x, y), release(x, y) }, in playfield pixels, unclipped.
  constructor(canvas, font, handlers) {
    this.#canvas = canvas;
    this.#context = playfieldContext(canvas);
    this.#frameCanvas = document.createElement('canvas');
    this.#frameContext = this.#frameCanvas.getContext('2d');
    this.#font = font;
    this.#followPixelDensity();
    this.#listen(handlers);
  }

  // Paints a frame of the game: { width, height, rgba, texts }.
  paint(frame) {
    if (this.#frameImage?.width !== frame.width || this.#frameImage?.height !== frame.height) {
      this.#frameCanvas.width = frame.width;
      this.#frameCanvas.height = frame.height;
      this.#frameImage = new ImageData(frame.width, frame.height);
    }
    // Copied into an image of the page's own rather than wrapped where it lies: no image
    // object a frame, and none over the core's memory.
    this.#frameImage.data.set(frame.rgba);
    this.#frameContext.putImageData(this.#frameImage, 0, 0);
    this.#lastFrame = { width: frame.width, height: frame.height, texts: frame.texts };
    this.#compose(frame.rgba);
  }

  // The frame's pixels scaled to the backing store without smoothing, then the texts at the
  // device's resolution, the top of each text's character cell at its y.
  #compose(rgba = null) {
    const frame = this.#lastFrame;
    if (!frame)
      return;
    const context = this.#context;
    const { width, height } = this.#canvas;
    const scaleX = width / frame.width;
    const scaleY = height / frame.height;
    context.setTransform(1, 0, 0, 1, 0, 0);
    if (width < frame.width || height < frame.height) {
      rgba ??= this.#frameContext.getImageData(0, 0, frame.width, frame.height).data;
      context.putImageData(this.#shrunk(frame, rgba, width, height), 0, 0);
    } else {
      context.imageSmoothingEnabled = false;
      context.drawImage(this.#frameCanvas, 0, 0, width, height);
    }
    context.setTransform(scaleX, 0, 0, scaleY, 0, 0);
    context.font = this.#font;
    context.textBaseline = 'alphabetic';
    context.fillStyle = getComputedStyle(this.#canvas).color; // the window-text colour now
    const ascent = this.#cellAscent();
    for (const text of frame.texts)
      context.fillText(text.text, text.x, text.y + ascent);
    context.setTransform(1, 0, 0, 1, 0, 0);
  }

  // The frame on a store smaller than itself, each store pixel the game pixel under its
  // centre: some engines blend neighbouring pixels when they shrink an image, even with
  // smoothing off.
  #shrunk(frame, rgba, width, height) {
    const bytes = rgba.byteOffset % 4 === 0 ? rgba : rgba.slice();
    const source = new Uint32Array(bytes.buffer, bytes.byteOffset, frame.width * frame.height);
    if (!this.#shrinking || this.#shrinking.width !== width || this.#shrinking.height !== height)
      this.#shrinking = { width, height, image: new ImageData(width, height),
        columns: Int32Array.from({ length: width }, (_, x) => Math.floor((x + 0.5) * frame.width / width)),
        rows: Int32Array.from({ length: height }, (_, y) => Math.floor((y + 0.5) * frame.height / height) * frame.width) };
    const { image, columns, rows } = this.#shrinking;
    const target = new Uint32Array(image.data.buffer);
    for (let y = 0, at = 0; y < height; ++y) {
      const row = rows[y];
      for (let x = 0; x < width; ++x, ++at)
        target[at] = source[row + columns[x]];
    }
    return image;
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
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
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
