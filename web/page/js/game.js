// The game as the page drives it: the core's operations, each followed by what it asks of
// the page (the tick armed or stopped, a new frame to paint). The rules are all the core's.
import { Ticker } from './ticker.js';

// The core's game states, in the order of its enumeration.
export const GameState = Object.freeze({ Idle: 0, Running: 1, TimeUp: 2, Ending: 3 });

export class PageGame {
  #core;
  #ticker;
  #onFrame;
  #shownSerial = 0;

  // onTick(now) runs at every tick, after the core's; onFrame() whenever a frame is new.
  constructor(core, { onTick, onFrame }) {
    this.#core = core;
    this.#onFrame = onFrame;
    this.#ticker = new Ticker(core, now => {
      core._zorbel_tick(now);
      this.#followCore(now);
      onTick(now);
    });
  }

  // The playfield at its designed size, its time written with Separator.
  create(separator) {
    const core = this.#core;
    core.stringToUTF8(separator, core._zorbel_text_input(), core._zorbel_text_input_size());
    core._zorbel_create();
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
  mouseDown(x, y) { this.#call(() => this.#core._zorbel_mouse_down(x, y)); }
  mouseMove(x, y) { this.#call(() => this.#core._zorbel_mouse_move(x, y)); }
  mouseUp(x, y) { this.#call(() => this.#core._zorbel_mouse_up(x, y)); }

  // A tab that is shown again gets its overdue tick at once.
  catchUp() { this.#ticker.catchUp(); }

  get state() { return this.#core._zorbel_state(); }
  get timeUp() { return this.#core._zorbel_time_up() !== 0; }
  get cutCount() { return this.#core._zorbel_cut_count(); }
  get resultText() { return this.#core.UTF8ToString(this.#core._zorbel_result_text()); }

  // The last frame: its pixels (a view of the core's memory, valid until the next call) and
  // the texts to draw over them.
  frame() {
    const core = this.#core;
    const width = core._zorbel_frame_width();
    const height = core._zorbel_frame_height();
    const rgba = new Uint8ClampedArray(core.HEAPU8.buffer, core._zorbel_frame_rgba(), width * height * 4);
    const texts = [];
    for (let index = 0; index < core._zorbel_frame_text_count(); ++index) {
      texts.push({
        x: core._zorbel_frame_text_x(index),
        y: core._zorbel_frame_text_y(index),
        text: core.UTF8ToString(core._zorbel_frame_text(index)),
      });
    }
    return { width, height, rgba, texts };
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
    if (armed && !this.#ticker.running)
      this.#ticker.arm(now);
    else if (!armed && this.#ticker.running)
      this.#ticker.stop();
    const serial = this.#core._zorbel_frame_serial();
    if (serial !== this.#shownSerial) {
      this.#shownSerial = serial;
      this.#onFrame();
    }
  }
}
