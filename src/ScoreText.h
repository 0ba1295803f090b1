// The two texts of the scoreboard: the count and the elapsed time.
#pragma once

#include <QString>

#include <cstdint>

// The count as a signed decimal number, no leading zeros or spaces.
QString FormatCount(std::int32_t Count);

// The elapsed time in seconds, from milliseconds: rounded half up on the exact decimal
// value to at most two decimals and at most four significant digits, written with two
// decimals ("3.46", "123.50", "1235.00"); five or more digits before the point are
// written in exponent form with four significant digits ("1.235E4").
QString FormatElapsed(std::uint32_t ElapsedMs, const QString& DecimalSeparator);

// The user's decimal separator (LC_NUMERIC, else LC_ALL / LANG as the C library orders
// them), read once on first use; a full stop where none is set or the locale is missing.
const QString& DecimalSeparator();
