// The letter of a key as the game's shortcuts and access keys know it: the character typed
// where it is a Latin letter, and otherwise (a Cyrillic or Greek layout, Alt turning the
// letter into another character) the Latin letter printed at the key's place on a US
// keyboard, as a desktop's shortcuts fall back to it. Answers '' for a key that is no letter.
export function latinLetter(event) {
  const typed = event.key.length === 1 ? event.key.toLowerCase() : '';
  if (typed >= 'a' && typed <= 'z')
    return typed;
  const place = /^Key([A-Z])$/.exec(event.code);
  return place ? place[1].toLowerCase() : '';
}
