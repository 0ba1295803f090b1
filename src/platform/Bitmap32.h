// The desktop's bitmap: the game's 32-bit ARGB pixels (core/Bitmap32.h), with what a display
// needs besides: a change notification, the lock that the display holds while it copies the
// pixels to the screen, where the pixels have changed since the display last took them, and a
// QImage view of the pixels.
#pragma once

#include "core/Bitmap32.h"
#include "core/ChangedArea.h"
#include "platform/FrameTexts.h"
#include "platform/Types.h"

#include <QImage>

#include <cstdint>
#include <mutex>

enum class TDrawMode : std::uint8_t { dmOpaque };

class TBitmap32 : public ZorbelCore::TBitmap32 {
public:
    TDrawMode DrawMode = TDrawMode::dmOpaque;
    // Fired after every operation that changes the pixels or the size, with a null sender
    // (the bitmap is no QObject); an operation that draws nothing fires nothing.
    TNotifyEvent OnChange;
    // The texts drawn over the pixels (FrameTexts.h): they go with the pixels into the
    // display, under the same lock.
    TFrameTexts Texts;

    // The lock that a display holds while it copies this bitmap to the screen; writers
    // that may run beside that copy hold it too.
    std::unique_lock<std::mutex> Lock() const { return std::unique_lock<std::mutex>(FLock); }

    // A QImage sharing the pixel buffer (valid until the next resize).
    QImage AsImage();
    const QImage AsImage() const;

    // Copies the pixels of Frame inside Area (a frame's changed area, core/ChangedArea.h) to the
    // same places here, clipped to both bitmaps, and adds Area to the changes not yet taken.
    // The caller holds the lock.
    void CopyChanged(const ZorbelCore::TBitmap32& Frame, const ZorbelCore::TChangedArea& Area);
    // Where the pixels have changed since the last TakeChanged (the whole bitmap after a
    // resize and after any other drawing operation, whose extent nobody tells). The caller
    // holds the lock.
    const ZorbelCore::TChangedArea& Pending() const { return FPending; }
    ZorbelCore::TChangedArea TakeChanged();

    void Changed() override;

private:
    mutable std::mutex FLock;
    ZorbelCore::TChangedArea FPending;
    bool FCopying = false; // CopyChanged tells its own extent
};

// A QImage of Format_ARGB32 sharing the pixels of any bitmap of the game (valid until its
// next resize); a null image for an empty bitmap.
QImage ImageOf(ZorbelCore::TBitmap32& Bitmap);
const QImage ImageOf(const ZorbelCore::TBitmap32& Bitmap);
