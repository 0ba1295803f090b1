// The window on the screen. The page lays the window out at the desktop's pixel sizes (the
// 500 by 356 playfield under its title and menu bars) times one length, the window's pixel
// (--u in zorbel.css), the boxes with it, so that it is always shown whole in what the
// browser shows of the page:
// - on a touch screen (a phone, a tablet) as large as fits, upright or sideways;
// - in a desktop browser's window at its desktop size, one CSS pixel per game pixel, with a
//   margin above it, shrunk only when the browser's window is too small for it.
// It follows rotation, resizing, the browser's own bars appearing or going and a zoom of the
// browser's own that the page cannot refuse (the visual viewport, its size and its offset),
// and keeps clear of a notch (the safe area). Plain lengths rather than CSS zoom or a
// transform: every engine then lays out, measures and maps the window alike, the pointer's
// positions and the boxes' sizes come straight from the browser's layout, and the canvas
// covers whole device pixels.
const DesktopMargin = 24;
// The window's size at scale s is s * OwnWidth + Frame by s * OwnHeight + Frame: its client
// area, title bar and menu bar scale, its one-pixel frame does not.
const OwnWidth = 500;
const OwnHeight = 400;
const Frame = 2;
// Scales are rounded down to a step that the browser's layout units hold exactly, so that
// no sum of rounded lengths takes the window past the screen's edge.
const ScaleStep = 1 / 1024;

const touchScreen = matchMedia('(pointer: coarse)');
const listeners = [];
let scale = 1;
let safeAreaProbe = null;

// The scale of the window and of the boxes now.
export function screenScale() { return scale; }

// Listener() runs after every change of the scale or of the area shown.
export function onScreenChange(listener) { listeners.push(listener); }

// What a notch and rounded corners take from each edge of the screen, in CSS pixels.
function safeInsets() {
  if (!safeAreaProbe) {
    safeAreaProbe = document.createElement('div');
    safeAreaProbe.className = 'safe-area-probe';
    safeAreaProbe.setAttribute('aria-hidden', 'true');
    document.body.append(safeAreaProbe);
  }
  const style = getComputedStyle(safeAreaProbe);
  const inset = side => parseFloat(style.getPropertyValue(`padding-${side}`)) || 0;
  return { top: inset('top'), right: inset('right'), bottom: inset('bottom'), left: inset('left') };
}

// What the browser shows of the page and the window may take, in the CSS pixels in which
// fixed boxes are placed: the visual viewport (which leaves out the browser's bars and an
// on-screen keyboard, and moves and shrinks under a zoom of the browser's own) within the
// page's own layout width (a window a fraction of a pixel wider than that would let a
// phone's browser zoom the page out to show it whole, and so widen the visual viewport in
// its turn), less the safe area's insets. { left, top, width, height }.
export function visibleArea() {
  const view = window.visualViewport;
  const layoutWidth = document.documentElement.getBoundingClientRect().width || innerWidth;
  if (!view)
    return insetBy({ left: 0, top: 0, right: Math.min(innerWidth, layoutWidth), bottom: innerHeight }, { right: layoutWidth, bottom: innerHeight });
  // The screen's own edges, where the insets lie: the visual viewport unzoomed.
  const screen = { right: layoutWidth, bottom: view.height * view.scale };
  return insetBy({ left: view.offsetLeft, top: view.offsetTop, right: Math.min(view.offsetLeft + view.width, layoutWidth),
    bottom: view.offsetTop + view.height }, screen);
}

function insetBy(shown, screen) {
  const insets = safeInsets();
  const left = Math.max(shown.left, insets.left);
  const top = Math.max(shown.top, insets.top);
  const right = Math.min(shown.right, screen.right - insets.right);
  const bottom = Math.min(shown.bottom, screen.bottom - insets.bottom);
  return { left, top, width: Math.max(0, right - left), height: Math.max(0, bottom - top) };
}

// A length in CSS pixels rounded to the device's pixels, so that a box placed at it begins
// on a whole device pixel.
export function toDevicePixel(length) {
  const ratio = window.devicePixelRatio || 1;
  return Math.round(length * ratio) / ratio;
}

function roundScale(wanted) {
  return Math.max(ScaleStep, Math.floor(wanted / ScaleStep) * ScaleStep);
}

// Keeps the window (the element with the title bar, the menus and the playfield) whole on
// the screen from now on.
export function fitToScreen(windowElement) {
  const root = document.documentElement.style;
  const fit = () => {
    const area = visibleArea();
    let next = Math.min((area.width - Frame) / OwnWidth, (area.height - Frame) / OwnHeight);
    if (!touchScreen.matches)
      next = Math.min(1, next);
    scale = roundScale(next);
    root.setProperty('--u', `${scale}px`);
    let box = windowElement.getBoundingClientRect();
    // The browser rounds each part to its layout units and its borders to device pixels:
    // should their sum come out a fraction of a pixel too large, the scale shrinks by as much.
    const over = Math.max((box.width - Frame) / (area.width - Frame), (box.height - Frame) / (area.height - Frame));
    if (over > 1) {
      scale = roundScale(scale / over);
      root.setProperty('--u', `${scale}px`);
      box = windowElement.getBoundingClientRect();
    }
    // Centred across; down the screen centred on a touch screen, under a margin, as far as
    // there is room, on a desktop.
    const room = Math.max(0, (area.height - box.height) / 2);
    const top = area.top + (touchScreen.matches ? room : Math.min(DesktopMargin, room));
    const left = area.left + Math.max(0, (area.width - box.width) / 2);
    root.setProperty('--window-left', `${toDevicePixel(left)}px`);
    root.setProperty('--window-top', `${toDevicePixel(top)}px`);
    for (const listener of listeners)
      listener();
  };
  fit();
  addEventListener('resize', fit);
  window.visualViewport?.addEventListener('resize', fit);
  window.visualViewport?.addEventListener('scroll', fit);
  touchScreen.addEventListener('change', fit);
  followPixelRatio(fit);
}

// Runs Changed() whenever the device's pixel ratio changes (a browser's zoom, a window moved
// to another screen).
export function followPixelRatio(changed) {
  const watch = () => {
    matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`).addEventListener('change', () => {
      changed();
      watch();
    }, { once: true });
  };
  watch();
}
