// Small value types shared by the whole program: colours and points (the game's own), and
// the event handlers of the desktop.
#pragma once

#include "core/Types.h"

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
using TColor32 = ZorbelCore::TColor32;
using ZorbelCore::Color32;

// A position in playfield pixels.
using TPoint = ZorbelCore::TPoint;
