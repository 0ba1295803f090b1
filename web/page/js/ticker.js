// The game's tick on the page: one timeout at a time, each aimed at an absolute deadline on
// the page's monotonic clock, on the same schedule as the desktop's timer (the core's
// deadlines), so that late timeouts never make the game drift.
export class Ticker {
  #core;
  #onTick;
  #timer = null;
  #running = false;
  #due = 0;

  constructor(core, onTick) {
    this.#core = core;
    this.#onTick = onTick;
  }

  get running() { return this.#running; }

  // The first tick comes one period after ArmedAt, a reading of performance.now().
  arm(armedAt) {
    this.stop();
    this.#running = true;
    this.#due = this.#core._zorbel_first_tick_deadline(armedAt);
    this.#schedule();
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

  #schedule() {
    this.#timer = setTimeout(() => this.#fire(), Math.max(0, this.#due - performance.now()));
  }

  #fire() {
    this.#timer = null;
    const now = performance.now();
    if (now < this.#due) {
      this.#schedule(); // a timeout may come a fraction of a millisecond early
      return;
    }
    this.#onTick(now);
    if (!this.#running || this.#timer !== null)
      return; // the tick ended the game, or armed afresh
    this.#due = this.#core._zorbel_next_tick_deadline(this.#due, now);
    this.#schedule();
  }
}
