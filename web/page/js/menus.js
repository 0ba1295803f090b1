// The menu bar: システム(S) and ヘルプ(H), opened by a click or by Alt with their access key;
// inside an open menu the arrow keys move, Enter and the items' access keys choose, a click
// elsewhere or on the menu's own title closes. Esc closes the menu and leaves its title
// active, as the desktop's menu bar does: there Enter, Space or an up or down arrow opens
// the menu again, the left and right arrows go to the other title, a title's access key
// opens its menu, and Esc again leaves the menu bar. The menu bar takes the focus only
// while it is used and then gives it back to where it was, so that Enter afterwards presses
// the window's default button again. A chosen item runs its command: onCommand(name).
import { latinLetter } from './keys.js';

export class MenuBar {
  #bar;
  #menus;
  #onCommand;
  #returnFocus = null;

  constructor(bar, onCommand) {
    this.#bar = bar;
    this.#onCommand = onCommand;
    this.#menus = [...bar.querySelectorAll('.menu')].map(menu => ({
      title: menu.querySelector(':scope > button'),
      popup: menu.querySelector('.popup'),
      items: [...menu.querySelectorAll('.popup [role="menuitem"]')],
    }));
    this.#menus.forEach((menu, index) => {
      // A click on a title does not take the focus; it opens or closes the menu.
      menu.title.addEventListener('mousedown', event => event.preventDefault());
      menu.title.addEventListener('click', () => (this.#isOpen(index) ? this.close() : this.open(index)));
      // Pointed at while another menu is open, a title opens its own; a finger, which
      // points only as it touches, leaves that to its tap (else the tap's click would
      // close the menu just opened).
      menu.title.addEventListener('pointerenter', event => {
        if (event.pointerType !== 'touch' && this.#openIndex() !== -1 && !this.#isOpen(index))
          this.open(index, false);
      });
      menu.items.forEach(item => item.addEventListener('click', () => this.#choose(item)));
    });
    bar.addEventListener('keydown', event => this.#key(event));
    document.addEventListener('pointerdown', event => {
      if (!bar.contains(event.target))
        this.close();
    });
  }

  get isOpen() { return this.#openIndex() !== -1; }

  // Alt with a menu's access key opens it; answers whether the key was the menu bar's.
  accessKey(event) {
    if (!event.altKey || event.ctrlKey || event.metaKey || event.shiftKey)
      return false;
    const index = this.#titleIndex(latinLetter(event));
    if (index === -1)
      return false;
    this.open(index);
    return true;
  }

  open(index, focusItem = true) {
    if (!this.#bar.contains(document.activeElement))
      this.#returnFocus = document.activeElement;
    this.#hideMenus();
    const menu = this.#menus[index];
    menu.popup.hidden = false;
    menu.title.setAttribute('aria-expanded', 'true');
    (focusItem ? menu.items[0] : menu.title).focus();
  }

  // Closes the open menu and leaves the menu bar.
  close() {
    this.#hideMenus();
    this.#giveBackFocus();
  }

  #hideMenus() {
    for (const menu of this.#menus) {
      menu.popup.hidden = true;
      menu.title.setAttribute('aria-expanded', 'false');
    }
  }

  // The focus goes back to where it was before the menu bar took it, if that can still take
  // it (START! hidden by the game meanwhile cannot), and otherwise to the page.
  #giveBackFocus() {
    const back = this.#returnFocus;
    this.#returnFocus = null;
    if (!this.#bar.contains(document.activeElement))
      return;
    if (back && back !== document.body && back.isConnected && back.checkVisibility())
      back.focus();
    if (this.#bar.contains(document.activeElement))
      document.activeElement.blur();
  }

  #openIndex() { return this.#menus.findIndex(menu => !menu.popup.hidden); }
  #isOpen(index) { return !this.#menus[index].popup.hidden; }
  #titleIndex(letter) { return letter ? this.#menus.findIndex(menu => menu.title.dataset.accessKey === letter) : -1; }

  #choose(item) {
    this.close();
    item.blur();
    this.#onCommand(item.dataset.command);
  }

  // A key that the menu bar takes goes no further; the others (Ctrl+R) reach the window.
  #key(event) {
    const titleIndex = this.#menus.findIndex(menu => menu.title === event.target);
    if (titleIndex !== -1 ? this.#titleKey(event, titleIndex) : this.#menuKey(event)) {
      event.preventDefault();
      event.stopPropagation();
    }
  }

  // A title with the focus: after Esc, or pointed at while another menu was open.
  #titleKey(event, index) {
    const others = (index + (event.key === 'ArrowRight' ? 1 : -1) + this.#menus.length) % this.#menus.length;
    const byAccessKey = !event.ctrlKey && !event.metaKey && !event.shiftKey ? this.#titleIndex(latinLetter(event)) : -1;
    switch (event.key) {
    case 'Enter':
    case ' ':
    case 'ArrowDown':
    case 'ArrowUp':
      this.open(index);
      return true;
    case 'ArrowRight':
    case 'ArrowLeft':
      if (this.isOpen)
        this.open(others, false);
      else
        this.#menus[others].title.focus();
      return true;
    case 'Escape':
      if (this.isOpen)
        this.#escape(index);
      else
        this.close();
      return true;
    default:
      if (byAccessKey === -1)
        return false;
      this.open(byAccessKey);
      return true;
    }
  }

  #menuKey(event) {
    const index = this.#menus.findIndex(menu => menu.popup.contains(event.target));
    if (index === -1)
      return false;
    const menu = this.#menus[index];
    const at = menu.items.indexOf(document.activeElement);
    const step = offset => menu.items[(at + offset + menu.items.length) % menu.items.length].focus();
    const handled = {
      ArrowDown: () => step(1),
      ArrowUp: () => step(-1),
      ArrowRight: () => this.open((index + 1) % this.#menus.length),
      ArrowLeft: () => this.open((index - 1 + this.#menus.length) % this.#menus.length),
      Escape: () => this.#escape(index),
      Enter: () => at !== -1 && this.#choose(menu.items[at]),
    }[event.key];
    const letter = latinLetter(event);
    const byAccessKey = letter && menu.items.find(item => item.dataset.accessKey === letter);
    if (handled)
      handled();
    else if (byAccessKey && !event.ctrlKey && !event.metaKey)
      this.#choose(byAccessKey);
    else
      return false;
    return true;
  }

  // Esc in an open menu closes it and leaves its title active.
  #escape(index) {
    this.#hideMenus();
    this.#menus[index].title.focus();
  }
}
