/*
 * Reads a locale's radix character once and hands out the same stored string on each call.
 */
#include "platform/DecimalSeparator.h"

#include <clocale>
#include <langinfo.h>
#include <locale.h>

namespace {

const char* const FullStop = ".";

std::string ReadDecimalSeparator()
{
    locale_t User = newlocale(LC_NUMERIC_MASK, "", locale_t(nullptr));
    if (User == locale_t(nullptr))
        return FullStop;
    const char* Radix = nl_langinfo_l(RADIXCHAR, User);
    // Copied before freelocale, since Radix may point into the locale's own data.
    std::string Separator = (Radix != nullptr && *Radix != '\0') ? Radix : FullStop;
    freelocale(User);
    return Separator;
}

} // namespace

const std::string& DecimalSeparator()
{
    static const std::string Separator = ReadDecimalSeparator();
    return Separator;
}
