// The frame of a game composed whole from its state, as the game composed every frame before
// it learnt to draw only what changed: the reference that the changed-area composition must
// match byte for byte. Written from the layers' order and the bitmap's operations alone, with
// none of the game's own bookkeeping.
#pragma once

#include "core/FrontEnd.h"
#include "core/GameConstants.h"
#include "core/ScoreText.h"
#include "core/ZorbelGame.h"

#include <cstdlib>

namespace ZorbelCore {

inline void ComposeWholeFrame(const TZorbelGame& Game, TTextOutput& Text, TBitmap32& Out)
{
    Out.SetSize(Game.Buffer().Width(), Game.Buffer().Height());
    Out.Clear(BackgroundColor);
    Out.FillRectS(Game.BarLeft(), BarTop, Game.BarLeft() + Game.BarLength(), BarBottom, BarColor);
    Out.FillRectS(BoardInset, BarBottom, Out.Width() - BoardInset, BoardBottom, BoardColor);
    const TPoint Press = Game.PressPos();
    const TPoint Cursor = Game.CursorPos();
    if (Game.Dragging() && std::llabs(std::int64_t(Press.X) - Cursor.X) < MaxDrift) {
        const auto Mid = std::int32_t((std::int64_t(Press.X) + Cursor.X) / 2);
        Out.LineAS(Mid, Press.Y, Mid, Cursor.Y, KnifeColor, false);
    }
    for (const TZorbelChip& Chip : Game.Chips())
        Chip.Draw(Out);
    Text.Textout(Out, CountLeft, ScoreTop, CountText(Game.CutCount()), true);
    Text.Textout(Out, TimeLeft, ScoreTop, TimeText(Game.Elapsed(), Game.DecimalSeparator()), true);
}

} // namespace ZorbelCore
