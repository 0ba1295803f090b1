/*
 * Centres by a rule that PlaceByFrame may call again after this function returns, so the desktop's
 * rectangle is captured by value.
 */
#include "desktops/CentreOnDesktop.h"

#include "desktops/FramePlacement.h"

#include <QGuiApplication>
#include <QScreen>

void CentreOnDesktop(QWidget& Window)
{
    const QScreen* Screen = QGuiApplication::primaryScreen();
    if (Screen == nullptr)
        return;
    const QRect Desktop = Screen->availableGeometry();
    PlaceByFrame(Window, [Desktop](QSize Frame) { return CentredIn(Desktop, Frame); });
}
