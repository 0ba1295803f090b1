// The display control: a widget that shows its bitmap unscaled at its top-left corner
// and reports pointer events in its own client coordinates.
#pragma once

#include "platform/Bitmap32.h"
#include "platform/ShownTexts.h"
#include "platform/ThreadHandoff.h"

#include <QWidget>

#include <atomic>
#include <functional>

// Pointer event handlers: sender, button, modifiers, and the position in client pixels.
using TImgMouseEvent = std::function<void(TObject* Sender, Qt::MouseButton Button,
                                          Qt::KeyboardModifiers Shift, int X, int Y)>;
using TImgMouseMoveEvent = std::function<void(TObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y)>;

class TImage32 : public QWidget {
    Q_OBJECT
public:
    explicit TImage32(QWidget* Parent = nullptr);

    TBitmap32* Bitmap() { return &FBitmap; }
    const TBitmap32* Bitmap() const { return &FBitmap; }
    // The font the frame's texts are shown in (ShownTexts.h).
    QFont& TextFont() { return FShownTexts.Font(); }

    // Any mouse button starts and ends a stroke. While the left button is held after a
    // press on the control, the control has the pointer captured: moves and the release keep
    // coming here, also from outside it. With another button only, what happens off the
    // control belongs to whatever lies under the pointer and does not come here.
    TImgMouseEvent OnMouseDown;
    TImgMouseMoveEvent OnMouseMove;
    TImgMouseEvent OnMouseUp;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    // Called by the bitmap's OnChange on whichever thread drew; hands the repaint request
    // to the user-interface thread (QWidget::update is not thread-safe).
    void RequestRepaint();
    void RepaintNow();
    void UpdateFramePixels(const ZorbelCore::TRect& Rect);
    void CopyBitmapForScreen(bool Whole);
    bool Delivered(const QMouseEvent& Event);

    bool FLeftPressedHere = false; // the capture: a left press on the control, not yet released

    TBitmap32 FBitmap;
    ZorbelCore::TBitmap32 FScreenPixels; // what the last repaint showed, its texts included at ratio 1
    QImage FScreenCopy;                  // a view of them without alpha (RGB32)
    TShownTexts FShownTexts;             // the texts of the frame shown
    ZorbelCore::TChangedArea FCopied;    // the pixels that the repaint under way put back
    qreal FPaintedRatio = 0;             // the device pixel ratio of the last repaint
    std::atomic<bool> FRepaintPending{false};
    THandoff* FRepaintHandoff; // a child: requests still queued die with the control
};
