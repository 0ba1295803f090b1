// The page's two modal boxes, each a <dialog> shown modally (the window under it takes no
// input) with a title bar that moves it:
// - the result dialog: closed by OK, by Enter without Shift, Ctrl or Alt (OK is its default
//   button), by Space on OK, or by its close button, never by Esc; centred on its first
//   showing, then opened where it was left;
// - the message box of the version: closed by OK, Enter, Esc or its close button, centred at
//   every showing.
// OK is a box's only control that takes the focus: it has it from the opening, and Tab
// leaves it there. The browser may close a box itself (its close watcher: the back gesture
// of a phone, an Esc that it no longer lets the page refuse); that ends the box as its close
// button does.
// A box is scaled with the window (js/layout.js) and opens whole on the screen: a place
// left partly off the screen, or off a screen since turned or made smaller, is moved just
// far enough in. While open it stays whole as the screen changes.
import { onScreenChange, toDevicePixel, visibleArea } from './layout.js';

export class ModalBox {
  #dialog;
  #closesOnEscape;
  #keepsPlace;
  #placed = false;
  #centred = false; // centred, and not moved since
  #onClose = null;
  #ok;

  constructor(dialog, { closesOnEscape, keepsPlace }) {
    this.#dialog = dialog;
    this.#closesOnEscape = closesOnEscape;
    this.#keepsPlace = keepsPlace;
    this.#ok = dialog.querySelector('[data-ok]');
    this.#ok.addEventListener('click', () => this.#close(1));
    dialog.querySelector('[data-close]').addEventListener('click', () => this.#close(2));
    dialog.addEventListener('keydown', event => this.#key(event));
    // A click on the box's text or frame leaves the focus on OK, as on a desktop dialog.
    dialog.addEventListener('mousedown', event => {
      if (!event.target.closest('button'))
        event.preventDefault();
    });
    // Esc reaches the dialog as a request to cancel; only the version box grants it.
    dialog.addEventListener('cancel', event => {
      event.preventDefault();
      if (this.#closesOnEscape)
        this.#close(2);
    });
    dialog.addEventListener('close', () => {
      if (!dialog.open) // not a box closed and shown again before this event came
        this.#closed(2);
    });
    makeMovable(dialog, dialog.querySelector('[data-drag-handle]'), () => { this.#centred = false; });
    onScreenChange(() => {
      if (dialog.open)
        this.#place();
    });
  }

  get open() { return this.#dialog.open; }

  // Shows the box modally; onClose(result) runs once it has been closed: 1 by OK or Enter,
  // 2 otherwise.
  show(onClose = () => {}) {
    this.#onClose = onClose;
    this.#dialog.showModal();
    if (!this.#keepsPlace || !this.#placed)
      this.#centred = true;
    this.#place();
    this.#placed = true;
    this.#ok.focus();
  }

  #place() {
    if (this.#centred)
      centre(this.#dialog);
    else
      keepOnScreen(this.#dialog);
  }

  #key(event) {
    if (!this.#dialog.open)
      return; // a key that came before the browser moved the focus out of the closed box
    if (event.key === 'Escape') {
      event.preventDefault();
      if (this.#closesOnEscape)
        this.#close(2);
    } else if (event.key === 'Enter') {
      event.preventDefault(); // no button of the box takes Enter itself
      if (!event.shiftKey && !event.ctrlKey && !event.altKey && !event.metaKey)
        this.#close(1);
    } else if (event.key === 'Tab') {
      event.preventDefault();
      this.#ok.focus();
    }
    event.stopPropagation(); // the window under a modal box takes no keys
  }

  #close(result) {
    if (!this.#dialog.open)
      return;
    this.#dialog.close();
    this.#closed(result);
  }

  // Runs once per showing, whoever closed the box.
  #closed(result) {
    // The browser moves the focus out of a closed box only at its next rendering; keys typed
    // before that belong to the window, not to the box.
    if (this.#dialog.contains(document.activeElement))
      document.activeElement.blur();
    const onClose = this.#onClose;
    this.#onClose = null;
    if (onClose)
      onClose(result);
  }
}

// A box's place and size on the screen, in the page's CSS pixels.
function boxOf(dialog) {
  return dialog.getBoundingClientRect();
}

// Centred in what the browser shows, neither edge above or left of it.
function centre(dialog) {
  const area = visibleArea();
  const box = boxOf(dialog);
  placeAt(dialog, area.left + Math.max(0, (area.width - box.width) / 2), area.top + Math.max(0, (area.height - box.height) / 2));
}

// Moved just far enough to be whole on the screen (its left and top edges first).
function keepOnScreen(dialog) {
  const area = visibleArea();
  const box = boxOf(dialog);
  const left = Math.max(area.left, Math.min(box.left, area.left + area.width - box.width));
  const top = Math.max(area.top, Math.min(box.top, area.top + area.height - box.height));
  if (left !== box.left || top !== box.top)
    placeAt(dialog, left, top);
}

// Places the box's top-left corner at (left, top) of the screen, in CSS pixels, on a whole
// device pixel.
function placeAt(dialog, left, top) {
  dialog.style.left = `${toDevicePixel(left)}px`;
  dialog.style.top = `${toDevicePixel(top)}px`;
}

// Dragging the title bar moves the dialog, which keeps its title bar within reach;
// onMove() runs at every move.
function makeMovable(dialog, handle, onMove) {
  let drag = null;
  handle.addEventListener('pointerdown', event => {
    if (event.button !== 0 || event.target.closest('button'))
      return;
    event.preventDefault();
    handle.setPointerCapture(event.pointerId);
    const box = boxOf(dialog);
    drag = { id: event.pointerId, dx: event.clientX - box.left, dy: event.clientY - box.top };
  });
  handle.addEventListener('pointermove', event => {
    if (!drag || drag.id !== event.pointerId)
      return;
    const area = visibleArea();
    const box = boxOf(dialog);
    const bar = handle.getBoundingClientRect().height;
    const left = Math.min(Math.max(event.clientX - drag.dx, area.left + 40 - box.width), area.left + area.width - 40);
    const top = Math.min(Math.max(event.clientY - drag.dy, area.top), area.top + area.height - bar);
    placeAt(dialog, left, top);
    onMove();
  });
  const stop = event => {
    if (drag && drag.id === event.pointerId)
      drag = null;
  };
  handle.addEventListener('pointerup', stop);
  handle.addEventListener('pointercancel', stop);
}
