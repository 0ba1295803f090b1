// The user's locale for the clock's decimal separator and the scoreboard's face, from the
// languages the browser gives. A browser may give a tag that Intl refuses: a system locale
// passed on as it stands ("C", "POSIX", "de_DE.UTF-8"), an empty one, a malformed one. Each
// is mended where it can be (the encoding and modifier dropped, '_' for '-'), else passed
// over; failing every one, the engine's own default locale, and failing that English.
const Fallback = 'en';

// The first of the browser's languages that Intl accepts, as Intl writes it.
export function pageLocale(languages = browserLanguages()) {
  for (const tag of languages) {
    const locale = acceptedLocale(tag);
    if (locale)
      return locale;
  }
  return acceptedLocale(defaultLocale()) ?? Fallback;
}

function browserLanguages() {
  const listed = Array.isArray(navigator.languages) ? navigator.languages : [];
  return [navigator.language, ...listed];
}

// Tag as a locale that Intl takes and has data for, or null ("C" is no tag, "POSIX" names no
// language that Intl knows).
function acceptedLocale(tag) {
  if (typeof tag !== 'string')
    return null;
  const mended = tag.trim().replace(/[.@].*$/, '').replaceAll('_', '-');
  if (!mended)
    return null;
  try {
    const [canonical] = Intl.getCanonicalLocales(mended);
    return canonical && Intl.NumberFormat.supportedLocalesOf([canonical]).length > 0 ? canonical : null;
  } catch {
    return null; // not a tag at all
  }
}

function defaultLocale() {
  try {
    return new Intl.NumberFormat().resolvedOptions().locale;
  } catch {
    return null;
  }
}

// The locale's decimal separator ('.' where it has none).
export function decimalSeparator(locale) {
  const part = new Intl.NumberFormat(locale).formatToParts(1.5).find(p => p.type === 'decimal');
  return part ? part.value : '.';
}
