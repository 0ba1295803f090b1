// Where a frame differs from the one shown before it: a short list of rectangles that the game
// hands to the front end with each frame, so that the front end copies and repaints only
// those pixels. Plain data of a fixed size: it never allocates, and a front end may copy it
// from the thread that composed the frame to the one that paints it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace ZorbelCore {

// A rectangle in playfield pixels, half-open: columns Left .. Right - 1 of rows Top .. Bottom - 1.
// Empty when it holds no pixel.
struct TRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;

    constexpr bool Empty() const { return Left >= Right || Top >= Bottom; }
    constexpr std::int32_t Width() const { return Empty() ? 0 : Right - Left; }
    constexpr std::int32_t Height() const { return Empty() ? 0 : Bottom - Top; }
    constexpr std::int64_t Area() const { return std::int64_t(Width()) * Height(); }
    constexpr bool Intersects(const TRect& Other) const
    {
        return !Empty() && !Other.Empty() && Left < Other.Right && Other.Left < Right && Top < Other.Bottom
               && Other.Top < Bottom;
    }
    constexpr bool Contains(const TRect& Other) const
    {
        return Other.Empty()
               || (!Empty() && Left <= Other.Left && Top <= Other.Top && Other.Right <= Right
                   && Other.Bottom <= Bottom);
    }
    friend constexpr bool operator==(const TRect&, const TRect&) = default;
};

// The pixels both rectangles hold (an empty rectangle when there are none).
constexpr TRect Intersection(const TRect& A, const TRect& B)
{
    const TRect Both{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
                     std::min(A.Bottom, B.Bottom)};
    return Both.Empty() ? TRect{} : Both;
}

// The smallest rectangle that holds both (the other one when either is empty).
constexpr TRect Bounds(const TRect& A, const TRect& B)
{
    if (A.Empty())
        return B;
    if (B.Empty())
        return A;
    return {std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
            std::max(A.Bottom, B.Bottom)};
}

// A union of at most Capacity rectangles, each clipped to the frame (0, 0 to its size) and
// none empty. The rectangles may overlap. When a rectangle is added to a full list, the two
// rectangles whose bounds grow the least are merged into those bounds: the list then holds
// more pixels than were added, never fewer.
class TChangedArea {
public:
    static constexpr std::size_t Capacity = 8;

    std::size_t Count() const { return FCount; }
    bool Empty() const { return FCount == 0; }
    const TRect& operator[](std::size_t Index) const { return FRects[Index]; }
    const TRect* begin() const { return FRects.data(); }
    const TRect* end() const { return FRects.data() + FCount; }
    // The smallest rectangle that holds every rectangle of the list.
    TRect Bounds() const;

    void Clear() { FCount = 0; }
    // Adds Rect clipped to a frame of Width by Height pixels; an empty or outside rectangle
    // adds nothing, nor does one that a rectangle of the list holds already.
    void Add(const TRect& Rect, std::int32_t Width, std::int32_t Height);
    // Adds every rectangle of Other (already clipped to a frame of that size).
    void Add(const TChangedArea& Other, std::int32_t Width, std::int32_t Height);
    // The whole frame.
    void SetWhole(std::int32_t Width, std::int32_t Height);
    // Whether any pixel of Rect is in the area.
    bool Intersects(const TRect& Rect) const;

private:
    void Insert(const TRect& Rect);

    std::array<TRect, Capacity> FRects{};
    std::size_t FCount = 0;
};

} // namespace ZorbelCore
