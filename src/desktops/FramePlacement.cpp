#include "desktops/FramePlacement.h"

#include "desktops/X11Frame.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

// Lives on the window's QWindow until the window is on screen and its frame's size is known,
// then places the frame again with its real size and goes. A newer placement of the same
// window replaces it.
class FramedPlacer : public QObject {
public:
    static constexpr const char* Name = "zorbel-frame-placer";

    FramedPlacer(QWidget& Window, TFramePlacement Placement)
        : QObject(Window.windowHandle()), FWindow(&Window), FPlacement(std::move(Placement)),
          FWindowManagerSetsExtents(X11WindowManagerSetsFrameExtents()),
          FExtentsWatch(*Window.windowHandle(), [this] { TryPlacing(); })
    {
        setObjectName(QLatin1String(Name));
        parent()->installEventFilter(this);
    }

    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::Expose && static_cast<QWindow*>(Watched)->isExposed())
            TryPlacing();
        return QObject::eventFilter(Watched, Event);
    }

private:
    // Through the QWindow, which asks the window system for the frame afresh: the widget's
    // copy of the frame may still date from before it was framed, and QWidget::move would
    // then misplace the window by the frame's width and height.
    void TryPlacing()
    {
        if (FDone || FWindow.isNull())
            return;
        QWindow& Handle = *FWindow->windowHandle();
        if (!Handle.isExposed())
            return;
        const std::optional<QMargins> Extents = LogicalExtents(Handle);
        const std::optional<QSize> Frame =
            KnownFrameSize(Handle.geometry().size(), Extents, FWindowManagerSetsExtents, Handle.frameGeometry().size());
        if (!Frame)
            return; // the window manager is still framing it
        const QPoint Wanted = FPlacement(*Frame);
        const QPoint Now = Extents ? Handle.geometry().topLeft() - QPoint(Extents->left(), Extents->top())
                                   : Handle.framePosition();
        if (Now != Wanted)
            Handle.setFramePosition(Wanted);
        FDone = true;
        Handle.removeEventFilter(this);
        deleteLater();
    }

    static std::optional<QMargins> LogicalExtents(const QWindow& Handle)
    {
        std::optional<QMargins> Extents = X11FrameExtents(Handle);
        const qreal Ratio = Handle.devicePixelRatio();
        if (Extents && Ratio > 1)
            *Extents = QMargins(qRound(Extents->left() / Ratio), qRound(Extents->top() / Ratio),
                                qRound(Extents->right() / Ratio), qRound(Extents->bottom() / Ratio));
        return Extents;
    }

    QPointer<QWidget> FWindow;
    TFramePlacement FPlacement;
    bool FWindowManagerSetsExtents;
    bool FDone = false;
    TX11FrameExtentsWatch FExtentsWatch;
};

} // namespace

QPoint CentredIn(const QRect& Area, QSize Frame)
{
    return {Area.left() + std::max(0, (Area.width() - Frame.width()) / 2),
            Area.top() + std::max(0, (Area.height() - Frame.height()) / 2)};
}

std::optional<QSize> KnownFrameSize(QSize Client, std::optional<QMargins> Extents, bool WindowManagerSetsExtents,
                                    QSize QtFrame)
{
    if (Extents)
        return Client.grownBy(*Extents);
    if (WindowManagerSetsExtents)
        return std::nullopt;
    return QtFrame;
}

void PlaceByFrame(QWidget& Window, TFramePlacement Placement)
{
    Window.winId(); // creates the QWindow that the second placement watches
    QWindow* const Handle = Window.windowHandle();
    for (QObject* Earlier : Handle->findChildren<QObject*>(QLatin1String(FramedPlacer::Name), Qt::FindDirectChildrenOnly))
        delete Earlier;
    Window.move(Placement(Window.frameGeometry().size()));
    new FramedPlacer(Window, std::move(Placement));
}
