// The game's tick on the page: one timeout at a time, each aimed at an absolute deadline on
// the page's monotonic clock, on the same schedule as the desktop's timer (the core's
// deadlines), so that late timeouts never make the game drift.
export class Ticker {
  #core;
  #onTick;
  #timer = null;
  #running = false;
  #due = 0;
  #strokeDown = false;
  #frameRequest = 0;
  #afterFrame = new MessageChannel();
  // The callbacks, made once: a tick allocates nothing.
  #fireNow = () => this.#fire();
  #displayFrame = () => this.#onDisplayFrame();

  constructor(core, onTick) {
    this.#core = core;
    this.#onTick = onTick;
    this.#afterFrame.port1.onmessage = () => this.catchUp();
  }

  get running() { return this.#running; }

  // The first tick comes one period after ArmedAt, a reading of performance.now().
  arm(armedAt) {
    this.stop();
    this.#running = true;
    this.#due = this.#core._zorbel_first_tick_deadline(armedAt);
    this.#schedule();
    this.#watchDisplayFrames();
  }

  stop() {
    this.#running = false;
    clearTimeout(this.#timer);
    this.#timer = null;
  }

  // A background tab gets its timeouts late; when it is shown again a tick that is due
  // comes at once rather than at the browser's next slow wake-up.
  catchUp() {
    if (this.#running && performance.now() >= this.#due) {
      clearTimeout(this.#timer);
      this.#fire();
    }
  }

  // A touch that begins holds the page's timeouts back (the browser lets the page answer
  // the touch first: Chromium holds them for about a tenth of a second while the finger
  // rests), but not its display frames. While a stroke is under way, each display frame
  // also fires a tick that has come due, so that the chips fly on under the finger.
  followStroke(down) {
    this.#strokeDown = down;
    this.#watchDisplayFrames();
  }

  #watchDisplayFrames() {
    if (this.#strokeDown && this.#running && !this.#frameRequest)
      this.#frameRequest = requestAnimationFrame(this.#displayFrame);
  }

  // The tick runs in a task of its own right after the display frame, so that a frame that
  // answers the finger is not held back by it.
  #onDisplayFrame() {
    this.#frameRequest = 0;
    if (this.#running && performance.now() >= this.#due)
      this.#afterFrame.port2.postMessage(null);
    this.#watchDisplayFrames();
  }

  // A timeout's delay counts whole milliseconds (a fraction is dropped): rounded up, so that
  // it does not come before the deadline and have to wait again.
  #schedule() {
    this.#timer = setTimeout(this.#fireNow, Math.max(0, Math.ceil(this.#due - performance.now())));
  }

  #fire() {
    this.#timer = null;
    const now = performance.now();
    if (now < this.#due) {
      this.#schedule(); // the clock's coarse steps may still show it a hair early
      return;
    }
    this.#onTick(now);
    if (!this.#running || this.#timer !== null)
      return; // the tick ended the game, or armed afresh
    this.#due = this.#core._zorbel_next_tick_deadline(this.#due, now);
    this.#schedule();
  }
}
