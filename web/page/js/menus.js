// The menu bar: システム(S) and ヘルプ(H), opened by a click or by Alt with their access key;
// inside an open menu the arrow keys move, Enter and the items' access keys choose, Esc and
// a click elsewhere close. A chosen item runs its command: onCommand(name).
export class MenuBar {
  #bar;
  #menus;
  #onCommand;

  constructor(bar, onCommand) {
    this.#bar = bar;
    this.#onCommand = onCommand;
    this.#menus = [...bar.querySelectorAll('.menu')].map(menu => ({
      title: menu.querySelector(':scope > button'),
      popup: menu.querySelector('.popup'),
      items: [...menu.querySelectorAll('.popup [role="menuitem"]')],
    }));
    this.#menus.forEach((menu, index) => {
      menu.title.addEventListener('click', () => (this.#isOpen(index) ? this.close() : this.open(index)));
      menu.title.addEventListener('pointerenter', () => {
        if (this.#openIndex() !== -1 && !this.#isOpen(index))
          this.open(index, false);
      });
      menu.items.forEach(item => item.addEventListener('click', () => this.#choose(item)));
      menu.popup.addEventListener('keydown', event => this.#menuKey(event, index));
    });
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
    const index = this.#menus.findIndex(menu => menu.title.dataset.accessKey === event.key.toLowerCase());
    if (index === -1)
      return false;
    this.open(index);
    return true;
  }

  open(index, focusItem = true) {
    this.close();
    const menu = this.#menus[index];
    menu.popup.hidden = false;
    menu.title.setAttribute('aria-expanded', 'true');
    (focusItem ? menu.items[0] : menu.title).focus();
  }

  close() {
    for (const menu of this.#menus) {
      menu.popup.hidden = true;
      menu.title.setAttribute('aria-expanded', 'false');
    }
  }

  #openIndex() { return this.#menus.findIndex(menu => !menu.popup.hidden); }
  #isOpen(index) { return !this.#menus[index].popup.hidden; }

  #choose(item) {
    this.close();
    item.blur();
    this.#onCommand(item.dataset.command);
  }

  #menuKey(event, index) {
    const menu = this.#menus[index];
    const at = menu.items.indexOf(document.activeElement);
    const step = offset => menu.items[(at + offset + menu.items.length) % menu.items.length].focus();
    const handled = {
      ArrowDown: () => step(1),
      ArrowUp: () => step(-1),
      ArrowRight: () => this.open((index + 1) % this.#menus.length),
      ArrowLeft: () => this.open((index - 1 + this.#menus.length) % this.#menus.length),
      Escape: () => { this.close(); menu.title.focus(); },
      Enter: () => at !== -1 && this.#choose(menu.items[at]),
    }[event.key];
    const byAccessKey = menu.items.find(item => item.dataset.accessKey === event.key.toLowerCase());
    if (handled)
      handled();
    else if (byAccessKey && !event.ctrlKey && !event.metaKey)
      this.#choose(byAccessKey);
    else
      return;
    event.preventDefault();
    event.stopPropagation();
  }
}
