// The game as the page drives it: the core's operations, each followed by what it asks of
// the page (the tick armed or stopped, a new frame to paint). The rules are all the core's.
import { Ticker } from './ticker.js';

// The core's game states, in the order of its enumeration.
export const GameState = Object.freeze({ Idle: 0, Running: 1, TimeUp: 2, Ending: 3 });

// What the page's ticks made, for whoever reads the frames from outside (its tests and
// benchmarks): the start of the game under way on the page's clock, from which its ticks
// are due, how many ticks have made a frame since, and when the last of them ran.
const tickMarks = { startedAt: null, frames: 0, at: null };
globalThis.zorbelTicks = tickMarks;

export class PageGame {
  #core;
  #ticker;
  #onFrame;
  #shownSerial = 0;
  #textsSerial = -1;
  #strings = []; // the core's texts by number, each read once
  #ticking = false;
  // The last frame, one object refilled: its pixels and its changed rectangles are views of
  // the core's memory.
  #frame = { width: 0, height: 0, rgba: null, texts: [], changed: null, changedCount: 0 };

  // onTick(now) runs at every tick, after the core's; onFrame(byTick) whenever a frame is
  // new, byTick telling whether the tick made it.
  constructor(core, { onTick, onFrame }) {
    this.#core = core;
    this.#onFrame = onFrame;
    this.#ticker = new Ticker(core, now => {
      core._zorbel_tick(now);
      this.#ticking = true;
      this.#followCore(now);
      this.#ticking = false;
      onTick(now);
    });
  }

  // The playfield at its designed size, its time written with Separator.
  create(separator) {
    const core = this.#core;
    core.stringToUTF8(separator, core._zorbel_text_input(), core._zorbel_text_input_size());
    core._zorbel_create();
    this.#string(0);
    this.#followCore(performance.now());
  }

  start() {
    const now = performance.now();
    const started = this.#core._zorbel_start(now) !== 0;
    this.#followCore(now);
    return started;
  }

  endGame() { return this.#call(() => this.#core._zorbel_end_game() !== 0); }
  resetAfterResult() { this.#call(() => this.#core._zorbel_reset_after_result()); }
  abandon() { this.#call(() => this.#core._zorbel_abandon_game()); }
  mouseDown(x, y) {
    this.#ticker.followStroke(true);
    this.#call(() => this.#core._zorbel_mouse_down(x, y));
  }
  mouseMove(x, y) { this.#call(() => this.#core._zorbel_mouse_move(x, y)); }
  mouseUp(x, y) {
    this.#ticker.followStroke(false);
    this.#call(() => this.#core._zorbel_mouse_up(x, y));
  }

  // A tab that is shown again gets its overdue tick at once.
  catchUp() { this.#ticker.catchUp(); }

  get state() { return this.#core._zorbel_state(); }
  get timeUp() { return this.#core._zorbel_time_up() !== 0; }
  get cutCount() { return this.#core._zorbel_cut_count(); }
  get resultText() { return this.#core.UTF8ToString(this.#core._zorbel_result_text()); }

  // The last frame: its pixels (a view of the core's memory, valid until the next call),
  // the texts to draw over them, and the pixels changed since the frame was last taken
  // (changedCount rectangles, each left, top, right and bottom in changed). The same object
  // each time, its texts read again only when they have changed.
  frame() {
    const core = this.#core;
    const frame = this.#frame;
    frame.width = core._zorbel_frame_width();
    frame.height = core._zorbel_frame_height();
    const at = core._zorbel_frame_rgba();
    const length = frame.width * frame.height * 4;
    if (frame.rgba?.buffer !== core.HEAPU8.buffer || frame.rgba.byteOffset !== at || frame.rgba.length !== length)
      frame.rgba = new Uint8ClampedArray(core.HEAPU8.buffer, at, length);
    frame.changedCount = core._zorbel_take_changed();
    const rects = core._zorbel_changed_rects();
    if (frame.changed?.buffer !== core.HEAPU8.buffer || frame.changed.byteOffset !== rects)
      frame.changed = new Int32Array(core.HEAPU8.buffer, rects, 4 * core._zorbel_changed_capacity());
    const textsSerial = core._zorbel_frame_texts_serial();
    if (textsSerial !== this.#textsSerial) {
      this.#textsSerial = textsSerial;
      const count = core._zorbel_frame_text_count();
      for (let index = 0; index < count; ++index) {
        const text = frame.texts[index] ??= { x: 0, y: 0, text: '' };
        text.x = core._zorbel_frame_text_x(index);
        text.y = core._zorbel_frame_text_y(index);
        text.text = this.#string(core._zorbel_frame_text_id(index));
      }
      frame.texts.length = count;
    }
    return frame;
  }

  // The core's text of that number, read when first met: the times of a game are all known
  // before it runs (create reads them), so that its ticks make no string.
  #string(id) {
    const core = this.#core;
    const strings = this.#strings;
    for (let count = core._zorbel_text_count(); strings.length < count;)
      strings.push(core.UTF8ToString(core._zorbel_text(strings.length)));
    return strings[id];
  }

  #call(operation) {
    const result = operation();
    this.#followCore(performance.now());
    return result;
  }

  // The core arms and stops its tick, and composes frames, inside its operations; the page
  // follows after each one.
  #followCore(now) {
    const armed = this.#core._zorbel_ticks_armed() !== 0;
    if (armed && !this.#ticker.running) {
      this.#ticker.arm(now);
      tickMarks.startedAt = now;
      tickMarks.frames = 0;
      tickMarks.at = null;
    } else if (!armed && this.#ticker.running) {
      this.#ticker.stop();
    }
    const serial = this.#core._zorbel_frame_serial();
    if (serial !== this.#shownSerial) {
      // One frame a call: every operation of the core shows at most one.
      this.#shownSerial = serial;
      if (this.#ticking) {
        ++tickMarks.frames;
        tickMarks.at = now;
      }
      this.#onFrame(this.#ticking);
    }
  }
}
