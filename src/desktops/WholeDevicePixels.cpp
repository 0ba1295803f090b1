/*
 * An event filter, owned by the window it watches, resizes that window when it is shown or its
 * pixel ratio may have changed; width and height each grow on their own.
 */
#include "desktops/WholeDevicePixels.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QWidget>

#include <cmath>

namespace {

// At a scale of a quarter or an eighth, 8 pixels on always give a whole number.
constexpr int FarthestGrowth = 8;
// Absorbs the floating-point error of a product that should be whole.
constexpr double Tolerance = 1e-6;

bool IsWhole(double Value)
{
    return std::abs(Value - std::round(Value)) < Tolerance;
}

int WholeFrom(int Logical, double Ratio)
{
    // Starts at Logical itself, so a fitting size stays: 375 at 1.5 gives 562.5 and is passed
    // over, 376 gives 564 and is returned.
    for (int Grown = Logical; Grown <= Logical + FarthestGrowth; ++Grown)
        if (IsWhole(Grown * Ratio))
            return Grown;
    return Logical;
}

class TWholeDevicePixels : public QObject {
public:
    explicit TWholeDevicePixels(QWidget& Window) : QObject(&Window), FWindow(Window) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Watched == &FWindow && IsRatioMoment(Event->type())) {
            const QSize Whole = WholeDevicePixelSize(FWindow.size(), FWindow.devicePixelRatioF());
            // A size that already fits comes back unchanged, so repeated events do not make the
            // window creep larger.
            if (Whole != FWindow.size())
                FWindow.resize(Whole);
        }
        // False lets the event go on to the window as usual.
        return false;
    }

private:
    static bool IsRatioMoment(QEvent::Type Type)
    {
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
        if (Type == QEvent::DevicePixelRatioChange)
            return true;
#endif
        return Type == QEvent::Show || Type == QEvent::ScreenChangeInternal;
    }

    QWidget& FWindow;
};

} // namespace

QSize WholeDevicePixelSize(QSize Logical, double Ratio)
{
    if (Ratio <= 0 || IsWhole(Ratio))
        return Logical;
    return {WholeFrom(Logical.width(), Ratio), WholeFrom(Logical.height(), Ratio)};
}

void KeepWholeDevicePixels(QWidget& Window)
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    Window.installEventFilter(new TWholeDevicePixels(Window));
}
