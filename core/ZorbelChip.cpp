/*
 * Steps a chip's flight tick by tick; the painted and the reported rectangle must stay equal,
 * since the game repaints by the latter.
 */
#include "core/ZorbelChip.h"

#include "core/GameConstants.h"

#include <algorithm>

namespace ZorbelCore {

TZorbelChip::TZorbelChip(TPoint Corner, std::int32_t Width, std::int32_t Dx)
    : FPos(Corner), FWidth(Width), FDx(Dx), FVy(LaunchSpeed)
{
}

bool TZorbelChip::Move()
{
    FPos.X += FDx;
    // From launch the steps are -12, -9, -7, -4, -2, 0, 3: a chip rises 34 pixels before it falls.
    FPos.Y += std::int32_t(FVy); // the speed before this tick's gain, truncated toward zero
    FVy = std::min(FVy + SpeedGainPerTick, TerminalSpeed);
    return FPos.X < -FWidth || FPos.X > ChipRightBound || FPos.Y > ChipBottomBound;
}

void TZorbelChip::Draw(TBitmap32& Bitmap) const
{
    Bitmap.FillRectS(FPos.X, FPos.Y, FPos.X + FWidth, FPos.Y + ChipHeight, BarColor);
}

TRect TZorbelChip::Rect() const
{
    return {FPos.X, FPos.Y, FPos.X + FWidth, FPos.Y + ChipHeight};
}

} // namespace ZorbelCore
