// The window on the screen. The page lays the window out at the desktop's pixel sizes (the
// 500 by 356 playfield under its title and menu bars) and scales it whole with CSS zoom, the
// boxes with it, so that it is always shown whole in what the browser shows of the page:
// - on a touch screen (a phone, a tablet) as large as fits, upright or sideways;
// - in a desktop browser's window at its desktop size, one CSS pixel per game pixel, with a
//   margin above it, shrunk only when the browser's window is too small for it.
// It follows rotation, resizing and the browser's own bars appearing or going (the visual
// viewport). Zoom rather than a transform: the boxes' sizes, the pointer's positions and the
// canvas's device pixels then all come from the browser's layout.
const DesktopMargin = 24;
// Scales are rounded down to a step that the browser's layout units hold exactly, so that
// no sum of rounded lengths takes the window past the screen's edge.
const ScaleStep = 1 / 1024;

const touchScreen = matchMedia('(pointer: coarse)');
const listeners = [];
let scale = 1;

// The scale of the window and of the boxes now.
export function screenScale() { return scale; }

// Listener() runs after every change of the scale or of the area shown.
export function onScreenChange(listener) { listeners.push(listener); }

// What the browser shows of the page, in CSS pixels: the visual viewport, which leaves out
// the browser's bars and an on-screen keyboard, and never wider than the page's own layout:
// a window a fraction of a pixel wider than that would let a phone's browser zoom the page
// out to show it whole, and so widen the visual viewport in its turn.
export function visibleArea() {
  const view = window.visualViewport;
  if (!view)
    return { width: innerWidth, height: innerHeight };
  const layoutWidth = document.documentElement.getBoundingClientRect().width;
  return { width: Math.min(view.width, layoutWidth), height: view.height };
}

// Keeps the window (the element with the title bar, the menus and the playfield) whole on
// the screen from now on.
export function fitToScreen(windowElement) {
  const fit = () => {
    const { width, height } = visibleArea();
    // The window's own size, which zoom leaves as it is (its layout at scale 1).
    const ownWidth = windowElement.offsetWidth;
    const ownHeight = windowElement.offsetHeight;
    let next = Math.min(width / ownWidth, height / ownHeight);
    if (!touchScreen.matches)
      next = Math.min(1, next);
    const root = document.documentElement.style;
    const apply = wanted => {
      scale = Math.max(ScaleStep, Math.floor(wanted / ScaleStep) * ScaleStep);
      root.setProperty('--scale', String(scale));
      return windowElement.getBoundingClientRect();
    };
    let box = apply(next);
    // Each of the window's parts is rounded to the layout's units on its own: should their
    // sum come out a fraction of a pixel too large, the scale shrinks by as much.
    const over = Math.max(box.width / width, box.height / height);
    if (over > 1)
      box = apply(scale / over);
    // Centred on a touch screen; under a margin, as far as there is room, on a desktop.
    const room = Math.max(0, (height - box.height) / 2);
    root.setProperty('--top', `${touchScreen.matches ? room : Math.min(DesktopMargin, room)}px`);
    for (const listener of listeners)
      listener();
  };
  fit();
  addEventListener('resize', fit);
  window.visualViewport?.addEventListener('resize', fit);
  touchScreen.addEventListener('change', fit);
}
