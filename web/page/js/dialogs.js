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
export class ModalBox {
  #dialog;
  #closesOnEscape;
  #keepsPlace;
  #placed = false;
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
    makeMovable(dialog, dialog.querySelector('[data-drag-handle]'));
  }

  get open() { return this.#dialog.open; }

  // Shows the box modally; onClose(result) runs once it has been closed: 1 by OK or Enter,
  // 2 otherwise.
  show(onClose = () => {}) {
    this.#onClose = onClose;
    this.#dialog.showModal();
    if (!this.#keepsPlace || !this.#placed)
      centre(this.#dialog);
    this.#placed = true;
    this.#ok.focus();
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

// Centred in the browser's window, neither edge above or left of it.
function centre(dialog) {
  const left = Math.max(0, Math.round((window.innerWidth - dialog.offsetWidth) / 2));
  const top = Math.max(0, Math.round((window.innerHeight - dialog.offsetHeight) / 2));
  placeAt(dialog, left, top);
}

function placeAt(dialog, left, top) {
  dialog.style.left = `${left}px`;
  dialog.style.top = `${top}px`;
}

// Dragging the title bar moves the dialog, which keeps its title bar within reach.
function makeMovable(dialog, handle) {
  let drag = null;
  handle.addEventListener('pointerdown', event => {
    if (event.button !== 0 || event.target.closest('button'))
      return;
    event.preventDefault();
    handle.setPointerCapture(event.pointerId);
    drag = { id: event.pointerId, dx: event.clientX - dialog.offsetLeft, dy: event.clientY - dialog.offsetTop };
  });
  handle.addEventListener('pointermove', event => {
    if (!drag || drag.id !== event.pointerId)
      return;
    const left = Math.min(Math.max(event.clientX - drag.dx, 40 - dialog.offsetWidth), window.innerWidth - 40);
    const top = Math.min(Math.max(event.clientY - drag.dy, 0), window.innerHeight - handle.offsetHeight);
    placeAt(dialog, left, top);
  });
  const stop = event => {
    if (drag && drag.id === event.pointerId)
      drag = null;
  };
  handle.addEventListener('pointerup', stop);
  handle.addEventListener('pointercancel', stop);
}
