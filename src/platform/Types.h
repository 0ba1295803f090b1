// Small value types shared by the whole program: colours, points and event handlers.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>

// Everything that can send an event is a QObject.
using TObject = QObject;

// An event handler: a callable bound to its object, called with the sender.
// It counts as assigned when it holds a callable.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// A 32-bit colour: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7.
// This is also the layout of a QImage::Format_ARGB32 pixel on this machine.
using TColor32 = std::uint32_t;

constexpr TColor32 Color32(std::uint8_t Red, std::uint8_t Green, std::uint8_t Blue,
                           std::uint8_t Alpha = 0xFF)
{
    return (TColor32(Alpha) << 24) | (TColor32(Red) << 16) | (TColor32(Green) << 8) | TColor32(Blue);
}

// A position in playfield pixels.
struct TPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    friend constexpr bool operator==(TPoint, TPoint) = default;
};
