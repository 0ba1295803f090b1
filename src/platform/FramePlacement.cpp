#include "platform/FramePlacement.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

// Lives on the window's QWindow until the window is first exposed, then places the frame
// again with its real size and goes. A newer placement of the same window replaces it.
class FramedPlacer : public QObject {
public:
    static constexpr const char* Name = "zorbel-frame-placer";

    FramedPlacer(QWidget& Window, TFramePlacement Placement)
        : QObject(Window.windowHandle()), FWindow(&Window), FPlacement(std::move(Placement))
    {
        setObjectName(QLatin1String(Name));
        parent()->installEventFilter(this);
    }

    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::Expose && static_cast<QWindow*>(Watched)->isExposed()) {
            PlaceAgain();
            deleteLater();
            Watched->removeEventFilter(this);
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    // Through the QWindow, which asks the window system for the frame afresh: the widget's
    // copy of the frame may still date from before it was framed, and QWidget::move would
    // then misplace the window by the frame's width and height.
    void PlaceAgain()
    {
        if (FWindow.isNull())
            return;
        QWindow& Handle = *FWindow->windowHandle();
        const QRect Frame = Handle.frameGeometry();
        const QPoint Wanted = FPlacement(Frame.size());
        if (Frame.topLeft() != Wanted)
            Handle.setFramePosition(Wanted);
    }

    QPointer<QWidget> FWindow;
    TFramePlacement FPlacement;
};

} // namespace

QPoint CentredIn(const QRect& Area, QSize Frame)
{
    return {Area.left() + std::max(0, (Area.width() - Frame.width()) / 2),
            Area.top() + std::max(0, (Area.height() - Frame.height()) / 2)};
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
