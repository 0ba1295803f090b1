// A piece cut off the bar, in ballistic flight out of the playfield.
#pragma once

#include "core/Bitmap32.h"
#include "core/ChangedArea.h"
#include "core/Types.h"

#include <cstdint>

namespace ZorbelCore {

class TZorbelChip {
public:
    TZorbelChip(TPoint Corner, std::int32_t Width, std::int32_t Dx);

    // One tick of flight. Answers true once the chip has left the field.
    bool Move();
    // Paints the chip, 40 pixels high, in the bar's colour.
    void Draw(TBitmap32& Bitmap) const;
    // The pixels that Draw paints, unclipped.
    TRect Rect() const;

    TPoint Pos() const { return FPos; }
    std::int32_t Width() const { return FWidth; }
    std::int32_t Dx() const { return FDx; }
    float Vy() const { return FVy; }

private:
    TPoint FPos;         // top-left corner
    std::int32_t FWidth; // 0 or more
    std::int32_t FDx;    // +1 for a right piece, -1 for a left piece
    float FVy;           // vertical speed in pixels per tick, negative upwards
};

} // namespace ZorbelCore
