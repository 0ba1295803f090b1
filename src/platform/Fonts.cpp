/*
 * Sizes by pixels, so the screen's DPI does not alter the height.
 */
#include "platform/Fonts.h"

QFont FormFont(int Height)
{
    QFont Font(QStringLiteral("IPAPGothic"));
    Font.setStyleHint(QFont::SansSerif);
    Font.setPixelSize(Height);
    return Font;
}
