#include "ScoreText.h"

#include <clocale>
#include <langinfo.h>
#include <locale.h>

namespace {

constexpr int SignificantDigits = 4;
constexpr int MaxDecimals = 2;
constexpr int WrittenDecimals = 2;

int DecimalDigits(std::uint64_t Value)
{
    int Digits = 1;
    while (Value >= 10) {
        Value /= 10;
        ++Digits;
    }
    return Digits;
}

std::uint64_t PowerOfTen(int Exponent)
{
    std::uint64_t Result = 1;
    while (Exponent-- > 0)
        Result *= 10;
    return Result;
}

// Four significant digits of a whole number of seconds of five or more digits, in the
// shortest exponent form: trailing zeros of the mantissa are dropped, and so is the
// separator when nothing follows it.
QString ExponentForm(std::uint64_t Seconds, const QString& Separator)
{
    const int Exponent = DecimalDigits(Seconds) - 1;
    QString Mantissa = QString::number(Seconds / PowerOfTen(Exponent + 1 - SignificantDigits));
    while (Mantissa.size() > 1 && Mantissa.endsWith(QLatin1Char('0')))
        Mantissa.chop(1);
    QString Text = Mantissa.left(1);
    if (Mantissa.size() > 1)
        Text += Separator + Mantissa.mid(1);
    return Text + QLatin1Char('E') + QString::number(Exponent);
}

QString ReadDecimalSeparator()
{
    locale_t User = newlocale(LC_NUMERIC_MASK, "", locale_t(nullptr));
    if (User == locale_t(nullptr))
        return QStringLiteral(".");
    const char* Radix = nl_langinfo_l(RADIXCHAR, User);
    QString Separator = (Radix != nullptr && *Radix != '\0') ? QString::fromUtf8(Radix) : QStringLiteral(".");
    freelocale(User);
    return Separator;
}

} // namespace

QString FormatCount(std::int32_t Count)
{
    return QString::number(Count);
}

QString FormatElapsed(std::uint32_t ElapsedMs, const QString& DecimalSeparator)
{
    // Work in whole milliseconds: the value is exact, and so is every rounding step.
    const std::uint64_t Millis = ElapsedMs;
    const int IntegerDigits = DecimalDigits(Millis / 1000);
    const int Decimals = std::min(MaxDecimals, SignificantDigits - IntegerDigits);
    const std::uint64_t Unit = PowerOfTen(3 - Decimals); // in ms, for Decimals down to -3
    const std::uint64_t Rounded = (Millis + Unit / 2) / Unit * Unit;

    const std::uint64_t Seconds = Rounded / 1000;
    if (DecimalDigits(Seconds) > SignificantDigits)
        return ExponentForm(Seconds, DecimalSeparator);
    const std::uint64_t Hundredths = Rounded % 1000 / 10;
    return QString::number(Seconds) + DecimalSeparator
        + QString::number(Hundredths).rightJustified(WrittenDecimals, QLatin1Char('0'));
}

const QString& DecimalSeparator()
{
    static const QString Separator = ReadDecimalSeparator();
    return Separator;
}
