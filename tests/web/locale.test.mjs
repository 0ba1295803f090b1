// The page's locale from the languages an engine gives (web/page/js/locale.js), in Node: no
// browser needed.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { readFile } from 'node:fs/promises';

// The page's module imported from its text: Node 18 takes a .js file outside a package of
// "type": "module" for CommonJS, and the page's folder is no Node package.
const LocaleSource = await readFile(new URL('../../web/page/js/locale.js', import.meta.url), 'utf8');
const { decimalSeparator, pageLocale } = await import(`data:text/javascript,${encodeURIComponent(LocaleSource)}`);

// The engine's own default locale, which the page falls back on.
const Default = new Intl.NumberFormat().resolvedOptions().locale;

describe('the page\'s locale', () => {
  const cases = [
    // [languages given, locale taken]
    [['ja'], 'ja'],
    [['de-DE'], 'de-DE'],
    [['de_DE.UTF-8'], 'de-DE'],
    [['de_DE@euro'], 'de-DE'],
    [['C'], Default],
    [['POSIX'], Default],
    [['c'], Default],
    [[''], Default],
    [['   '], Default],
    [['x'], Default],
    [['not a tag!'], Default],
    [[undefined], Default],
    [[], Default],
    [['C', 'fr-FR'], 'fr-FR'],
    [['zz-ZZ', 'en-GB'], 'en-GB'],
  ];
  for (const [languages, locale] of cases) {
    it(`takes ${locale} from ${JSON.stringify(languages)}`, () => {
      assert.equal(pageLocale(languages), locale);
    });
  }

  it('keeps the separator of the locale', () => {
    assert.equal(decimalSeparator(pageLocale(['de_DE.UTF-8'])), ',');
    assert.equal(decimalSeparator(pageLocale(['en-US'])), '.');
    assert.equal(decimalSeparator(pageLocale(['C'])), decimalSeparator(Default));
  });
});
