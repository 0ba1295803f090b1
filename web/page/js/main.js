// The page's entry: loads the game's core and wires it to the playfield, START!, the menu
// bar, the keys and the boxes, as the desktop's main window does. Whatever fails on the way
// (the core, a file of the page, the browser's locale, any step) ends in the error box with
// its reason, in every engine: the start is one promise whose failure is shown, since an
// engine may report nothing for an error of a module's top level.
import { loadCore } from './core.js';
import { ModalBox } from './dialogs.js';
import { PageGame } from './game.js';
import { latinLetter } from './keys.js';
import { fitToScreen, onScreenChange } from './layout.js';
import { decimalSeparator, pageLocale } from './locale.js';
import { MenuBar } from './menus.js';
import { keepForOffline } from './offline.js';
import { Playfield, cellAscent, scoreFont } from './playfield.js';

const errorDialog = document.getElementById('error');
let errorBox = null;

// A failure is reported as the desktop reports one, in a box captioned with the game's title,
// and the page goes on. Before the box's own code is ready (or should it fail), the dialog
// is shown by the browser alone.
function showError(error) {
  document.getElementById('error-text').textContent = error instanceof Error ? error.message : String(error);
  try {
    errorBox ??= new ModalBox(errorDialog, { closesOnEscape: true, keepsPlace: false });
    if (!errorBox.open)
      errorBox.show();
  } catch {
    if (!errorDialog.open)
      errorDialog.showModal();
  }
}
addEventListener('error', event => showError(event.error ?? event.message));
addEventListener('unhandledrejection', event => showError(event.reason));

// A style sheet that did not load leaves the page unlike the game; the browser has tried
// every one of them before it runs this script. A failed one is missing, or (in some
// engines) an empty sheet: the page's own is never empty.
function checkStyleSheets() {
  for (const link of document.querySelectorAll('link[rel="stylesheet"]')) {
    if (!link.sheet || link.sheet.cssRules.length === 0)
      throw new Error(`ゾルベルを読み込めませんでした（${link.getAttribute('href')}）`);
  }
}

const startButton = document.getElementById('start');
const announcer = document.getElementById('announcer');
const resultText = document.getElementById('result-text');
const canvas = document.getElementById('playfield');
const scoreboard = document.getElementById('scoreboard');
const scoreboardTime = document.getElementById('scoreboard-time');
// A touch on the playfield stays the playfield's: a browser moves a touch that lands beside
// a control onto that control (its touch adjustment) unless what lies under the finger takes
// clicks itself, and a stroke begun on the field's top rows would then press a menu title.
canvas.addEventListener('click', () => {});
let resultBox;
let versionBox;
const modalOpen = () => resultBox.open || versionBox.open || errorBox.open;
let core;
let game;
let playfield;
let menus;

async function startPage() {
  errorBox ??= new ModalBox(errorDialog, { closesOnEscape: true, keepsPlace: false });
  resultBox = new ModalBox(document.getElementById('result'), { closesOnEscape: false, keepsPlace: true });
  versionBox = new ModalBox(document.getElementById('version'), { closesOnEscape: true, keepsPlace: false });
  checkStyleSheets();
  // Whole on the screen before anything is drawn, and from then on.
  fitToScreen(document.getElementById('main-window'));
  const loadingCore = loadCore();
  loadingCore.catch(() => {}); // awaited below, after the slow steps beside it
  // While the core compiles: the two things that are slow the first time, the locale's
  // number format and the scoreboard's font, measured on the texts' own canvas.
  const locale = pageLocale();
  const separator = decimalSeparator(locale);
  const font = scoreFont(locale);
  cellAscent(scoreboard, font);
  core = await loadingCore.catch(error => {
    throw new Error(`ゾルベルを読み込めませんでした（${error instanceof Error ? error.message : error}）`);
  });
  game = new PageGame(core, { onTick: endIfTimeUp, onFrame: paintFrame });
  playfield = new Playfield(canvas, [scoreboard, scoreboardTime], font, {
    press: (x, y) => game.mouseDown(x, y),
    move: (x, y) => game.mouseMove(x, y),
    release: (x, y) => game.mouseUp(x, y),
  });
  onScreenChange(() => playfield.fitStore());
  menus = new MenuBar(document.querySelector('.menubar'), command => commands[command]());
  listenToKeys();
  game.create(separator);
  showStart();
  keepForOffline();
}

let announcedCount = 0;
let firstFrame = true;

const commands = {
  start: startGame,
  // A page cannot close its own tab: 終了 ends the game under way at once, without a
  // result, and the playfield waits at START! as after the program's start.
  exit() {
    game.abandon();
    showStart();
  },
  version() { versionBox.show(); },
};

// A tick's frame is painted when the browser next draws the page, once for however many
// ticks came before it (a frame overwritten before the screen showed it costs nothing, and a
// hidden page draws none); every other frame (a cut, the end of a game) at once.
let framePending = false;
function paintFrame(byTick) {
  if (!byTick) {
    paintNow();
  } else if (!framePending) {
    framePending = true;
    requestAnimationFrame(paintPending);
  }
}

function paintPending() {
  if (framePending)
    paintNow();
}

function paintNow() {
  framePending = false;
  playfield.paint(game.frame());
  if (firstFrame) {
    firstFrame = false;
    performance.mark('zorbel-first-frame');
  }
  if (game.cutCount !== announcedCount) {
    announcedCount = game.cutCount;
    if (announcedCount > 0)
      announcer.textContent = `Count:${announcedCount}`;
  }
}

// START!, its Enter, the menu command and Ctrl+R; nothing starts while a box is open.
function startGame() {
  if (modalOpen())
    return;
  startButton.hidden = true;
  if (document.activeElement === startButton)
    startButton.blur(); // a hidden button takes no keys, not even before the browser notices
  game.start();
}

function showStart() {
  startButton.hidden = false;
  startButton.focus();
}

// The end of a game comes right after the tick that finds the time up: the final frame,
// then the result, then the reset.
function endIfTimeUp() {
  if (!game.timeUp)
    return;
  menus.close();
  game.endGame();
  const line = game.resultText;
  resultText.textContent = line;
  announcer.textContent = line;
  resultBox.show(() => {
    game.resetAfterResult();
    showStart();
  });
}

// Ctrl+R on any keyboard layout.
function isStartShortcut(event) {
  return latinLetter(event) === 'r' && event.ctrlKey && !event.altKey && !event.shiftKey && !event.metaKey;
}

function onKey(event) {
  const plain = !event.shiftKey && !event.ctrlKey && !event.altKey && !event.metaKey;
  if (isStartShortcut(event)) {
    startGame(); // kept from the browser's reload below, on the way down
  } else if (modalOpen()) {
    return;
  } else if (menus.accessKey(event)) {
    event.preventDefault();
  } else if (event.key === 'Enter' && plain && !startButton.hidden && !menus.isOpen && event.target !== startButton) {
    event.preventDefault(); // START! is the window's default button (on START! itself, its own press)
    startButton.click();
  }
}

// The keys and START!, once the game can take them.
function listenToKeys() {
  startButton.addEventListener('click', () => {
    if (!startButton.hidden)
      startGame();
  });
  // START! is pressed by Enter alone, as a default button is; the browser would take Enter
  // with Shift, Ctrl or Alt on the focused button as a press too.
  startButton.addEventListener('keydown', event => {
    if (event.key === 'Enter' && (event.shiftKey || event.ctrlKey || event.altKey || event.metaKey))
      event.preventDefault();
  });
  // A held key sends its keydown again and again: a repeat presses no button and runs no
  // command (a held Enter would close the result and at once start the next game), and a
  // repeated Ctrl+R does not reach the browser as its reload either. The one guard, ahead of
  // every other listener; a held arrow still moves through a menu.
  addEventListener('keydown', event => {
    if (event.repeat && (event.key === 'Enter' || event.key === ' ' || latinLetter(event))) {
      event.preventDefault();
      event.stopPropagation();
    }
  }, true);
  document.addEventListener('keydown', onKey);
  // A box keeps every key from the window under it, but Ctrl+R must never reach the browser
  // as its reload, which would lose the page and its result: refused on the way down.
  document.addEventListener('keydown', event => {
    if (isStartShortcut(event))
      event.preventDefault();
  }, true);
  document.addEventListener('visibilitychange', () => {
    if (!document.hidden)
      game.catchUp();
  });
}

startPage().catch(showError);
