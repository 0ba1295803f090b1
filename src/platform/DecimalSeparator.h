// The user's regional setting for the decimal separator, which the game's clock is written
// with.
#pragma once

#include <string>

// The separator of LC_NUMERIC (else LC_ALL / LANG, as the C library orders them), in UTF-8,
// read once on first use; a full stop where none is set or the locale is missing.
const std::string& DecimalSeparator();
