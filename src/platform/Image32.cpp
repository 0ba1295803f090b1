// The display control: shows its bitmap at the top-left corner, fills the rest in the
// button-face colour, and passes pointer events on in client pixels.
#include "platform/Image32.h"

#include "platform/DrawnTexts.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// A pointer coordinate in whole pixels: Qt's fractional position floored (rounding would
// move a point left of or above the control onto its first column or row), held within
// the int range so that the conversion is always defined.
int ClientPixel(qreal Coordinate)
{
    constexpr double Lowest = double(std::numeric_limits<int>::min());
    constexpr double Highest = double(std::numeric_limits<int>::max());
    const double Whole = std::floor(double(Coordinate));
    if (std::isnan(Whole))
        return 0;
    if (Whole <= Lowest)
        return std::numeric_limits<int>::min();
    if (Whole >= Highest)
        return std::numeric_limits<int>::max();
    return int(Whole);
}

// The strip right of the bitmap runs the control's full height; the one below it is only
// as wide as the bitmap, so the two do not overlap.
void PaintUncoveredStrips(QPainter& Painter, QSize Control, QSize Shown, const QColor& Color)
{
    if (Control.width() > Shown.width())
        Painter.fillRect(QRect(Shown.width(), 0, Control.width() - Shown.width(), Control.height()), Color);
    if (Control.height() > Shown.height())
        Painter.fillRect(QRect(0, Shown.height(), std::min(Shown.width(), Control.width()),
                               Control.height() - Shown.height()),
                         Color);
}

// Screen readers see the playfield as a picture, not as an empty client area. Its children
// are the controls on it, then the texts drawn into it (DrawnTexts.h), in that order.
class TPictureAccessible : public QAccessibleWidget {
public:
    explicit TPictureAccessible(QWidget* Picture) : QAccessibleWidget(Picture, QAccessible::Graphic) {}

    int childCount() const override { return ControlCount() + TextCount(); }

    QAccessibleInterface* child(int Index) const override
    {
        if (Index < ControlCount())
            return QAccessibleWidget::child(Index);
        TDrawnTexts* Texts = DrawnTextsOf(*widget());
        return Texts != nullptr ? Texts->Accessible(Index - ControlCount()) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* Child) const override
    {
        const TDrawnTexts* Texts = DrawnTextsOf(*widget());
        const int Text = Texts != nullptr ? Texts->IndexOf(Child) : -1;
        return Text >= 0 ? ControlCount() + Text : QAccessibleWidget::indexOfChild(Child);
    }

private:
    int ControlCount() const { return QAccessibleWidget::childCount(); }
    int TextCount() const
    {
        const TDrawnTexts* Texts = DrawnTextsOf(*widget());
        return Texts != nullptr ? Texts->Count() : 0;
    }
};

QAccessibleInterface* PlayfieldAccessible(const QString& ClassName, QObject* Object)
{
    if (ClassName == QLatin1String("TImage32") && Object != nullptr && Object->isWidgetType())
        return new TPictureAccessible(static_cast<QWidget*>(Object));
    return nullptr;
}

} // namespace

TImage32::TImage32(QWidget* Parent) : QWidget(Parent), FRepaintHandoff(new THandoff(this))
{
    static const bool AccessibleInstalled = (QAccessible::installFactory(PlayfieldAccessible), true);
    (void)AccessibleInstalled;
    FBitmap.OnChange = [this](TObject*) { RequestRepaint(); };
    // A stroke is followed from its press on, and the playfield also shows the cursor's
    // position with no button down.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Runs on whichever thread drew. Requests made while one is on its way are merged into
// it. The handoff is a child of this control, so a request still queued when the control
// is destroyed is dropped with it.
void TImage32::RequestRepaint()
{
    if (FRepaintPending.exchange(true))
        return;
    FRepaintHandoff->Post([this] { RepaintNow(); });
}

// The flag is cleared before update(), so that a change made after this point asks again.
// Only the pixels that changed since the last repaint are repainted.
void TImage32::RepaintNow()
{
    FRepaintPending.store(false);
    ZorbelCore::TChangedArea Pending;
    bool Resized = false;
    {
        const auto Lock = FBitmap.Lock();
        Pending = FBitmap.Pending();
        Resized = FScreenPixels.Width() != FBitmap.Width() || FScreenPixels.Height() != FBitmap.Height();
    }
    if (Resized) {
        update();
        return;
    }
    for (const ZorbelCore::TRect& Rect : Pending)
        UpdateFramePixels(Rect);
}

// A frame pixel is a block of device pixels; at a ratio that is no whole number the blocks'
// edges fall between device pixels, and Qt's rounding of a region to them is its own, so
// the rectangle asked for is one frame pixel wider on every side: no device pixel of a changed
// block is left out, and the neighbours repainted are repainted as they are.
void TImage32::UpdateFramePixels(const ZorbelCore::TRect& Rect)
{
    const qreal Ratio = devicePixelRatioF();
    const int Margin = Ratio == std::floor(Ratio) ? 0 : 1;
    update(QRect(Rect.Left - Margin, Rect.Top - Margin, Rect.Width() + 2 * Margin, Rect.Height() + 2 * Margin));
}

// The screen copy is taken under the bitmap's lock, so that a frame being drawn on another
// thread is never shown half done; its texts are taken with it. Only the pixels that changed
// since the last copy are copied (all of them after a change of size). On screen its alpha
// byte means nothing: it is shown through a view without alpha. Its buffer and the view are
// kept from one repaint to the next.
void TImage32::CopyBitmapForScreen(bool Whole)
{
    const auto Lock = FBitmap.Lock();
    FCopied = FBitmap.TakeChanged();
    if (Whole)
        FCopied.SetWhole(FScreenPixels.Width(), FScreenPixels.Height());
    if (FScreenPixels.Width() != FBitmap.Width() || FScreenPixels.Height() != FBitmap.Height()) {
        FScreenPixels.SetSize(FBitmap.Width(), FBitmap.Height());
        FScreenCopy = FScreenPixels.Empty() ? QImage()
                                            : QImage(reinterpret_cast<const uchar*>(std::as_const(FScreenPixels).Bits()),
                                                     FScreenPixels.Width(), FScreenPixels.Height(),
                                                     qsizetype(FScreenPixels.Width()) * qsizetype(sizeof(TColor32)),
                                                     QImage::Format_RGB32);
        FCopied.SetWhole(FScreenPixels.Width(), FScreenPixels.Height());
    }
    FShownTexts.Take(FBitmap.Texts, FCopied, FScreenPixels.Width(), FScreenPixels.Height());
    const std::size_t Stride = std::size_t(FScreenPixels.Width());
    for (const ZorbelCore::TRect& Rect : FCopied)
        for (std::int32_t Y = Rect.Top; Y < Rect.Bottom; ++Y)
            std::memcpy(FScreenPixels.Bits() + std::size_t(Y) * Stride + std::size_t(Rect.Left),
                        FBitmap.Bits() + std::size_t(Y) * Stride + std::size_t(Rect.Left),
                        std::size_t(Rect.Width()) * sizeof(TColor32));
}

// Qt clips the painter to the region being repainted. The frame's pixels are shown as whole
// blocks of device pixels, enlarged without smoothing; its texts are drawn last, into the
// pixels at a device pixel ratio of 1 (as a frame's texts always were), at the screen's
// resolution at any other. Pixels put back that this repaint does not reach (a text's box that
// only the display saw change, a frame that came after the repaint was asked for) are asked
// for again.
//
// The screen copy holds the texts at a ratio of 1 and not at any other: a change of the ratio
// (the window taken to another screen) puts all of it back.
void TImage32::paintEvent(QPaintEvent* Event)
{
    const qreal Ratio = devicePixelRatioF();
    const bool RatioChanged = Ratio != FPaintedRatio;
    FPaintedRatio = Ratio;
    CopyBitmapForScreen(RatioChanged);
    if (RatioChanged && Event->rect() != rect())
        update();
    const QSize Frame(FScreenPixels.Width(), FScreenPixels.Height());
    const bool DeviceIsFrame = Ratio == 1.0;
    if (DeviceIsFrame)
        FShownTexts.DrawInto(FScreenPixels, FCopied);
    QPainter Painter(this);
    Painter.setCompositionMode(QPainter::CompositionMode_Source);
    Painter.drawImage(0, 0, FScreenCopy);
    if (!DeviceIsFrame)
        FShownTexts.Paint(Painter, Frame);
    PaintUncoveredStrips(Painter, size(), Frame, palette().color(QPalette::Button));
    const QRegion& Painted = Event->region();
    for (const ZorbelCore::TRect& Rect : FCopied) {
        const QRect Copied(Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
        if (std::none_of(Painted.begin(), Painted.end(), [&](const QRect& Each) { return Each.contains(Copied); }))
            UpdateFramePixels(Rect);
    }
}

// X and Qt hand every event of a stroke to the widget that the press was on, whichever
// button it was made with. The control keeps what a capture by the left button gives it,
// and what happens on the control itself (not on START!, which takes its own); the rest
// would have gone to another window, and is dropped. The capture ends with the left
// button's release, wherever that went (under a modal dialog, for one).
bool TImage32::Delivered(const QMouseEvent& Event)
{
    const bool LeftStillHeld = Event.buttons().testFlag(Qt::LeftButton);
    const bool LeftReleasedNow = Event.type() == QEvent::MouseButtonRelease && Event.button() == Qt::LeftButton;
    const bool Captured = FLeftPressedHere && (LeftStillHeld || LeftReleasedNow);
    if (!LeftStillHeld)
        FLeftPressedHere = false;
    const QPoint At(ClientPixel(Event.position().x()), ClientPixel(Event.position().y()));
    return Captured || (rect().contains(At) && childAt(At) == nullptr);
}

void TImage32::mousePressEvent(QMouseEvent* Event)
{
    Event->accept();
    if (!Delivered(*Event))
        return;
    if (Event->button() == Qt::LeftButton)
        FLeftPressedHere = true;
    if (OnMouseDown)
        OnMouseDown(this, Event->button(), Event->modifiers(), ClientPixel(Event->position().x()),
                    ClientPixel(Event->position().y()));
}

void TImage32::mouseMoveEvent(QMouseEvent* Event)
{
    Event->accept();
    if (!Delivered(*Event))
        return;
    if (OnMouseMove)
        OnMouseMove(this, Event->modifiers(), ClientPixel(Event->position().x()),
                    ClientPixel(Event->position().y()));
}

void TImage32::mouseReleaseEvent(QMouseEvent* Event)
{
    Event->accept();
    if (!Delivered(*Event))
        return;
    if (OnMouseUp)
        OnMouseUp(this, Event->button(), Event->modifiers(), ClientPixel(Event->position().x()),
                  ClientPixel(Event->position().y()));
}
