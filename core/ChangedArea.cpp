#include "core/ChangedArea.h"

#include <limits>

namespace ZorbelCore {

TRect TChangedArea::Bounds() const
{
    TRect All;
    for (const TRect& Rect : *this)
        All = ZorbelCore::Bounds(All, Rect);
    return All;
}

void TChangedArea::Add(const TRect& Rect, std::int32_t Width, std::int32_t Height)
{
    const TRect Clipped = Intersection(Rect, TRect{0, 0, Width, Height});
    if (!Clipped.Empty())
        Insert(Clipped);
}

void TChangedArea::Add(const TChangedArea& Other, std::int32_t Width, std::int32_t Height)
{
    for (const TRect& Rect : Other)
        Add(Rect, Width, Height);
}

void TChangedArea::SetWhole(std::int32_t Width, std::int32_t Height)
{
    Clear();
    Add(TRect{0, 0, Width, Height}, Width, Height);
}

bool TChangedArea::Intersects(const TRect& Rect) const
{
    return std::any_of(begin(), end(), [&](const TRect& Each) { return Each.Intersects(Rect); });
}

// A rectangle that another one holds is dropped, so that the list holds no pixel twice for
// nothing. In a full list the pair whose bounds add the fewest pixels becomes those bounds;
// the merged rectangle goes in as a new one, dropping those that it holds in turn.
void TChangedArea::Insert(const TRect& Rect)
{
    if (std::any_of(begin(), end(), [&](const TRect& Each) { return Each.Contains(Rect); }))
        return;
    FCount = std::size_t(std::remove_if(FRects.begin(), FRects.begin() + std::ptrdiff_t(FCount),
                                        [&](const TRect& Each) { return Rect.Contains(Each); })
                         - FRects.begin());
    if (FCount < Capacity) {
        FRects[FCount++] = Rect;
        return;
    }
    std::array<TRect, Capacity + 1> All{};
    std::copy(FRects.begin(), FRects.end(), All.begin());
    All[Capacity] = Rect;
    std::size_t First = 0, Second = 1;
    std::int64_t LeastGrowth = std::numeric_limits<std::int64_t>::max();
    for (std::size_t A = 0; A < All.size(); ++A)
        for (std::size_t B = A + 1; B < All.size(); ++B) {
            const std::int64_t Growth = ZorbelCore::Bounds(All[A], All[B]).Area() - All[A].Area() - All[B].Area();
            if (Growth < LeastGrowth) {
                LeastGrowth = Growth;
                First = A;
                Second = B;
            }
        }
    FCount = 0;
    for (std::size_t Index = 0; Index < All.size(); ++Index)
        if (Index != First && Index != Second)
            FRects[FCount++] = All[Index];
    Insert(ZorbelCore::Bounds(All[First], All[Second]));
}

} // namespace ZorbelCore
